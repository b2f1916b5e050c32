// The hall tab: the three challenges and the battle. Each challenge card
// shows whether the player's level opens it, the world best and the
// player's own best in tiles per second (refreshed every second) and how
// many players are said to be playing it, a number that drifts every
// second and is connected to no real players. Battles cost diamonds: short
// of them, the battle button opens the diamond shop.
#pragma once

#include <string>

#include "engine/components.h"
#include "gameplay/playfield.h"
#include "progress/iuser.h"

namespace kf {

class NMultiLanguageUIText;

class GameUIHall : public Component, public UserDataDelegate {
public:
    // The medals' pictures: locked and open.
    static inline const std::string BeginnerNullSprite = "medal_beginner_locked";
    static inline const std::string SkilledNullSprite = "medal_skilled_locked";
    static inline const std::string MasteredNullSprite = "medal_master_locked";
    static inline const std::string BattleNullSprite = "medal_battle_locked";
    static inline const std::string BeginnerAvailSprite = "medal_beginner";
    static inline const std::string SkilledAvailSprite = "medal_skilled";
    static inline const std::string MasteredAvailSprite = "medal_master";
    static inline const std::string BattleAvailSprite = "medal_battle";

    Label* BeginnerUser = nullptr;
    Label* SkilledUser = nullptr;
    Label* MasterUser = nullptr;
    NMultiLanguageUIText* BeginnerWorldText = nullptr;
    NMultiLanguageUIText* SkilledWorldText = nullptr;
    NMultiLanguageUIText* MasterWorldText = nullptr;
    NMultiLanguageUIText* BeginnerYourText = nullptr;
    NMultiLanguageUIText* SkilledYourText = nullptr;
    NMultiLanguageUIText* MasterYourText = nullptr;
    Button* BeginnerAction = nullptr;
    Button* SkillerAction = nullptr;
    Button* MasterAction = nullptr;
    NMultiLanguageUIText* BeginnerWarning = nullptr;
    NMultiLanguageUIText* SkillerWarning = nullptr;
    NMultiLanguageUIText* MasterWarning = nullptr;
    GameObject* BeginnerMedal = nullptr;
    GameObject* SkilledMedal = nullptr;
    GameObject* MasteredMedal = nullptr;
    GameObject* BattleMedal = nullptr;
    NMultiLanguageUIText* OLTips = nullptr;
    Button* OLButton = nullptr;
    NMultiLanguageUIText* OLWanring = nullptr;
    GameObject* LayoutContent = nullptr;

    int _BeginnerUser = 0;
    int _SkilledUser = 0;
    int _MasterUser = 0;

    static GameUIHall* Create(GameObject* panelArea);

    void Start() override;
    void OnDestroy() override;
    void OnUserDataChanged(UserDataEvent, const UserDataValue&) override {}

    void SetupUI();
    void SetupBestWorldInfo();
    void UpdateUserNum();
    void OnBeginnerClick() { StartChallenge(GameMode::BeginnerMode); }
    void OnSkilledClick() { StartChallenge(GameMode::SkilledMode); }
    void OnMasterClick() { StartChallenge(GameMode::MasterMode); }
    void OnOLBattleClick();
    // The two repeating sequences: the bests, and the drifting counts.
    void ASetupBestWorldInfo();
    void CheatData();
    // One step of the drift.
    void DriftUserNum();

    // The picture a medal shows.
    static const std::string& MedalPicture(const GameObject* medal);

private:
    void StartChallenge(GameMode mode);
    bool registered_ = false;
};

// Stacks its object's active children top to bottom and sizes the object
// to hold them (the hall's cards in their scroll view).
class VerticalLayout : public Component {
public:
    float spacing = 0;
    int paddingTop = 0;
    int paddingBottom = 0;
    void LateUpdate() override { Apply(); }
    void Apply();
};

}  // namespace kf
