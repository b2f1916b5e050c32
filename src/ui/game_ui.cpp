/*
 * Builds the main menu and switches between its five tabs, its popups and the lucky spin.
 * BuildScene creates the panels, bars and popup container and hides the panels; Start then opens
 * the last tab through OnTabClick, which shows one panel, hides the others and brings the bottom
 * bar into step. Popups open through ThePopupContainer, and the two that change the music, the
 * lucky spin and the listening panel, bring the home music back when dismissed. Back closes a
 * popup first, then returns to home, then asks to quit.
 */
#include "ui/game_ui.h"

#include <chrono>

#include "constants/constant.h"
#include "dressing/background_animator.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefab.h"
#include "engine/screenshot.h"
#include "flow/callback_helper.h"
#include "flow/popup_manager.h"
#include "flow/scenes.h"
#include "gameplay/game_managers.h"
#include "gameplay/ol_user_manager.h"
#include "i18n/nlang.h"
#include "progress/lc_data_manager.h"
#include "progress/user_data_manager.h"
#include "services/firebase_manager.h"
#include "services/inhouse_sdk.h"
#include "song/music_rs_manager.h"
#include "sound/sound_manager.h"
#include "ui/back_key.h"
#include "ui/game_ui_bottom_tab.h"
#include "ui/game_ui_hall.h"
#include "ui/game_ui_home.h"
#include "ui/game_ui_music.h"
#include "ui/game_ui_popup_container.h"
#include "ui/game_ui_setting.h"
#include "ui/game_ui_store.h"
#include "ui/game_ui_top_tab.h"

