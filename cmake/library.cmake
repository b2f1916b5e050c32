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
