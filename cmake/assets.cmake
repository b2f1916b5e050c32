# The game's sound assets are build outputs: keyfall-assets renders them from
# a General MIDI soundfont into ${KF_BUILD_ASSETS}/Audio.

pkg_check_modules(FLUIDSYNTH IMPORTED_TARGET fluidsynth)
if(NOT FLUIDSYNTH_FOUND)
  message(FATAL_ERROR "libfluidsynth was not found: install the Debian package libfluidsynth-dev")
endif()

find_file(KF_SOUNDFONT MuseScore_General_Lite.sf3
  PATHS /usr/share/sounds/sf3 /usr/share/sounds/sf2 /usr/share/soundfonts
  DOC "General MIDI soundfont the sound assets are rendered from")
if(NOT KF_SOUNDFONT OR NOT EXISTS "${KF_SOUNDFONT}")
  message(FATAL_ERROR "The soundfont MuseScore_General_Lite.sf3 was not found: "
    "install the Debian package musescore-general-soundfont-small (or set KF_SOUNDFONT to its path)")
endif()

# The renderer lives in src/sound/assets but stays out of kf_sound, so that
# the game itself never links the synthesizer.
file(GLOB kf_asset_srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/sound/assets/*.cpp")
file(GLOB kf_asset_hdrs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/sound/assets/*.h")
get_target_property(kf_sound_srcs kf_sound SOURCES)
if(kf_sound_srcs)
  list(REMOVE_ITEM kf_sound_srcs ${kf_asset_srcs})
  set_property(TARGET kf_sound PROPERTY SOURCES ${kf_sound_srcs})
endif()
add_library(kf_sound_assets STATIC ${kf_asset_srcs})
target_include_directories(kf_sound_assets PUBLIC "${CMAKE_SOURCE_DIR}/src")
target_compile_options(kf_sound_assets PRIVATE ${KF_WARNINGS})
target_link_libraries(kf_sound_assets PUBLIC kf_sound kf_engine PkgConfig::FLUIDSYNTH PkgConfig::SNDFILE Threads::Threads)
target_link_libraries(keyfall-assets PRIVATE kf_sound_assets)

# Rendered again only when what decides the sounds changes: the tool's own
# sources and the soundfont (not every relink of the game libraries).
set(kf_assets_stamp "${CMAKE_BINARY_DIR}/sound_assets.stamp")
add_custom_command(OUTPUT "${kf_assets_stamp}"
  COMMAND $<TARGET_FILE:keyfall-assets> --soundfont "${KF_SOUNDFONT}" --out "${KF_BUILD_ASSETS}"
  COMMAND ${CMAKE_COMMAND} -E touch "${kf_assets_stamp}"
  DEPENDS ${kf_asset_srcs} ${kf_asset_hdrs} "${CMAKE_SOURCE_DIR}/src/app/assets.cpp"
          "${CMAKE_SOURCE_DIR}/src/sound/drum_kit.h" "${CMAKE_SOURCE_DIR}/src/sound/note_names.h"
          "${CMAKE_SOURCE_DIR}/src/sound/note_names.cpp" "${KF_SOUNDFONT}"
  COMMENT "Rendering sound assets"
  VERBATIM)
add_custom_target(sound_assets ALL DEPENDS "${kf_assets_stamp}")
add_dependencies(sound_assets keyfall-assets)
add_dependencies(keyfall sound_assets)

# Test and benchmark programs are defined after this file is read.
function(kf_wire_sound_assets)
  if(TARGET kf_tests_sound)
    target_link_libraries(kf_tests_sound PRIVATE kf_sound_assets)
    target_compile_definitions(kf_tests_sound PRIVATE KF_SOUNDFONT="${KF_SOUNDFONT}")
    add_dependencies(kf_tests_sound sound_assets)
  endif()
  # Programs that play the real samples.
  foreach(t kf_bench kf_tests_gameplay kf_tests_ui kf_tests_tools)
    if(TARGET ${t})
      add_dependencies(${t} sound_assets)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL kf_wire_sound_assets)
