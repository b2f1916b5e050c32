// The two dialogs of the play scenes. The level-up dialog shows the new
// level and its rewards, doubled; whoever opened it pays them once it is
// dismissed. The revive dialog tells how close the player was to the next
// mark and offers to go on at once or to end the run.
#pragma once

#include <string>

#include "engine/components.h"
#include "flow/popup_controller.h"
#include "gameplay/effects/effect_picture.h"
#include "gameplay/play_popups.h"

namespace kf {

class GameUILevelUpBonus : public PopupController, public ILevelUpBonusPanel {
public:
    Label* UserLevel = nullptr;
    Label* RewardDiamond = nullptr;
    Label* RewardMusic = nullptr;
    int _current_diamond = 0;
    int _current_music = 0;
    int _x_count = 1;

    int CurrentDiamond() const override { return _current_diamond * _x_count; }
    int CurrentMusic() const override { return _x_count * _current_music; }

    void Start() override;
    void SetupWithLevel(int level) override;
    // What its close button does: close animation, then Dismiss.
    void Quit();

    static GameObject* BuildTemplate(World& world, GameObject* parent);
};

class GameUIRevive : public PopupController, public IRevivePanel {
public:
    Button* DirectReborn = nullptr;
    Label* Message = nullptr;
    GameObject* StarContainer = nullptr;
    EffectPicture StarSprite;
    EffectPicture BrownSprite;
    EffectPicture ParagraphSprite;

    static constexpr float kMarkScale = 0.4f;

    void Start() override;
    void SetupCheckerFor(int retainScore, int passedSong, int paraCount) override;
    // Go on: the dialog goes at once and the board waits for the next tap.
    void OnDirectRebornClick();
    // Give up: close animation, then the run goes on to its end.
    void OnCloseClick();

    static GameObject* BuildTemplate(World& world, GameObject* parent);
};

}  // namespace kf
