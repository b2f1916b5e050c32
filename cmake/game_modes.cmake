# Every kind of run plays to its end headless through keyfall --mode, ends on
# its result panel, and reports what the kind of run is about: a challenge
# its speed and whether it is a new best, a battle whether it was won. Each
# run has a fresh data folder (no --data-dir), so a challenge's first result
# is always a new best.
if(TARGET keyfall AND KF_BUILD_TESTS)
  enable_testing()
  add_test(NAME game_modes.play
    COMMAND keyfall --headless --autoplay --mode play --miss-after 24)
  set_tests_properties(game_modes.play PROPERTIES TIMEOUT 120
    PASS_REGULAR_EXPRESSION "\n\\{\"song\":\"227\",\"state\":\"Over\",[^\n]*\"missed\":true,[^\n]*\"panel\":\"result\"\\}\n$")
  foreach(level beginner skilled master)
    add_test(NAME game_modes.${level}
      COMMAND keyfall --headless --autoplay --mode ${level} --miss-after 24)
    set_tests_properties(game_modes.${level} PROPERTIES TIMEOUT 120
      PASS_REGULAR_EXPRESSION "\n\\{[^\n]*\"state\":\"Over\",[^\n]*\"missed\":true,[^\n]*\"panel\":\"result\",\"tps\":[1-9][0-9]*\\.[0-9]+,\"newBest\":true\\}\n$")
  endforeach()
  # The room fills, counts down and loads the battle; the player stops after
  # a few tiles, unless every opponent has dropped out by then.
  add_test(NAME game_modes.battle
    COMMAND keyfall --headless --autoplay --mode battle --miss-after 24)
  set_tests_properties(game_modes.battle PROPERTIES TIMEOUT 120
    PASS_REGULAR_EXPRESSION "\n\\{\"song\":\"[0-9]+\",\"state\":\"Over\",[^\n]*\"panel\":\"result\",\"won\":(true|false)\\}\n$")
  add_test(NAME game_modes.battle_song
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:keyfall> "-DARGS=--headless;--autoplay;--mode;battle;--song;227"
            "-DEXPECT=a battle draws its own song" -P "${CMAKE_SOURCE_DIR}/cmake/expect_refusal.cmake")
  add_test(NAME game_modes.unknown_mode
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:keyfall> "-DARGS=--headless;--autoplay;--mode;expert"
            "-DEXPECT=--mode takes play, beginner, skilled, master or battle" -P "${CMAKE_SOURCE_DIR}/cmake/expect_refusal.cmake")
endif()
