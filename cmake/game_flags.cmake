# keyfall's command line refuses what it cannot run, with a reason and a
# non-zero exit, instead of warning and reporting a run that never was.
if(TARGET keyfall AND KF_BUILD_TESTS)
  enable_testing()
  set(kf_flag_data "${CMAKE_BINARY_DIR}/flag-tests")
  file(MAKE_DIRECTORY "${kf_flag_data}")
  # Each case: a name, the text the refusal must show, the arguments after
  # --headless.
  function(kf_flag_case name expect)
    add_test(NAME game_flags.${name}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:keyfall>
              "-DARGS=--headless;--data-dir;${kf_flag_data};${ARGN}"
              "-DEXPECT=${expect}" -P "${CMAKE_SOURCE_DIR}/cmake/expect_refusal.cmake")
  endfunction()
  kf_flag_case(unknown_song "no song with id \"99999\" in the catalogue" --autoplay --song 99999)
  kf_flag_case(quoted_song "no song with id \"a\"b.\" in the catalogue" --autoplay --song "a\"b\\")
  kf_flag_case(tiny_step "--step takes seconds from" --step 1e-300)
  kf_flag_case(huge_step "--step takes seconds from" --step 1e300)
  kf_flag_case(revive_answer "--revive takes accept or decline" --autoplay --revive maybe)
  kf_flag_case(sheet_folder "cannot read the sheet .*: not a regular file" --autoplay --sheet "${CMAKE_SOURCE_DIR}/assets")
  kf_flag_case(sheet_device "cannot read the sheet /dev/zero: not a regular file" --autoplay --sheet /dev/zero)
  kf_flag_case(wav_unwritable "cannot write ${kf_flag_data}/none/run.wav" --autoplay --wav "${kf_flag_data}/none/run.wav")
  add_test(NAME game_flags.wav_needs_headless
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:keyfall> "-DARGS=--wav;${kf_flag_data}/run.wav"
            "-DEXPECT=--wav records a --headless run" -P "${CMAKE_SOURCE_DIR}/cmake/expect_refusal.cmake")
  add_test(NAME game_flags.sheet_fifo
    COMMAND sh -c "f=\"$1/fifo\"; rm -f \"$f\"; mkfifo \"$f\" && exec \"$0\" --headless --data-dir \"$1\" --autoplay --sheet \"$f\""
            $<TARGET_FILE:keyfall> "${kf_flag_data}")
  set_tests_properties(game_flags.sheet_fifo PROPERTIES TIMEOUT 20 WILL_FAIL TRUE)
  # --tool reaches the song test tool; with --sheet the file is on its test
  # board at once, sounding.
  kf_flag_case(tool_autoplay "--tool and --autoplay do not go together" --tool --autoplay)
  kf_flag_case(tool_sheet_device "cannot read the sheet /dev/zero: not a regular file" --tool --sheet /dev/zero)
  add_test(NAME game_flags.tool
    COMMAND keyfall --headless --data-dir "${kf_flag_data}" --tool --frames 10)
  set_tests_properties(game_flags.tool PROPERTIES
    PASS_REGULAR_EXPRESSION "^keyfall: scene \"TPlaylistScene\", 10 frames, [^\n]* 0 sounds played\n$")
  add_test(NAME game_flags.tool_sheet
    COMMAND keyfall --headless --data-dir "${kf_flag_data}" --tool --sheet "${CMAKE_SOURCE_DIR}/assets/Sheets/canon.json" --frames 120)
  set_tests_properties(game_flags.tool_sheet PROPERTIES
    PASS_REGULAR_EXPRESSION "^keyfall: scene \"TPlaylistScene\", 120 frames, [^\n]* [1-9][0-9]* sounds played\n$")
  # --screenshot alone keeps the named moments a run passes and its last frame.
  add_test(NAME game_flags.screenshot_alone
    COMMAND keyfall --headless --data-dir "${kf_flag_data}" --frames 420 --screenshot "${kf_flag_data}/shots")
  set_tests_properties(game_flags.screenshot_alone PROPERTIES
    PASS_REGULAR_EXPRESSION "scene \"GameUIScene\", 420 frames, .*, 3 screenshots in ")
  # In a window (SDL's offscreen driver for a display) --until ends the run
  # as it does headless.
  add_test(NAME game_flags.window_until
    COMMAND keyfall --data-dir "${kf_flag_data}" --autoplay --until seconds:1)
  set_tests_properties(game_flags.window_until PROPERTIES TIMEOUT 60
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=detect_leaks=0"
    PASS_REGULAR_EXPRESSION "\{\"song\":\"227\",\"state\":\"Playing\",[^\n]*\"seconds\":1\\.[0-9]+,")
  # The tour reaches every screen it knows by tapping, in Vietnamese here.
  add_test(NAME game_flags.tour
    COMMAND keyfall --headless --tour "${kf_flag_data}/tour" --lang vi)
  # A fixed seed: the same draws (palettes, opponents, gifts) every run.
  set_tests_properties(game_flags.tour PROPERTIES TIMEOUT 120 ENVIRONMENT "KEYFALL_SEED=2"
    PASS_REGULAR_EXPRESSION "\"screens\":\\[\"intro.png\",\"menu_home.png\",\"music_level.png\",.*\"hall.png\",.*\"run_play.png\",.*\"battle_room.png\",\"run_battle.png\",.*\"settings.png\",.*\"language_panel.png\",.*\"quit_dialog.png\"\\]"
    FAIL_REGULAR_EXPRESSION "Gave up waiting")
  # The summary is JSON whatever the song's id holds.
  add_test(NAME game_flags.summary_is_json
    COMMAND keyfall --headless --data-dir "${kf_flag_data}" --autoplay --until seconds:1)
  set_tests_properties(game_flags.summary_is_json PROPERTIES
    PASS_REGULAR_EXPRESSION "\n\\{\"song\":\"227\",\"state\":\"Playing\",.*\"missed\":false,\"seconds\":1\\.[0-9]+,\"revived\":0,\"panel\":\"none\"\\}\n$")
endif()
