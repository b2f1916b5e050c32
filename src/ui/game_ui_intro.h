// The loading scene's look: the background, the game's mark and title.
// The loading work itself joins it with the menu shell.
#pragma once

#include "engine/world.h"

namespace kf {

void BuildGameUIIntro(World& world);
// Replaces the default builders of the scenes this subsystem draws.
void RegisterUIScenes(World& world);

}  // namespace kf
