# The shipped song library through keyfall-sheet, as its authors check it:
# every sheet must load, and with no warning at all (a warning line is any
# "FILE: ..." line other than the "FILE: ok, ..." summary).
if(TARGET keyfall-sheet AND KF_BUILD_TESTS)
  enable_testing()
  file(GLOB kf_library_sheets CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/Sheets/*.json")
  list(SORT kf_library_sheets)
  add_test(NAME library.sheets_check COMMAND keyfall-sheet check ${kf_library_sheets})
  set_tests_properties(library.sheets_check PROPERTIES
    FAIL_REGULAR_EXPRESSION "\\.json: ([^o]|o[^k]|ok[^,])")
endif()
# The sources of the library as a musician reads them: abc2midi warns of no
# bar and no voice of the wrong length, and the tune's onsets lie on the
# sheet's grid. The check itself refuses a waltz barred in fours.
find_program(KF_PYTHON3 python3)
if(KF_PYTHON3 AND KF_BUILD_TESTS)
  add_test(NAME library.abc_sources COMMAND ${KF_PYTHON3} songs/build.py --check
           WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
  set_tests_properties(library.abc_sources PROPERTIES PASS_REGULAR_EXPRESSION "sources checked, 0 problems")
  add_test(NAME library.abc_check_refuses_misbarred
           COMMAND ${KF_PYTHON3} songs/build.py --check tests/data/abc/misbarred.abc
           WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
  set_tests_properties(library.abc_check_refuses_misbarred PROPERTIES PASS_REGULAR_EXPRESSION
    "misbarred.abc: abc2midi: Warning [^\n]*Bar 1 has 4 time units while the time signature has 3")
endif()
