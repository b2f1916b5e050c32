# keyfall-sheet on the sample sheets, as song authors run it. The tool's
# logic is tested in kf_tests_song; these runs check the program itself.
if(TARGET keyfall-sheet AND KF_BUILD_TESTS)
  enable_testing()
  set(kf_sample_sheets "${CMAKE_SOURCE_DIR}/tests/data/sheets/Sheets")
  add_test(NAME sheet_tool.check_loads
    COMMAND keyfall-sheet check "${kf_sample_sheets}/two_paragraphs.json"
            "${kf_sample_sheets}/unknown_letters.json" "${CMAKE_SOURCE_DIR}/assets/Sheets/ode_to_joy.json")
  # Exit status 1 (a sheet does not load) and the reason on the output.
  add_test(NAME sheet_tool.check_refuses
    COMMAND keyfall-sheet check "${kf_sample_sheets}/two_paragraphs.json" "${kf_sample_sheets}/truncated.json")
  set_tests_properties(sheet_tool.check_refuses PROPERTIES WILL_FAIL TRUE)
  add_test(NAME sheet_tool.check_refuses_says_why
    COMMAND keyfall-sheet check "${kf_sample_sheets}/bad_score.json" "${kf_sample_sheets}/zero_bpm.json")
  set_tests_properties(sheet_tool.check_refuses_says_why PROPERTIES PASS_REGULAR_EXPRESSION
    "bad_score.json: Parse song score failed: \\]D-4\\[K.*zero_bpm.json: does not load")
  add_test(NAME sheet_tool.inspect
    COMMAND keyfall-sheet inspect "${kf_sample_sheets}/two_paragraphs.json")
  add_test(NAME sheet_tool.inspect_prints_the_song
    COMMAND keyfall-sheet inspect "${kf_sample_sheets}/two_paragraphs.json")
  set_tests_properties(sheet_tool.inspect_prints_the_song PROPERTIES PASS_REGULAR_EXPRESSION
    "^\\{\"beatBaseTime\": 0.5, \"length\": 13, \"paragraphs\": \\[\\{\"id\": 1, \"baseBeats\": 2, .*\"warnings\": \\[")
endif()
# A folder or a device named as input is refused with the reason.
if(TARGET keyfall-sheet AND KF_BUILD_TESTS)
  foreach(input "${CMAKE_SOURCE_DIR}/assets" /dev/zero)
    string(MAKE_C_IDENTIFIER "${input}" id)
    add_test(NAME sheet_tool.import_midi_refuses${id}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:keyfall-sheet> "-DARGS=import-midi;${input}"
              "-DEXPECT=not a regular file" -P "${CMAKE_SOURCE_DIR}/cmake/expect_refusal.cmake")
  endforeach()
endif()
