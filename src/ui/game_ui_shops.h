// The two shops, popups of the menu: the diamond shop (free diamonds for a
// video), opened from the top bar's diamond counter and wherever the
// player is short of diamonds (a battle, a music pack), and the music shop
// (free music for a video and the three music packs), opened from the top
// bar's music counter. Each gives what the store panel gives for the same
// offer. A reward whose video ends after its shop closed is still granted.
#pragma once

#include "engine/world.h"
#include "flow/popup_controller.h"

namespace kf {

class GameUIShopDiamond : public PopupController {
public:
    static constexpr const char* kTemplate = "Popups/ShopDiamondPanel";

    void Start() override;
    // The close button: stops what the shop is animating, closes, dismisses.
    void Quit();
    void GetFreeDiamondClick();
    void ShowDiamondIfCan();
    static GameObject* BuildTemplate(World& world, GameObject* parent);
};

class GameUIShopMusic : public PopupController {
public:
    static constexpr const char* kTemplate = "Popups/ShopMusicPanel";

    void Start() override;
    void Quit();
    void GetFreeMusicClick();
    void BuyMusicPack1();
    void BuyMusicPack2();
    void BuyMusicPack3();
    void ShowDiamondIfCan();
    static GameObject* BuildTemplate(World& world, GameObject* parent);
};

// The templates the store brings: both shops and home's free diamond.
void RegisterStoreTemplates();

}  // namespace kf
