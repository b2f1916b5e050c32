// The process-wide managers every scene of the game relies on, made (when
// not made yet) and initialised in the order they depend on each other: the
// ad layer, the song sheets, sound, the catalogue, the player record, the
// opponents, the languages. The loading scene makes them one by one behind
// its percentage; a scene loaded on its own (the board, the menu, the song
// test tool, tests) calls this first.
#pragma once

namespace kf {

void InitGameManagers();

}  // namespace kf
