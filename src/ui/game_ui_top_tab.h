// The menu's top bar: the player's level with the experience bar, and the
// music and diamond counters, each opening its shop. A diamond reward
// bumps a ghost of the diamond icon, spending one drops it.
#pragma once

#include <string>

#include "engine/components.h"
#include "progress/iuser.h"

namespace kf {

class GameUITopTab : public Component, public UserDataDelegate {
public:
    static constexpr float ICON_ANIM_DROP_DISTANCE = 150;
    static constexpr float ICON_ANIM_BUMP_SCALE = 1.5f;
    static constexpr float ICON_ANIM_TIME = 1.0f;
    static constexpr float ICON_ANIM_START_ALPHA = 0.5f;
    static constexpr const char* kCloneName = "Clone Diamond Icon";
    static constexpr float kHeight = 118;

    GameObject* DiamondIcon = nullptr;  // the counter's icon
    Label* UserLevel = nullptr;
    Label* UserMusic = nullptr;
    Label* UserDiamond = nullptr;
    Image* ExpBarContainer = nullptr;
    Image* ExpBarCoreImage = nullptr;
    float MaxExpBarLength = 0;
    float MinExpBarLength = 0;

    // The bar across the top of `parent`, grown by the screen's notch.
    static GameUITopTab* Create(GameObject* parent);

    void Start() override;
    void OnDestroy() override;
    void OnUserDataChanged(UserDataEvent uEvent, const UserDataValue& value) override;

    void UpdateUserLevel();
    void UpdateUserDiamond();
    void UpdateUserMusic();
    // Core width = max(MinExpBarLength, clamp(percent, 0, 1) x MaxExpBarLength).
    void SetupExpBar(float percent);
    void OnShopDiamondClick();
    void OnShopMusicClick();

    // "mm:ss", each part at least two digits: 75 reads 01:15, 6000 reads 100:00.
    static std::string TimeStringFromSecond(int seconds);

    // The ghost icon's animations.
    void BumpDiamondIcon();
    void DropDiamondIcon();

private:
    GameObject* MakeClone();
    bool registered_ = false;
};

}  // namespace kf
