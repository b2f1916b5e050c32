// The menu scene ("GameUIScene") and its controller. GameUI owns the five
// tab panels (home, music, hall, store, settings; one shown at a time), the
// top bar and the tab bar, the menu's popup container and the menu's popup
// flows. The tab last opened outlives the scene, so a run ends on the tab
// it was started from; a new launch opens home.
//
// A panel or popup whose screen is not registered (a test's bare scene)
// says it is not available and opens nothing.
#pragma once

#include <memory>
#include <string>

#include "engine/components.h"
#include "flow/popup_controller.h"
#include "flow/singleton.h"
#include "progress/iuser.h"
#include "song/song.h"

namespace kf {

class GameUIPopupContainer;
class GameUIHome;
class GameUIMusic;
class GameUIHall;
class GameUIStore;
class GameUITopTab;
class GameUIBottomTab;

class GameUI : public SingletonMono<GameUI>, public UserDataDelegate {
public:
    enum Tab { kHome = 0, kMusic = 1, kHall = 2, kStore = 3, kSettings = 4 };
    static inline int LastSessionIndex = 0;

    GameUIPopupContainer* ThePopupContainer = nullptr;
    GameUIHome* HomePanel = nullptr;
    GameUIMusic* MusicPanel = nullptr;
    GameUIHall* HallPanel = nullptr;
    GameUIStore* StorePanel = nullptr;
    GameObject* SettingPanel = nullptr;  // GameUISetting's
    GameUITopTab* TopTab = nullptr;
    GameUIBottomTab* BottomTab = nullptr;
    GameObject* PanelArea = nullptr;  // between the two bars

    // Builds the menu scene.
    static void BuildScene(World& world);

    // Multi-touch off, every manager made, the frame rate, the record saved.
    void Awake() override;
    // The home music and the tab last opened.
    void Start() override;
    // The back key; the panels' area follows the bars.
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;
    void OnUserDataChanged(UserDataEvent, const UserDataValue&) override {}

    // Shows that tab's panel and hides the others; any index but the five
    // opens home. A tab without its screen yet only says so.
    void OnTabClick(int index);
    bool HasPanel(int index) const;
    GameObject* PanelOf(int index) const;
    void CheckPopupWhenTabClick(int index);
    void CheckPopupWhenTabHomeClick();
    // The automatic lucky-spin offer: with a network and a ready video,
    // from the remote configuration's level, once its delay has passed
    // since the wheel last opened.
    void ShowLuckSpinFlow();
    PopupController* ShowLuckySpinNow();

    void UserListenSong(const std::string& songID);
    void ShowPlayPanel(std::shared_ptr<const Song> song, const std::string& songName);
    PopupController* ShowLanguagePanel();
    PopupController* ShowMusicShop();
    PopupController* ShowDiamondShop();
    PopupController* ShowOLBattleRoom();

    // The back key: closes the top popup, else goes back to home, else asks
    // whether to quit.
    void OnBack();
    // A named moment for --screenshot (menu_home, music_level, hall...),
    // taken once the screen has settled.
    void RequestScreenshot(const std::string& name);
    static constexpr float kShotDelay = 1.0f;

private:
    static constexpr int kShotTimeline = 1;
    // A popup of the container by template, or a line saying it is not
    // there yet.
    PopupController* ShowNamed(const std::string& templateName, const char* what);
    void LayoutPanels();
};

}  // namespace kf
