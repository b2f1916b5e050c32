// The music tab: the catalogue in three sub-tabs (level songs, the
// selection of paid songs with the featured ones first, favourites) on a
// recycling list of song cards. The sub-tab and the scroll position of each
// sub-tab are remembered for the rest of the process, so the tab reopens
// where the player left it (until the game is relaunched).
#pragma once

#include <array>
#include <vector>

#include "engine/components.h"
#include "engine/scroll_view.h"
#include "flow/singleton.h"
#include "progress/gmath.h"
#include "progress/iuser.h"
#include "ui/menu_look.h"

namespace kf {

class GameUIMusic;

// The three sub-tab buttons; the current one is lit.
class GameUIMusicTab : public Component {
public:
    using Look = menu_look::TabLook;
    std::vector<Button*> Buttons;
    Look DarkSprite;
    Look LightSprite;
    int currentIndex = -1;

    void Start() override;
    // Nothing for the sub-tab already open.
    void OnTabClick(int index);
    void Refresh();
    bool IsLit(int index) const;
};

class GameUIMusic : public SingletonMono<GameUIMusic>, public UserDataDelegate {
public:
    static inline int LastSessionIndex = 0;
    static inline float ScrollRectLevelLastSessions = 1;
    static inline float ScrollRectSelectionLastSessions = 1;
    static inline float ScrollRectFavorLastSessions = 1;

    RecyclingList* ScrollView = nullptr;
    kf::ScrollRect* ScrollRect = nullptr;
    GameUIMusicTab* Tabs = nullptr;
    GameObject* EmptyFavourites = nullptr;  // shown when favourites hold nothing

    static GameUIMusic* Create(GameObject* panelArea);

    const GMath::Rows& TargetSongs() const { return targetSongs; }

    // What the menu calls whenever the music tab opens.
    void Refresh() { OnTabClick(LastSessionIndex); }
    // 2 favourites, 1 selection, anything else level songs.
    void OnTabClick(int index);
    void OnTabLevelClick();
    void OnTabSelectionClick();
    void OnTabFavorClick();
    // Keeps the list's position in the slot of the sub-tab shown.
    void ScrollViewValueChanged();

    void Start() override;
    void OnDestroy() override;
    void OnUserDataChanged(UserDataEvent, const UserDataValue&) override {}

    // The slot of a sub-tab (1 at the top); 1 for an index that is none.
    static float StoredPosition(int index);

private:
    void UpdateScrollView();
    static float* Slot(int index);
    GMath::Rows targetSongs;
    bool registered_ = false;
};

}  // namespace kf
