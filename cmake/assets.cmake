# The game's sound assets are build outputs: keyfall-assets renders them from
# a General MIDI soundfont into ${KF_BUILD_ASSETS}/Audio.

find_file(KF_SOUNDFONT MuseScore_General_Lite.sf3
  PATHS /usr/share/sounds/sf3 /usr/share/sounds/sf2 /usr/share/soundfonts
  DOC "General MIDI soundfont the sound assets are rendered from")
if(NOT KF_SOUNDFONT OR NOT EXISTS "${KF_SOUNDFONT}")
  message(FATAL_ERROR "The soundfont MuseScore_General_Lite.sf3 was not found: "
    "install the Debian package musescore-general-soundfont-small (or set KF_SOUNDFONT to its path)")
endif()

# Rendered again only when what decides the sounds changes: the renderer's
# own sources, the note and drum names, and the soundfont (not every relink
# of the libraries the tool links).
file(GLOB kf_asset_srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/authoring/assets/*")
set(kf_assets_stamp "${CMAKE_BINARY_DIR}/sound_assets.stamp")
add_custom_command(OUTPUT "${kf_assets_stamp}"
  COMMAND $<TARGET_FILE:keyfall-assets> --soundfont "${KF_SOUNDFONT}" --out "${KF_BUILD_ASSETS}"
  COMMAND ${CMAKE_COMMAND} -E touch "${kf_assets_stamp}"
  DEPENDS ${kf_asset_srcs} "${CMAKE_SOURCE_DIR}/src/app/assets.cpp"
          "${CMAKE_SOURCE_DIR}/src/sound/drum_kit.h" "${CMAKE_SOURCE_DIR}/src/sound/note_names.h"
          "${CMAKE_SOURCE_DIR}/src/sound/note_names.cpp" "${KF_SOUNDFONT}"
  COMMENT "Rendering sound assets"
  VERBATIM)
add_custom_target(sound_assets ALL DEPENDS "${kf_assets_stamp}")
add_dependencies(sound_assets keyfall-assets)
add_dependencies(keyfall sound_assets)

# Test and benchmark programs are defined after this file is read.
function(kf_wire_sound_assets)
  if(TARGET kf_tests_authoring)
    target_compile_definitions(kf_tests_authoring PRIVATE KF_SOUNDFONT="${KF_SOUNDFONT}")
  endif()
  # Programs that play the real samples.
  foreach(t kf_bench kf_tests_sound kf_tests_gameplay kf_tests_ui kf_tests_tools kf_tests_authoring)
    if(TARGET ${t})
      add_dependencies(${t} sound_assets)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL kf_wire_sound_assets)
