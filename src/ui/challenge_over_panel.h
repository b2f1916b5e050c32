// The result of a challenge: the song, the speed reached in tiles per
// second, and either the new best (in red, with the golden celebration) or
// the best so far (in white). Next plays the level's next song, replay the
// same one, home goes back to the menu.
#pragma once

#include <string>

#include "gameplay/result_panels.h"
#include "services/firebase_analytics_event.h"
#include "ui/result_panel_look.h"

namespace kf {

class NMultiLanguageUIText;

class ChallengeOverPanel : public ResultPanel<ChallengeOverPanel>, public IChallengeOverPanel {
public:
    static constexpr float OPEN_ANIM_TIME = 0.4f;

    Label* GameModeValue = nullptr;
    Label* TPSValue = nullptr;
    NMultiLanguageUIText* NewBest = nullptr;
    // The level's name over the song's (unless the song is named so), and
    // the world best under the player's.
    NMultiLanguageUIText* LevelName = nullptr;
    NMultiLanguageUIText* WorldBest = nullptr;
    GameMode TargetGameMode = GameMode::Unknown;
    GameObject* GoldenBuzzEffect = nullptr;

    void Start() override;

    void Setup(GameMode mode, const std::string& songID, double tps, bool newBest) override;
    void OnNextClick();
    void OnReplayClick();
    void OnHomeClick();

    static GameObject* BuildTemplate(World& world, GameObject* parent);

private:
    // The level's analytics event; false (with the warning) for another mode.
    bool EventOf(GameMode mode, FirebaseAnalyticsEvent& event) const;
    void Leave(FirebaseAnalyticsEvent event);

    GameObject* content_ = nullptr;
    bool leaving_ = false;
};

}  // namespace kf
