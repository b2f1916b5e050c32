// The store tab: two tabs of offers in one scroll view. Tab 0 (items)
// holds the three music packs bought with diamonds, tab 1 (services) the
// free diamonds and free music paid for with a rewarded video. The tab
// last shown is remembered for the rest of the process (not saved), so the
// store reopens where the player left it until the game is relaunched.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/components.h"
#include "engine/scroll_view.h"
#include "flow/singleton.h"
#include "ui/menu_look.h"

namespace kf {

// The row of tab buttons over the store; the current one is lit.
class GameUIStoreTab : public Component {
public:
    using Look = menu_look::TabLook;
    std::vector<Button*> Buttons;
    Look LightSprite;
    Look DarkSprite;
    int32_t currentIndex = -1;

    void Start() override;
    // Nothing for the tab already shown.
    void OnTabClick(int index);
    void Refresh();
    bool IsLit(int index) const;
};

class GameUIStore : public SingletonMono<GameUIStore> {
public:
    static inline int32_t LastSessionIndex = 0;

    ScrollRect* TheScrollView = nullptr;
    std::vector<GameObject*> Items;     // shown on tab 0
    std::vector<GameObject*> Services;  // shown on tab 1
    GameUIStoreTab* Tabs = nullptr;

    static GameUIStore* Create(GameObject* panelArea);

    // What the menu calls whenever the store tab opens: the tab last shown.
    void Refresh() { OnTabClick(LastSessionIndex); }
    // 0 the items, any other index the services.
    void OnTabClick(int index);
    void OnTabItemsClick();
    void OnTabServicesClick();

    void GetFreeDiamondClick();
    void GetFreeMusicClick();
    void BuyMusicPack1();
    void BuyMusicPack2();
    void BuyMusicPack3();
    void ShowDiamondIfCan();

private:
    void ShowGroup(bool items);
};

}  // namespace kf