namespace kf {

namespace {
// Indexed by the tab shown, so the order has to follow the tab constants from kHome to kSettings.
constexpr const char* kTabLogs[] = {"Go Tab Home", "Go Tab Music", "Go Tab Hall", "Go Tab Store", "Go Tab Setting"};
// How far below its resting place a newly shown panel starts its rise.
constexpr float kPanelSlide = 28;
constexpr float kPanelSlideTime = 0.24f;
}  // namespace

void GameUI::BuildScene(World& world) {
    GameObject* root = world.Create(std::string(kSceneMenu) + " Root");
    root->SetAnchors({0, 0}, {1, 1});
    root->SetSizeDelta({0, 0});
    BackgroundAnimator::Create(world, root);
    BackgroundAnimator::SetupRandomParticleBackground();
    // The component is added before its panels exist, and its fields are filled in below. Awake
    // reads none of them; Start and LayoutPanels do.
    auto* menu = root->AddComponent<GameUI>();

    GameObject* area = menu->PanelArea = root->CreateChild("Panels");
    area->SetAnchors({0, 0}, {1, 1});
    menu->HomePanel = GameUIHome::Create(area);
    menu->MusicPanel = GameUIMusic::Create(area);
    menu->HallPanel = GameUIHall::Create(area);
    menu->StorePanel = GameUIStore::Create(area);
    menu->SettingPanel = GameUISetting::Create(area)->gameObject();
    menu->TopTab = GameUITopTab::Create(root);
    menu->BottomTab = GameUIBottomTab::Create(root);
    menu->ThePopupContainer = PopupContainer::Create<GameUIPopupContainer>(root, "GameUIPopupContainer");
    // Comes after both bars are made, since LayoutPanels returns without effect while the area or
    // a bar is missing.
    menu->LayoutPanels();
    // Until the first frame shows the tab last opened, none shows.
    for (int i = 0; i < 5; ++i)
        if (GameObject* panel = menu->PanelOf(i)) panel->SetActive(false);
}

void GameUI::Awake() {
    Engine& engine = Engine::Get();
    engine.input().SetMultiTouchEnabled(false);
    // Each exists already after the loading scene; a menu loaded on its own
    // (tests, a battle started from the command line) makes them here.
    InitGameManagers();
    if (auto* ads = InhouseSDK::Instance()) ads->AdChecking = true;
    GameUIBackKey::Instance();
    engine.time().SetTargetFrameRate(Constant::APPLICATION_FRAME_RATE);
    if (auto* users = UserDataManager::Instance()) users->SaveUserData();
}

void GameUI::Start() {
    LayoutPanels();
    if (auto* sound = SoundManager::Instance()) sound->PlayBGMusic_Home();
    // The tab is opened by a direct call and not by a tap on the bar, so OnTabClick also has to
    // update the bar.
    OnTabClick(LastSessionIndex);
    // OnTabClick does not look for popups itself, so the check is made here, and skipped when a
    // popup is already up, so that the lucky spin does not land on top of it.
    if (ThePopupContainer && !ThePopupContainer->HasAnyPopup()) CheckPopupWhenTabClick(LastSessionIndex);
}

void GameUI::Update() {}

// Repeated each frame, so the panels follow when a bar changes its height.
void GameUI::LateUpdate() { LayoutPanels(); }

void GameUI::OnDestroy() {
    // At application exit the manager may already be gone: never remake it.
    if (auto* sound = SoundManager::InstanceIfExists()) sound->StopBackgroundMusic();
}

// Fits the area between the bars. With a top bar of 100 and a bottom bar of 60, the stretched area
// becomes 160 shorter, 80 at each end, and moves by (60 - 100) / 2 = -20, which leaves exactly 100
// free above and 60 below.
void GameUI::LayoutPanels() {
    if (!PanelArea || !TopTab || !BottomTab) return;
    float top = TopTab->gameObject()->Size().y, bottom = BottomTab->gameObject()->Size().y;
    PanelArea->SetSizeDelta({0, -(top + bottom)});
    PanelArea->SetAnchoredPosition({0, (bottom - top) / 2});
}

// Null means either an index outside the tabs or a panel that was not made; HasPanel tells the two
// apart.
GameObject* GameUI::PanelOf(int index) const {
    switch (index) {
        case kHome: return HomePanel ? HomePanel->gameObject() : nullptr;
        case kMusic: return MusicPanel ? MusicPanel->gameObject() : nullptr;
        case kHall: return HallPanel ? HallPanel->gameObject() : nullptr;
        case kStore: return StorePanel ? StorePanel->gameObject() : nullptr;
        case kSettings: return SettingPanel;
        default: return nullptr;
    }
}

// An index outside the tabs counts as present because OnTabClick shows home for it: 7 passes here
// and becomes kHome there. Only a real tab without its panel is refused.
bool GameUI::HasPanel(int index) const { return index < kHome || index > kSettings || PanelOf(index) != nullptr; }

void GameUI::OnTabClick(int index) {
    if (!HasPanel(index)) {
        log::Info("[GameUI] The {} is not available yet", index == kStore ? "store" : "settings panel");
        return;
    }
    int shown = index >= kHome && index <= kSettings ? index : kHome;
    for (int i = 0; i < 5; ++i) {
        GameObject* panel = PanelOf(i);
        if (!panel) continue;
        bool show = i == shown;
        if (show && !panel->ActiveSelf()) {
            // In with a short rise, so the change of screen reads as one.
            panel->SetAnchoredPosition({0, -kPanelSlide});
            // Runs only for a panel that was hidden, so tapping the open tab again does not replay
            // the rise. The start offset is set before the panel turns active, so it does not
            // flash at its final place first.
            Timeline().Append(tween::AnchorPos(panel, {0, 0}, kPanelSlideTime).SetEase(Ease::OutCubic));
        }
        panel->SetActive(show);
    }
    if (shown == kMusic)
        MusicPanel->Refresh();
    else if (shown == kStore)
        StorePanel->Refresh();
    else
        RequestScreenshot(shown == kHome ? "menu_home" : shown == kSettings ? "settings" : "hall");
    log::Info("{}", kTabLogs[shown]);
    // Reached only after the HasPanel check, so a refused tab leaves the remembered one and the
    // bar as they were.
    LastSessionIndex = index;
    if (BottomTab) {
        BottomTab->currentIndex = index;
        BottomTab->Refresh();
    }
}

// A request still waiting is dropped before the new one is queued: going from home to the hall
// within kShotDelay yields the hall's picture alone.
void GameUI::RequestScreenshot(const std::string& name) {
    // Once the screen has settled: the scene's fade in, the panel's rise.
    Engine::Get().tweens().Kill({this, kShotTimeline});
    // The name is copied into the callback, since the reference may no longer be valid when the
    // delay is over.
    Timeline(kShotTimeline).AppendInterval(kShotDelay).AppendCallback([name] { Screenshots::Request(name); });
}

void GameUI::CheckPopupWhenTabClick(int index) {
    if (index == kHome) ShowLuckSpinFlow();
}

void GameUI::CheckPopupWhenTabHomeClick() { ShowLuckSpinFlow(); }

// Offers the wheel only when a video is ready on a live network, the player's level is high enough
// and the last wheel is long enough ago. The first test also rules out a null `ads`, which the
// later ones read their limits from.
void GameUI::ShowLuckSpinFlow() {
    InhouseSDK* ads = InhouseSDK::Instance();
    if (!SDKUtils::HasNetwork() || !ads || !ads->IsThereAnyVideoAd()) {
        log::Info("LUCKY_SPIN: Not show, no network, no video");
        return;
    }
    UserDataManager* users = UserDataManager::Instance();
    if (!users || users->CurrentUser.Level < ads->CurrentPlistFile.lucky_spin_popup_min_level_to_show) {
        log::Info("LUCKY_SPIN: Not show, not enough level");
        return;
    }
    PopupManager* popups = PopupManager::Instance();
    if (!popups) return;
    // Minutes are kept as fractions: 90 seconds give 1.5. With a delay of 2 that is too early,
    // while exactly 120 seconds is enough.
    const double minutes =
        std::chrono::duration<double, std::ratio<60>>(PopupManager::Now() - popups->LUCKY_SPIN_LastTime()).count();
    if (minutes >= ads->CurrentPlistFile.lucky_spin_popup_delay_in_minutes) {
        log::Info("LUCKY_SPIN: Show now");
        ShowLuckySpinNow();
        return;
    }
    log::Info("LUCKY_SPIN: Not show, not enough delay");
}

// Opens the wheel without the tests of ShowLuckSpinFlow, so a caller that wants them goes through
// that method. The result can be null, when the template is not registered or no popup came up.
PopupController* GameUI::ShowLuckySpinNow() {
    if (!ThePopupContainer || !Prefabs::Has(ThePopupContainer->LuckySpinPanel)) {
        log::Info("LUCKY_SPIN: The lucky spin is not available yet");
        return nullptr;
    }
    SoundManager* sound = SoundManager::Instance();
    if (sound) sound->PlayBGMusic_LuckySpin();
    PopupController* popup = ThePopupContainer->ShowLuckSpinNow();
    if (popup)
        popup->OnDismissAction.push_back([] {
            // The managers are looked up again when the popup is dismissed, so the callback holds
            // no pointer that could have gone stale.
            if (auto* s = SoundManager::Instance()) s->PlayBGMusic_Home();
            log::Info("[Firebase Manager] Setting up Firebase Database");
            if (auto* f = FirebaseManager::Instance(); f && f->CanUseCommonFunction()) f->RegisterFCMFunctions();
        });
    // Restarts the delay that ShowLuckSpinFlow measures, so a wheel opened directly also postpones
    // the next offer.
    if (auto* popups = PopupManager::Instance()) popups->SetLUCKY_SPIN_LastTime(PopupManager::Now());
    if (auto* f = FirebaseManager::Instance()) f->RecordEvent(FirebaseAnalyticsEvent::open_lucky_spin);
    return popup;
}

// Goes from the id to the table row, and from the row's SongFile to the parsed song. An unknown id
// ends with a warning before the music is touched.
void GameUI::UserListenSong(const std::string& songID) {
    LCDataManager* data = LCDataManager::Instance();
    auto row = data && data->SongTable() ? data->SongTable()->FindByID(songID) : nullptr;
    if (!row) {
        log::Warning("Something wrong, data invalid");
        return;
    }
    log::Info("User play song: {}", row->SongName);
    MusicRSManager* sheets = MusicRSManager::Instance();
    std::shared_ptr<const Song> song = sheets ? sheets->ParsedSongByFileName(row->SongFile) : nullptr;
    ShowPlayPanel(song, row->SongName);
}

void GameUI::ShowPlayPanel(std::shared_ptr<const Song> song, const std::string& songName) {
    if (!ThePopupContainer) return;
    // Stopped only once the container is known to exist; the dismiss action below is what starts
    // the home music again.
    if (auto* sound = SoundManager::Instance()) sound->StopBackgroundMusic();
    if (PopupController* panel = ThePopupContainer->ShowPlayPanel(std::move(song), songName))
        panel->OnDismissAction.push_back([] {
            if (auto* sound = SoundManager::Instance()) sound->PlayBGMusic_Home();
        });
}

// The container is tested before the template name, so the placeholder name the callers pass when
// there is no container is not looked up.
PopupController* GameUI::ShowNamed(const std::string& templateName, const char* what) {
    if (!ThePopupContainer) return nullptr;
    if (!Prefabs::Has(templateName)) {
        log::Info("[GameUI] The {} is not available yet", what);
        return nullptr;
    }
    return ThePopupContainer->ShowPopup(templateName);
}

PopupController* GameUI::ShowLanguagePanel() {
    return ShowNamed(ThePopupContainer ? ThePopupContainer->LanguagePanel : "", "language panel");
}

PopupController* GameUI::ShowMusicShop() {
    return ShowNamed(ThePopupContainer ? ThePopupContainer->ShopMusicPanel : "", "music shop");
}

PopupController* GameUI::ShowDiamondShop() {
    return ShowNamed(ThePopupContainer ? ThePopupContainer->ShopDiamondPanel : "", "diamond shop");
}

PopupController* GameUI::ShowOLBattleRoom() {
    return ShowNamed(ThePopupContainer ? ThePopupContainer->OLRoomPanel : "", "battle room");
}

// With a popup open over the settings, the first Back closes the popup, the second goes home and
// the third asks to quit.
void GameUI::OnBack() {
    World& world = gameObject()->world();
    if (GameUIBackKey::CloseTopPopup(world)) return;
    if (LastSessionIndex != kHome) {
        if (BottomTab)
            BottomTab->OnTabClick(kHome);
        else
            OnTabClick(kHome);
        return;
    }
    GameUIBackKey::AskToQuit();
}

}  // namespace kf
