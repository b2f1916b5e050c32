// The settings tab: the sound-effect and background-music switches (drawn
// from the sound manager, so a switch flipped anywhere shows here), the
// language panel's door, rating the game on its store page, the maker's web
// pages, and the version. A player who goes to the store page and stays
// away long enough has probably rated the game: that is recorded, nothing
// more (no reward, nothing in the record).
//
// With the DEVELOPER_OPTIONS setting on, the panel also opens the song test
// tool.
#pragma once

#include <optional>

#include "engine/components.h"
#include "flow/popup_manager.h"
#include "sound/sound_manager.h"

namespace kf {

class NMultiLanguageUIText;

class GameUISetting : public Component, public SoundManagerDelegate {
public:
    // Seconds away from the store page that count as a rating.
    static inline float TIME_TO_GAIN = 14;
    // The installation setting that shows the developer entries.
    static constexpr const char* kDeveloperOptions = "DEVELOPER_OPTIONS";

    GameObject* SoundOnRegion = nullptr;
    GameObject* SoundOffRegion = nullptr;
    GameObject* BackgroundOnRegion = nullptr;
    GameObject* BackgroundOffRegion = nullptr;
    NMultiLanguageUIText* SoundState = nullptr;
    NMultiLanguageUIText* BackgroundState = nullptr;
    GameObject* ElementFanpage = nullptr;
    // The song test tool's entry and its caption.
    GameObject* ElementDeveloper = nullptr;
    GameObject* DeveloperCaption = nullptr;
    GameObject* LayoutContent = nullptr;
    GameObject* ScrollContent = nullptr;
    Label* Version = nullptr;

    bool IsRating = false;
    PopupManager::Time LeavingTime = PopupManager::Time::max();

    static GameUISetting* Create(GameObject* panelArea);

    // Scales the layout, hides the fan page, shows the version and the
    // developer entry, registers with the sound manager (which draws both
    // switches at once).
    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnSoundChanged(SoundManagerEvent e, std::optional<SoundManagerValue> value) override;

    void OnSoundClick();
    void OnBackgroundClick();
    void OnRateClick();
    void OnLanguageClick();
    void OnMoregameClick();
    void OnContactClick();
    void OnFanpageClick();
    void OnLeaderboardClick();
    void OnAboutClick() {}
    void OnSongTestClick();

    // Opens the store page and starts counting the time away.
    void GoToRate();

    static bool DeveloperOptions();

private:
    bool registered_ = false;
    // The engine's real clock when the player left for the store page.
    double leavingClock_ = 0;
};

}  // namespace kf
