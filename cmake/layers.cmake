# The layers of src/, bottom first. A folder may include headers of the
# folders in the rows below its own and of no other; folders in one row sit
# beside each other and never include one another. docs/architecture.md shows
# the same table.
#
# Included by CMakeLists.txt for the table; run as a script
# (cmake -DKF_SRC=<src> -P cmake/layers.cmake) it checks every
# `#include "<folder>/..."` under src/ against it and fails naming each
# file and edge that points up or sideways.
cmake_policy(VERSION 3.25)
set(KF_LAYERS
  "engine constants"
  "flow"
  "song i18n services dressing"
  "sound"
  "progress"
  "gameplay"
  "ui"
  "tools authoring"
  "app")

# Sets <out> to the row of <folder> (0 at the bottom), or -1.
function(kf_layer_of folder out)
  set(row 0)
  foreach(line IN LISTS KF_LAYERS)
    string(REPLACE " " ";" names "${line}")
    if(folder IN_LIST names)
      set(${out} ${row} PARENT_SCOPE)
      return()
    endif()
    math(EXPR row "${row} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND NOT CMAKE_PARENT_LIST_FILE)
  if(NOT KF_SRC)
    message(FATAL_ERROR "usage: cmake -DKF_SRC=<src folder> -P layers.cmake")
  endif()
  file(GLOB folders RELATIVE "${KF_SRC}" "${KF_SRC}/*")
  set(problems "")
  foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY "${KF_SRC}/${folder}")
      continue()
    endif()
    kf_layer_of(${folder} row)
    if(row EQUAL -1)
      string(APPEND problems "src/${folder}/ has no row in the layer table (cmake/layers.cmake)\n")
      continue()
    endif()
    file(GLOB_RECURSE files RELATIVE "${KF_SRC}" "${KF_SRC}/${folder}/*.h" "${KF_SRC}/${folder}/*.cpp")
    list(SORT files)
    foreach(file IN LISTS files)
      file(STRINGS "${KF_SRC}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
        string(REGEX REPLACE "/.*$" "" target "${header}")
        if(target STREQUAL folder OR NOT IS_DIRECTORY "${KF_SRC}/${target}")
          continue()
        endif()
        kf_layer_of(${target} target_row)
        if(target_row GREATER_EQUAL row)
          if(target_row EQUAL row)
            set(why "they sit beside each other")
          else()
            set(why "${target} is above ${folder}")
          endif()
          string(APPEND problems "src/${file}: ${folder} -> ${target} (includes \"${header}\"; ${why})\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "Includes against the layers:\n${problems}")
  endif()
  message(STATUS "Every include under ${KF_SRC} points down the layers")
endif()
