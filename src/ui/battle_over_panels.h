// The two ends of a battle. Won: every participant's row slides in over the
// dimmed board with the golden celebration, and the receive button pays the
// prize (all the entry fees, 8 diamonds) once, then the menu follows a
// second later. Lost: a card and the quit button fade in; nothing is paid.
#pragma once

#include <vector>

#include "constants/constant.h"
#include "gameplay/result_panels.h"
#include "progress/ol_user.h"
#include "ui/result_panel_look.h"

namespace kf {

class OLAvatarView;

class BattleWinOverPanelSlot : public Component {
public:
    OLAvatarView* UserAvatar = nullptr;
    Label* UserName = nullptr;
    Label* UserScore = nullptr;
    Label* BonusDiamondValue = nullptr;  // may be absent

    void SetupWithUser(const OLUserPtr& user);

    static BattleWinOverPanelSlot* Create(GameObject* parent, bool winner);
};

class BattleWinOverPanel : public ResultPanel<BattleWinOverPanel>, public IBattleWinOverPanel {
public:
    static constexpr float OPEN_ANIM_TIME = 0.8f;
    static constexpr float kFadeTime = 0.8f;
    static constexpr float kDim = 0.75f;
    static constexpr float kSlide = 800;
    static constexpr float kLeaveDelay = 1;
    static constexpr int kPrize = Constant::ONLINE_MAX_USERS * Constant::DIAMOND_COST_PER_ONLINE_BATTLE;

    std::vector<BattleWinOverPanelSlot*> Slots;
    std::vector<GameObject*> Items;
    GameObject* GoldenBuzzEffect = nullptr;

    void Start() override;
    void SetupWithUsers(const OLUserList& users) override;
    void OnReceiveClick();

    bool Received() const { return received_; }

    static GameObject* BuildTemplate(World& world, GameObject* parent);

private:
    bool received_ = false;
};

class BattleLoseOverPanel : public ResultPanel<BattleLoseOverPanel> {
public:
    static constexpr float kFadeTime = 0.8f;
    static constexpr float kDim = 0.75f;
    static constexpr float kShowTime = 0.9019608f;

    void Start() override;
    void OnQuitClick();

    static GameObject* BuildTemplate(World& world, GameObject* parent);

private:
    bool leaving_ = false;
};

}  // namespace kf
