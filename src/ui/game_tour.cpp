/*
 * Walks a headless copy of the game through a list of named stops and saves pictures on the way.
 * Run registers the scenes, merges the stops added through AddStop into the built-in list, then
 * calls them one after another on the same GameTour, so they share one runner, one canvas and
 * whatever state the game was left in. A stop finds objects by name, taps them, steps the engine
 * until a condition holds or time runs out, and takes a Shot. A wait that times out logs a
 * warning, and many stops then carry on, so one absent screen does not end the tour. Moving a stop
 * can break later ones that count on its tab, level or diamonds.
 */
#include "ui/game_tour.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/sdl/offscreen.h"
#include "flow/nfader.h"
#include "flow/popup_container.h"
#include "flow/scenes.h"
#include "flow/ui_native_popup.h"
#include "gameplay/autoplayer.h"
#include "gameplay/play_popups.h"
#include "gameplay/play_scenes.h"
#include "gameplay/playfield.h"
#include "progress/user_data_manager.h"
#include "ui/battle_over_panels.h"
#include "ui/challenge_over_panel.h"
#include "services/inhouse_sdk.h"
#include "services/rewarded_video_overlay.h"
#include "ui/game_ui.h"
#include "ui/game_ui_intro.h"
#include "ui/game_ui_lucky_spin.h"
#include "ui/game_ui_music.h"
#include "ui/game_ui_music_item.h"
#include "ui/game_ui_ol_room.h"
#include "ui/over_panel.h"
#include "ui/song_player_panel.h"

