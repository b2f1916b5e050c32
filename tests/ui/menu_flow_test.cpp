// The game from launch as a player goes through it, by taps on the screen:
// the loading scene, the menu and each tab, a song from the music list
// played through its first pass, back on the music tab, a challenge from the
// hall, then a battle.
#include <gtest/gtest.h>

#include "gameplay/autoplayer.h"
#include "gameplay/playfield_challenge_mode.h"
#include "progress/lc_data_manager.h"
#include "ui/game_ui_hall.h"
#include "ui/game_ui_music_item.h"
#include "ui/game_ui_ol_room.h"
#include "ui/menu_fixture.h"

using namespace kf;
using test::MenuFixture;

namespace {

// Diamonds the board's gift tiles pay while a run is played: gifts come
// at random, and the rest of the record's changes are what the flow checks.
struct GiftDiamonds : UserDataDelegate {
    int total = 0;
    void OnUserDataChanged(UserDataEvent e, const UserDataValue& value) override {
        Playfield* board = Playfield::Instance();
        if (e != UserDataEvent::UserDiamondChanged || !board) return;
        if (board->CurrentState == GameState::Playing || board->CurrentState == GameState::Resting)
            total += std::get<int>(value);
    }
};

struct Flow : MenuFixture {
    Autoplayer* fingers = nullptr;
    GiftDiamonds gifts;

    ~Flow() override {
        if (UserDataManager* users = UserDataManager::Instance()) users->RemoveDelegate(&gifts);
    }

    // The player's fingers on every board from now on.
    void Play(int missAfter) {
        GameObject* o = run.world().Create("Fingers");
        run.world().DontDestroyOnLoad(o);
        fingers = o->AddComponent<Autoplayer>();
        fingers->missAfter = missAfter;
        fingers->leavesResultPanel = true;  // a player going back to the menu after each run
    }
    void StopPlaying() {
        if (fingers) run.world().Destroy(fingers->gameObject());
        fingers = nullptr;
    }
    // Steps until `done`, at most `seconds` of game time.
    template <typename F>
    bool Until(F done, double seconds) {
        double end = run.engine().time().time() + seconds;
        while (!done() && run.engine().time().time() < end) run.Step();
        return done();
    }
    // Back in the menu, its first frame run.
    bool InMenu() {
        if (run.world().ActiveScene() != kSceneMenu || !GameUI::Instance()) return false;
        run.Step();
        return true;
    }
};

}  // namespace

TEST_F(Flow, FromLaunchThroughEveryTabASongsFirstPassAChallengeAndABattle) {
    run.LoadScene(kSceneIntro);
    ASSERT_TRUE(Until([&] { return InMenu() && !NFader::Instance()->IsFading(); }, 5));
    UserDataManager::Instance()->AddDelegate(&gifts);
    EXPECT_TRUE(Menu().PanelOf(GameUI::kHome)->ActiveSelf()) << "a launch opens home";

    for (int tab : {GameUI::kMusic, GameUI::kHall, GameUI::kStore, GameUI::kSettings, GameUI::kHome}) {
        TapTab(tab);
        int shown = tab;
        EXPECT_TRUE(Menu().PanelOf(shown)->ActiveSelf()) << "tab " << tab;
    }

    // Ode to Joy from the level songs, played through its first pass; the
    // fingers stop there, the run ends on the next tile, the level-up
    // dialog pays out and the menu comes back on the music tab.
    TapTab(GameUI::kMusic);
    GameUIMusicItem* ode = nullptr;
    for (GameUIMusicItem* card : run.world().FindObjectsOfType<GameUIMusicItem>())
        if (card->TargetSong && card->TargetSong->SongName == "Ode to Joy") ode = card;
    ASSERT_NE(ode, nullptr) << "a level-1 song, in sight on the first screen";
    Play(-1);
    run.Tap(ode->PlayButton->gameObject());
    ASSERT_TRUE(Until([&] { return run.world().ActiveScene() == kScenePlayMode && Playfield::Instance(); }, 3));
    EXPECT_EQ(Playfield::SONGID, "200");
    ASSERT_TRUE(Until([&] { return Playfield::Instance() && Playfield::Instance()->PassedSong >= 1; }, 120));
    EXPECT_GT(fingers->SoundTilesPlayed(), 50);
    fingers->missAfter = fingers->SoundTilesPlayed();
    ASSERT_TRUE(Until([&] { return InMenu(); }, 60));
    EXPECT_EQ(GameUI::LastSessionIndex, GameUI::kMusic);
    EXPECT_TRUE(Menu().PanelOf(GameUI::kMusic)->ActiveSelf()) << "the music tab reopens after the run";
    EXPECT_EQ(User().Level, 2);
    EXPECT_EQ(User().Diamond - gifts.total, 4) << "the level-up dialog's doubled reward";
    EXPECT_EQ(User().LastSongID, "200");
    StopPlaying();
    run.StepSeconds(1);

    // The beginner challenge from the hall, now that level 2 opens it.
    TapTab(GameUI::kHall);
    GameUIHall& hall = *Menu().HallPanel;
    ASSERT_TRUE(hall.BeginnerAction->gameObject()->ActiveInHierarchy());
    Play(25);
    run.Tap(hall.BeginnerAction->gameObject());
    ASSERT_TRUE(Until([&] { return run.world().ActiveScene() == kSceneChallengeMode && Playfield::Instance(); }, 3));
    EXPECT_EQ(Playfield::GAMEMODE, GameMode::BeginnerMode);
    EXPECT_EQ(LCDataManager::Instance()->SongTable()->FindByID(Playfield::SONGID)->SongName, "Beginner Challenge");
    ASSERT_TRUE(Until([&] { return InMenu(); }, 90));
    EXPECT_GT(User().BestBeginnerChallenge, 1.0);
    EXPECT_TRUE(Menu().PanelOf(GameUI::kHall)->ActiveSelf());
    StopPlaying();
    run.StepSeconds(1);

    // A battle: the hall scrolled to its card, the room fills and takes the
    // fee, the board runs against three opponents until the player misses.
    run.Wheel(run.ScreenPointOf(Menu().HallPanel->gameObject()), -20);
    run.StepSeconds(0.5);
    Play(25);
    run.Tap(Menu().HallPanel->OLButton->gameObject());
    run.Step(2);
    ASSERT_NE(run.world().FindObjectOfType<GameUIOLRoom>(), nullptr);
    ASSERT_TRUE(Until([&] { return run.world().ActiveScene() == kSceneBattleMode; }, 12));
    EXPECT_EQ(User().Diamond - gifts.total, 2) << "the room's fee";
    EXPECT_EQ(Playfield::GAMEMODE, GameMode::BattleMode);
    ASSERT_TRUE(Until([&] { return InMenu(); }, 150));
    StopPlaying();

    for (const char* event : {"play_song", "top_tab_click_level", "play_beginner_challenge"})
        EXPECT_TRUE(Recorded(event)) << event;
    EXPECT_EQ(run.log().Count(LogLevel::Error), 0u);
}
