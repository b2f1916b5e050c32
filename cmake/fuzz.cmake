# libFuzzer target for the sheet loader. Needs clang; scripts/fuzz-sheets.sh
# makes such a build (build/fuzz) and runs it over tests/fuzz/corpus.
option(KF_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(KF_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES Clang)
  # Coverage of the code under test, not only of the target itself, and of
  # that code alone: edges inside the JSON library would swell the corpus.
  set(kf_fuzz_cov -fsanitize=fuzzer-no-link
      "-fsanitize-coverage-allowlist=${CMAKE_SOURCE_DIR}/tests/fuzz/coverage_allowlist.txt")
  target_compile_options(kf_song PRIVATE ${kf_fuzz_cov})
  get_target_property(kf_fuzz_song_srcs kf_song SOURCES)
  set_source_files_properties(${kf_fuzz_song_srcs} "${CMAKE_SOURCE_DIR}/tests/fuzz/sheet_fuzz.cpp" PROPERTIES
    OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/tests/fuzz/coverage_allowlist.txt")
  add_executable(kf_fuzz_sheets "${CMAKE_SOURCE_DIR}/tests/fuzz/sheet_fuzz.cpp")
  target_include_directories(kf_fuzz_sheets PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_compile_options(kf_fuzz_sheets PRIVATE ${KF_WARNINGS} ${kf_fuzz_cov})
  target_link_options(kf_fuzz_sheets PRIVATE -fsanitize=fuzzer)
  target_link_libraries(kf_fuzz_sheets PRIVATE kf_authoring)
elseif(KF_FUZZ)
  message(WARNING "KF_FUZZ needs clang (CC=clang CXX=clang++): the fuzz targets are not built")
endif()
