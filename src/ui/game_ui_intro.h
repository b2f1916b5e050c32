// The loading scene's look: the background, the game's mark and title.
// The loading work itself joins it with the menu shell.
#pragma once

#include "engine/object.h"
#include "engine/world.h"

namespace kf {

void BuildGameUIIntro(World& world);
// The menu scene's frame: its background, the home music, its popup
// container and, until the music list is built, one song card.
void BuildGameUIScene(World& world);

// Plays the home music while its scene is loaded.
class HomeMusic : public Component {
public:
    void Start() override;
    void OnDestroy() override;
};
// Replaces the default builders of the scenes this subsystem draws and
// registers the templates of its dialogs.
void RegisterUIScenes(World& world);

}  // namespace kf
