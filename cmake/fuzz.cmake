# libFuzzer targets, one per parser: tests/fuzz/<name>_fuzz.cpp becomes
# kf_fuzz_<name>, linked to the one library it exercises; its check lives in
# tests/fuzz/<name>_fuzz_input.h, which the unit test replaying
# tests/fuzz/corpus/<name>/ includes too. Needs clang. scripts/fuzz.sh makes
# such a build (build/fuzz) and runs a target; ./test builds them all there
# and replays every corpus through them, so they always compile.
option(KF_FUZZ "Build the libFuzzer targets (clang only)" OFF)
# The sheet and MIDI targets link kf_authoring.
set(KF_FUZZ_AUTHORING ON)
if(KF_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES Clang)
  # Coverage of the code under test, not only of the targets themselves, and
  # of that code alone: edges inside the JSON library would swell the corpus.
  set(kf_fuzz_allowlist "${CMAKE_SOURCE_DIR}/tests/fuzz/coverage_allowlist.txt")
  set(kf_fuzz_cov -fsanitize=fuzzer-no-link "-fsanitize-coverage-allowlist=${kf_fuzz_allowlist}")
  set(kf_fuzz_libs engine song progress i18n services)
  set(kf_fuzz_targets record:progress catalogue:progress language:i18n format:i18n date:services)
  if(KF_FUZZ_AUTHORING)
    list(APPEND kf_fuzz_libs authoring)
    list(APPEND kf_fuzz_targets sheet:authoring midi:authoring)
  endif()
  foreach(lib IN LISTS kf_fuzz_libs)
    target_compile_options(kf_${lib} PRIVATE ${kf_fuzz_cov})
    get_target_property(srcs kf_${lib} SOURCES)
    set_source_files_properties(${srcs} PROPERTIES OBJECT_DEPENDS "${kf_fuzz_allowlist}")
  endforeach()

  add_custom_target(kf_fuzz)
  set(kf_fuzz_names "")
  foreach(entry IN LISTS kf_fuzz_targets)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 lib)
    set(src "${CMAKE_SOURCE_DIR}/tests/fuzz/${name}_fuzz.cpp")
    add_executable(kf_fuzz_${name} "${src}")
    set_source_files_properties("${src}" PROPERTIES OBJECT_DEPENDS "${kf_fuzz_allowlist}")
    target_include_directories(kf_fuzz_${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
    target_compile_options(kf_fuzz_${name} PRIVATE ${KF_WARNINGS} ${kf_fuzz_cov})
    target_link_options(kf_fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(kf_fuzz_${name} PRIVATE kf_${lib})
    add_dependencies(kf_fuzz kf_fuzz_${name})
    string(APPEND kf_fuzz_names "${name}\n")
  endforeach()
  # What this build made, for scripts/fuzz.sh.
  file(WRITE "${CMAKE_BINARY_DIR}/fuzz_targets.txt" "${kf_fuzz_names}")
elseif(KF_FUZZ)
  message(WARNING "KF_FUZZ needs clang (CC=clang CXX=clang++): the fuzz targets are not built")
endif()