namespace kf {

namespace {

// The name is the handle on the autoplayer's object: PlayRuns creates it under this name and
// StopPlaying looks it up again, so no pointer has to be kept across scenes.
constexpr const char* kPlayer = "Tour Autoplayer";

// A result panel has settled when it gives the event system back; the
// scripted player leaves it a second later.
bool ResultSettled() { return Engine::Get().events().Enabled(); }

// The song cards of the list in sight, top first.
std::vector<GameUIMusicItem*> VisibleCards(World& world) {
    // Cards without a song are dropped before the sort, so cards[0] is the song card with the
    // lowest TargetIndex. The list can be empty, and callers check that before they index it.
    auto cards = world.FindObjectsOfType<GameUIMusicItem>();
    std::erase_if(cards, [](GameUIMusicItem* c) { return !c->TargetSong; });
    std::sort(cards.begin(), cards.end(), [](auto* a, auto* b) { return a->TargetIndex < b->TargetIndex; });
    return cards;
}

// More than one container can be alive, so all are asked until one reports a popup. The stops wait
// on the negated result to know that a dialog has closed.
bool PopupOpen(World& world) {
    for (PopupContainer* c : world.FindObjectsOfType<PopupContainer>())
        if (c->HasAnyPopup()) return true;
    return false;
}

template <typename T>
bool Has(World& world) {
    return world.FindObjectOfType<T>() != nullptr;
}

}  // namespace

GameTour::GameTour(Options options) : options_(std::move(options)) {
    HeadlessRunner::Options o;
    // Read from options_, because the parameter was already moved from in the initializer list.
    o.width = options_.width;
    o.height = options_.height;
    o.language = options_.language;
    o.record = false;
    run_ = std::make_unique<HeadlessRunner>(o);
    // The canvas is given a pointer to the engine's resources, so the runner has to be built
    // first. It takes the runner's size, which makes a picture match the game's screen.
    canvas_ = std::make_unique<OffscreenCanvas>(o.width, o.height, &run_->engine().resources());
}

// The canvas goes first, while the engine whose resources it points to still exists. The
// destructor is defined here because the header only forward-declares OffscreenCanvas, and
// unique_ptr needs the full type to delete it.
GameTour::~GameTour() {
    canvas_.reset();
    run_.reset();
}

// A function-local static is built at first use, so AddStop works even from another file's static
// initializer, whatever order those run in.
std::vector<GameTour::Entry>& GameTour::Extra() {
    static std::vector<Entry> extra;
    return extra;
}

// The name in `after` is not checked here; Run resolves it when it merges the lists, so a stop has
// to be added before Run starts.
void GameTour::AddStop(std::string name, Stop stop, std::string after) {
    Extra().push_back({std::move(name), std::move(stop), std::move(after)});
}

// Holds an empty function until SetVideoOpener fills it, so it has to be tested before it is
// called.
GameTour::Stop& GameTour::VideoOpener() {
    static Stop opener;
    return opener;
}

void GameTour::SetVideoOpener(Stop opener) { VideoOpener() = std::move(opener); }

void GameTour::Shot(const std::string& name) {
    canvas_->Render(world());
    std::string file = name + ".png";
    // Only a picture that was really saved enters the list, so Run's result names no file that
    // failed to be written.
    if (canvas_->SavePng(options_.dir / file)) written_.push_back(file);
}

// The limit is measured in unscaled time, so a paused or slowed game cannot stretch it. `done` is
// tested before the clock: a condition that already holds costs no step, and one that comes true
// on the last step still counts. With `seconds` 0, `done` is asked once and the wait gives up
// without stepping.
bool GameTour::WaitFor(const std::function<bool()>& done, double seconds, std::string_view what) {
    double end = run_->engine().time().unscaledTime() + seconds;
    while (!done()) {
        if (run_->engine().time().unscaledTime() >= end) {
            log::Warning("[Tour] Gave up waiting for {}", what);
            return false;
        }
        // Stepping is what moves the engine's clock on; without it neither the condition nor the
        // limit would be reached.
        run_->Step();
    }
    return true;
}

// Having no fader counts as having no fade. The result of the wait is ignored, so after a fade
// longer than 10 seconds the settling time is still stepped.
void GameTour::Settle(double settle) {
    WaitFor([this] { return !NFader::IsInstanceValid() || !NFader::Instance()->IsFading(); }, 10, "the fade");
    run_->StepSeconds(settle);
}

// With `under`, the search goes depth first: the object itself, then its children in order, and
// the first active match wins. Stops pass a tab bar here because names such as "Tab1" occur in the
// bottom, music and store bars alike. A null `under` searches the whole world.
GameObject* GameTour::Find(std::string_view name, GameObject* under) const {
    if (!under) return run_->world().Find(name);
    if (under->Name() == name && under->ActiveInHierarchy()) return under;
    for (size_t i = 0; i < under->ChildCount(); ++i)
        if (GameObject* o = Find(name, under->Child(i))) return o;
    return nullptr;
}

// The overload that takes a name passes the result of Find straight in, so an object that was not
// found ends here as a warning and not as a null dereference.
bool GameTour::Tap(GameObject* object) {
    if (!object) {
        log::Warning("[Tour] Nothing to tap");
        return false;
    }
    run_->Tap(object);
    return true;
}

// Any earlier player is removed first, so a stop's own `missAfter` applies and two players do not
// tap the same board. The object has to outlive scene loads, since it is created in the menu and
// plays on the board that loads afterwards.
void GameTour::PlayRuns(int missAfter, bool acceptRevive) {
    StopPlaying();
    GameObject* fingers = world().Create(kPlayer);
    world().DontDestroyOnLoad(fingers);
    auto* player = fingers->AddComponent<Autoplayer>();
    player->missAfter = missAfter;
    player->acceptRevive = acceptRevive;
    // Lets the run stops get back to the menu by waiting alone: they do not tap the result panel
    // away themselves.
    player->leavesResultPanel = true;
}

// Does nothing when no player exists, which is why PlayRuns can call it unconditionally.
void GameTour::StopPlaying() {
    if (GameObject* fingers = world().Find(kPlayer)) world().Destroy(fingers);
}

bool GameTour::WaitForScene(std::string_view scene, double seconds) {
    return WaitFor([this, scene] { return world().ActiveScene() == scene; }, seconds, scene);
}

// Settles even when the menu did not come in time; the result tells only whether the scene was
// reached.
bool GameTour::WaitForMenu(double seconds) {
    bool back = WaitForScene(kSceneMenu, seconds);
    Settle();
    return back;
}

// The order is part of the script. The music stop ends on the song list that popups reads its
// cards from, run_play brings the level-up that store_pack spends, and run_challenge expects the
// hall that hall_open leaves on screen.
std::vector<GameTour::Entry> GameTour::BuiltIn() {
    std::vector<Entry> stops;
    // Built-in stops keep `after` empty, because Run reads that field only for the added ones.
    auto add = [&](const char* name, Stop s) { stops.push_back({name, std::move(s), ""}); };

    add("intro", [](GameTour& t) {
        t.runner().LoadScene(kSceneIntro);
        t.runner().StepSeconds(1.16);
        t.Shot("intro");
    });
    // Nothing is tapped here: the intro loaded by the stop before is expected to move on to the
    // menu by itself within 5 seconds.
    add("menu", [](GameTour& t) {
        t.WaitForMenu(5);
        t.Shot("menu_home");
    });
    add("music", [](GameTour& t) {
        t.Tap("Tab1", t.Find("GameUIBottomTab"));
        t.Settle();
        t.Shot("music_level");
        t.Tap("Tab1", t.Find("GameUIMusicTab"));
        t.Settle();
        t.Shot("music_selection");
        t.Tap("Tab2", t.Find("GameUIMusicTab"));
        t.Settle();
        t.Shot("music_favourites_empty");
        // Two songs liked on the level list, then the favourites hold them.
        t.Tap("Tab0", t.Find("GameUIMusicTab"));
        t.Settle(0.3);
        auto cards = VisibleCards(t.world());
        // The step of 2 likes cards 0 and 2, so the favourites differ from the top of the list.
        // With two cards only card 0 is liked, with none nothing is tapped.
        for (size_t i = 0; i < 3 && i < cards.size(); i += 2) t.Tap(cards[i]->LikeDislikeButton->gameObject());
        t.Settle(0.3);
        t.Tap("Tab2", t.Find("GameUIMusicTab"));
        t.Settle();
        t.Shot("music_favourites");
        // Back to the first tab, whose cards the popups stop taps next.
        t.Tap("Tab0", t.Find("GameUIMusicTab"));
        t.Settle();
    });
    add("popups", [](GameTour& t) {
        auto cards = VisibleCards(t.world());
        if (!cards.empty()) t.Tap(cards[0]->ListenButton->gameObject());
        t.WaitFor([&] { return Has<SongPlayerPanel>(t.world()); }, 2, "the listening panel");
        t.runner().StepSeconds(3);
        t.Shot("popup_listening");
        t.Tap(play_popups::kCloseButton);
        // The shop opened next is closed through the same button name, so the listening panel has
        // to be gone before that name is looked up again.
        t.WaitFor([&] { return !PopupOpen(t.world()); }, 2, "the panel to close");
        t.Tap("DiamondCounter");
        t.Settle(0.7);
        t.Shot("popup_diamond_shop");
        t.Tap(play_popups::kCloseButton);
        t.WaitFor([&] { return !PopupOpen(t.world()); }, 2, "the shop to close");
    });
    add("hall", [](GameTour& t) {
        t.Tap("Tab2", t.Find("GameUIBottomTab"));
        t.Settle();
        t.Shot("hall");
    });
    add("store", [](GameTour& t) {
        t.Tap("Tab3", t.Find("GameUIBottomTab"));
        t.Settle();
        t.Shot("store_items");
        t.Tap("Tab1", t.Find("GameUIStoreTab"));
        t.Settle();
        t.Shot("store_services");
        t.Tap("MusicCounter");
        t.Settle(0.7);
        t.Shot("popup_music_shop");
        t.Tap(play_popups::kCloseButton);
        t.WaitFor([&] { return !PopupOpen(t.world()); }, 2, "the shop to close");
    });
    // The video below is home's free diamond's, opened by its button.
    SetVideoOpener([](GameTour& t) { t.Tap("GameUIFreeDiamond"); });
    add("rewarded_video", [](GameTour& t) {
        // A rewarded video, mid-countdown and at its end card, then closed.
        t.Tap("Tab0", t.Find("GameUIBottomTab"));
        t.Settle();
        InhouseSDK* ads = InhouseSDK::Instance();
        // `ads` is tested before the wait because the lambda dereferences it. Without an ad layer,
        // or with no video after 10 seconds, the stop ends with no picture and the tour goes on.
        if (!ads || !t.WaitFor([ads] { return ads->IsThereAnyVideoAd(); }, 10, "a video to be ready")) return;
        if (VideoOpener())
            VideoOpener()(t);
        else
            ads->ShowVideoAdFlow(nullptr);
        if (!t.WaitFor([] { return RewardedVideoOverlay::IsShowing(); }, 3, "the video")) return;
        t.runner().StepSeconds(5);
        t.Shot("rewarded_video");
        // An overlay that has already gone also ends the wait, and testing for it first keeps
        // Completed from being called on null.
        t.WaitFor([] { return !RewardedVideoOverlay::Current() || RewardedVideoOverlay::Current()->Completed(); }, 60,
                  "the video's end");
        t.runner().StepSeconds(0.6);
        t.Shot("rewarded_video_end");
        if (RewardedVideoOverlay* video = RewardedVideoOverlay::Current()) t.Tap(video->CloseButton->gameObject());
        t.WaitFor([] { return !RewardedVideoOverlay::IsShowing(); }, 3, "the video to close");
        t.Settle();
    });
    add("run_play", [](GameTour& t) {
        // A song from the music list, played until a miss after 40 tiles.
        t.Tap("Tab1", t.Find("GameUIBottomTab"));
        t.Settle();
        // The player is set up before the song is tapped, so it is already there when the board
        // loads.
        t.PlayRuns(40);
        auto cards = VisibleCards(t.world());
        if (!cards.empty()) t.Tap(cards[0]->PlayButton->gameObject());
        t.WaitForScene(kScenePlayMode, 3);
        t.Settle(8);
        t.Shot("run_play");
        // The result with its marks lit, before the level-up dialog covers it.
        t.WaitFor([&] { return t.world().FindObjectOfType<OverPanel>() != nullptr; }, 60, "the result panel");
        t.runner().StepSeconds(1.2);
        t.Shot("over_play");
        t.WaitFor([&] { return t.world().Find(play_popups::kLevelUpObject) != nullptr; }, 60, "the level-up dialog");
        t.runner().StepSeconds(0.6);
        t.Shot("level_up_dialog");
        // The player stays until the menu is back, since this stop taps neither the result nor the
        // dialog; removed earlier, the game could stay on them.
        t.WaitForMenu(30);
        t.StopPlaying();
        t.Shot("menu_after_run");
    });
    add("store_pack", [](GameTour& t) {
        // The level-up paid diamonds: the store, back on the tab it was
        // left on, trades two of them for the first pack.
        t.Tap("Tab3", t.Find("GameUIBottomTab"));
        t.Settle();
        t.Tap("Tab0", t.Find("GameUIStoreTab"));
        t.Settle(0.3);
        t.Tap("BuyMusicPack1");
        t.runner().StepSeconds(0.5);
        t.Shot("store_pack_bought");
    });
    add("hall_open", [](GameTour& t) {
        t.Tap("Tab2", t.Find("GameUIBottomTab"));
        t.Settle();
        t.Shot("hall_open");
    });
    add("run_challenge", [](GameTour& t) {
        t.PlayRuns(60);
        t.Tap("BeginnerAction");
        t.WaitForScene(kSceneChallengeMode, 3);
        t.Settle(10);
        t.Shot("run_challenge");
        // ResultSettled looks only at the event system and says nothing about which screen is up,
        // so the panel has to exist as well.
        t.WaitFor([&] { return t.world().FindObjectOfType<ChallengeOverPanel>() && ResultSettled(); }, 90,
                  "the challenge result");
        t.runner().StepSeconds(0.5);
        t.Shot("over_challenge");
        t.WaitForMenu(90);
        t.StopPlaying();
    });
    add("battle", [](GameTour& t) {
        // The battle's card is below the challenges: the wheel brings it up.
        if (GameObject* hall = t.Find("HallPanel")) t.runner().Wheel(t.runner().ScreenPointOf(hall), -6);
        t.runner().StepSeconds(0.6);
        t.Shot("hall_battle");
        t.PlayRuns(40);
        t.Tap("OLButton");
        // The room is looked up again at each step, as it may not exist yet just after the tap.
        t.WaitFor([&] {
            auto* room = t.world().FindObjectOfType<GameUIOLRoom>();
            return room && !room->Searching();
        }, 6, "the battle room to fill");
        t.runner().StepSeconds(1.2);
        t.Shot("battle_room");
        // No tap starts the battle: the room is expected to load the scene by itself once it has
        // filled.
        t.WaitForScene(kSceneBattleMode, 10);
        t.Settle(8);
        t.Shot("run_battle");
        t.WaitFor([&] {
            World& w = t.world();
            return (w.FindObjectOfType<BattleWinOverPanel>() || w.FindObjectOfType<BattleLoseOverPanel>()) &&
                   ResultSettled();
        }, 120, "the battle result");
        // Neither panel holds the taps while it comes in: the lose panel
        // fades in over 0.9 s, the win panel slides its rows in one by one.
        t.runner().StepSeconds(t.world().FindObjectOfType<BattleWinOverPanel>() ? 3.2 : 0.95);
        t.Shot("over_battle");
        t.WaitForMenu(120);
        t.StopPlaying();
    });
    add("lucky_spin", [](GameTour& t) {
        // Home from level 2 with a video ready offers the wheel by itself;
        // else its door on home opens it. A diamond's spin: the wheel at
        // rest, racing, and the win flying to the hub.
        t.Tap("Tab0", t.Find("GameUIBottomTab"));
        t.Settle();
        // Looks the wheel up on each call instead of keeping a pointer, because it may be absent
        // now and appear only after the tap below.
        auto wheel = [&t] { return t.world().FindObjectOfType<GameUILuckySpin>(); };
        if (!wheel()) t.Tap("LuckySpinButton");
        // The lines after this use wheel() without a null test, so the stop has to end here when
        // the wheel did not open.
        if (!t.WaitFor([&] { return wheel() != nullptr; }, 2, "the lucky spin")) return;
        t.runner().StepSeconds(1);
        t.Shot("lucky_spin");
        t.Tap(wheel()->SpinByDiamondButton->gameObject());
        t.runner().StepSeconds(4);
        t.Shot("lucky_spin_spinning");
        t.WaitFor([&] { return !wheel()->IsRotating(); }, 12, "the wheel to stop");
        // Built from the effect's own times, so the picture still falls 0.3 seconds after the
        // flight if those change.
        t.runner().StepSeconds(GameUILuckySpinEffectLayer::kWaitTime + GameUILuckySpinEffectLayer::kFlyTime + 0.3);
        t.Shot("lucky_spin_win");
        t.WaitFor([&] { return wheel()->ActionArea->ActiveSelf(); }, 5, "the award");
        // The search is limited to the wheel's object, so a button of the same name elsewhere is
        // not tapped.
        t.Tap(play_popups::kCloseButton, wheel()->gameObject());
        t.WaitFor([&] { return !PopupOpen(t.world()); }, 2, "the wheel to close");
        t.Settle();
    });
    add("revive", [](GameTour& t) {
        // From level 2 a miss after the first mark is offered a revive.
        t.Tap("Tab0", t.Find("GameUIBottomTab"));
        t.Settle();
        // acceptRevive keeps its default of false, so the offer is not taken up and the run can
        // end and lead back to the menu.
        t.PlayRuns(60);
        t.Tap("BotLastPlayButton");
        t.WaitFor([&] { return t.world().Find(play_popups::kReviveObject) != nullptr; }, 120, "the revive dialog");
        t.runner().StepSeconds(0.6);
        t.Shot("revive_dialog");
        t.WaitForMenu(60);
        t.StopPlaying();
    });
    add("settings", [](GameTour& t) {
        // The music switched off for the picture, so it shows both looks.
        t.Tap("Tab4", t.Find("GameUIBottomTab"));
        t.Settle();
        t.Tap("BackgroundButton");
        t.runner().StepSeconds(0.3);
        t.Shot("settings");
        // The second tap undoes the first, so the later stops run with the music setting the tour
        // started with.
        t.Tap("BackgroundButton");
        GameObject* panel = t.Find("SettingPanel");
        if (panel) t.runner().Wheel(t.runner().ScreenPointOf(panel), -10);
        t.runner().StepSeconds(0.6);
        t.Shot("settings_bottom");
        // Scrolls back by the same 10 notches, so the buttons at the top are in reach for the
        // language part.
        if (panel) t.runner().Wheel(t.runner().ScreenPointOf(panel), 10);
        t.runner().StepSeconds(0.6);
        // The other language chosen and applied, then the tour's own again
        // for the stops after this one.
        const bool english = t.options_.language != "vi";
        // Picks a language but does not apply it; the caller taps DoneButton, which leaves room
        // for a picture of the panel with the choice made.
        auto choose = [&t](const char* choice) {
            t.Tap("LanguageButton");
            t.WaitFor([&] { return t.Find("LanguagePanel") != nullptr; }, 2, "the language panel");
            t.runner().StepSeconds(0.6);
            t.Tap(choice);
            t.runner().StepSeconds(0.2);
        };
        // For a tour in "en" this picks VietNamChoice and the picture is settings_vi, then
        // EnglishChoice restores the start. For "vi" the two swap and the picture is settings_en.
        choose(english ? "VietNamChoice" : "EnglishChoice");
        t.Shot("language_panel");
        t.Tap("DoneButton");
        t.WaitFor([&] { return !PopupOpen(t.world()); }, 2, "the language panel to close");
        t.runner().StepSeconds(0.3);
        t.Shot(english ? "settings_vi" : "settings_en");
        choose(english ? "EnglishChoice" : "VietNamChoice");
        t.Tap("DoneButton");
        t.WaitFor([&] { return !PopupOpen(t.world()); }, 2, "the language panel to close");
    });
    // Home has to be open first, because on another tab Back only returns to home
    // (GameUI::OnBack). The first press brings up the quit dialog, the second is there to take it
    // away again.
    add("quit", [](GameTour& t) {
        t.Tap("Tab0", t.Find("GameUIBottomTab"));
        t.Settle();
        t.runner().PressBack();
        t.runner().StepSeconds(0.4);
        t.Shot("quit_dialog");
        t.runner().PressBack();
        t.runner().StepSeconds(0.3);
    });
    return stops;
}

std::vector<std::string> GameTour::Run() {
    std::filesystem::create_directories(options_.dir);
    World& w = world();
    // The scenes have to be registered before the first stop, which loads the intro by name.
    RegisterGameScenes(w);
    RegisterUIScenes(w);
    RegisterPlayScenes(w);
    std::vector<Entry> stops = BuiltIn();
    for (const Entry& e : Extra()) {
        // An empty or unknown `after` puts the stop at the end. Two stops added after "hall" end
        // up in reverse: A gives hall, A; then B gives hall, B, A. An added stop can follow
        // another added one only if that one was added earlier.
        auto at = std::find_if(stops.begin(), stops.end(), [&](const Entry& x) { return x.name == e.after; });
        stops.insert(at == stops.end() ? stops.end() : at + 1, e);
    }
    for (Entry& e : stops) {
        log::Info("[Tour] {}", e.name);
        e.stop(*this);
    }
    return written_;
}

}  // namespace kf
