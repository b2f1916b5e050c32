// The battle's waiting room, a popup of the menu: it searches for players
// for a moment, seats the player and three opponents, takes the entry fee,
// counts down in red and loads the battle. It can be cancelled only while
// it is still searching, before the fee is taken.
#pragma once

#include <vector>

#include "engine/components.h"
#include "engine/world.h"
#include "flow/popup_controller.h"
#include "progress/ol_user.h"

namespace kf {

class OLAvatarView;
class NMultiLanguageUIText;

class GameUIOLRoomSlot : public Component {
public:
    static GameUIOLRoomSlot* Create(GameObject* parent);

    OLAvatarView* Avatar = nullptr;
    Label* Name = nullptr;
    GameObject* Seat = nullptr;  // the empty seat shown while waiting

    // The empty seat: avatar and name hidden.
    void Wait();
    void SetupWithUser(const OLUserPtr& user);
};

class GameUIOLRoom : public PopupController {
public:
    // Opens the room through the scene's menu popup container, or over the
    // scene on its own (with its own dimming) when there is none.
    static GameUIOLRoom* Open(World& world);
    static GameObject* BuildTemplate(World& world, GameObject* parent);

    GameObject* Panel = nullptr;  // the popup's content
    GameObject* CircleLoading = nullptr;
    std::vector<GameUIOLRoomSlot*> Slots;
    NMultiLanguageUIText* WaitingText = nullptr;
    Button* CancelButton = nullptr;
    OLUserList _CurrentUsers;
    float _WaitingTime = 0;

    static constexpr float kOpenTime = 0.3f;
    static constexpr float kCloseTime = 0.2f;
    // Keys of the room's timeline groups.
    static constexpr int kSearchTimeline = 1;
    static constexpr int kCountdownTimeline = 2;

    void Start() override;

    void Wait();
    void SetupRoom();
    void SetWaitingTimeValue(float time);
    void WaitForBattle();
    void GoToBattle();
    void OnCancelClick();
    void Exit();

    // The searching look: what a player sees before the room fills.
    bool Searching() const;
};

}  // namespace kf
