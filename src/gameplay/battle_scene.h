// The battle's play scene: the board with the battle bar and the start
// countdown over it.
#pragma once

#include "engine/world.h"
#include "gameplay/play_scenes.h"

namespace kf {

class Playfield_BattleMode;

// Adds the bar and the countdown text to a built battle scene and hands
// them to its board.
void AddBattleParts(const PlayScene& scene);

}  // namespace kf
