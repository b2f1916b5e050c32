// The loading scene "GameUIIntro": the game's mark over the animated
// background while the process-wide managers are made one by one behind a
// percentage (the ad layer, the song sheets, the catalogue, the player
// record, the sounds, the opponents, the languages), then a fade to the menu. However
// fast the managers load, the scene stays 1.36 s before the fade.
#pragma once

#include "engine/components.h"
#include "engine/world.h"

namespace kf {

class NMultiLanguageUIText;

class GameUIIntro : public Component {
public:
    // The loading text, one value: the percentage ("50%").
    NMultiLanguageUIText* TextF = nullptr;
    Image* ProgressFill = nullptr;  // follows the percentage

    // Builds the scene's objects; the loading starts with the scene.
    static void BuildScene(World& world);

    void Awake() override;
    int Percent() const { return percent_; }

private:
    void Show(int percent);
    int percent_ = 0;
    double startedAt_ = 0;
};

// Registers the loading and menu scenes in place of their default builders
// and the templates of the dialogs this subsystem draws.
void RegisterUIScenes(World& world);

}  // namespace kf
