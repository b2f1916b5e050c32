// The end-of-run panels on the real catalogue, each put up on a play
// scene's panel layer as its board puts it up: the play-mode result with its
// marks, suggestions, experience and ways on; the challenge result; a battle
// won and lost.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dressing/celebration.h"
#include "engine/headless.h"
#include "engine/scroll_view.h"
#include "engine/text.h"
#include "flow/nfader.h"
#include "flow/scenes.h"
#include "flow/ui_native_popup.h"
#include "gameplay/play_scenes.h"
#include "gameplay/playfield_battle_mode.h"
#include "gameplay/playfield_challenge_mode.h"
#include "gameplay/result_panels.h"
#include "i18n/n_multi_language.h"
#include "progress/gmath.h"
#include "progress/lc_data_manager.h"
#include "progress/user_data_manager.h"
#include "services/analytics_sink.h"
#include "support/audio_fixture.h"
#include "ui/battle_over_panels.h"
#include "ui/challenge_over_panel.h"
#include "ui/game_ui_intro.h"
#include "ui/over_panel.h"

using namespace kf;

namespace {

// One frame in seconds, the unit of the timing tolerances below: an event may be seen up to a
// frame late because state is read only between steps.
constexpr double kFrame = 1.0 / 120;

// One runner serves a whole test, and a test may open several panels on it, so the log, the
// analytics file and the user's record carry over from one panel to the next.
struct ResultPanels : ::testing::Test {
    test::AssetFolder assets;
    std::unique_ptr<HeadlessRunner> run;

    // The clips are put in place before the runner is built with that folder and the source assets
    // as its roots; the scenes are registered before any test loads one.
    void SetUp() override {
        for (const char* s : {"FailPage", "Life", "PassOneCrown", "PassPageOne", "Pass1_short", "Diamond", "Money"})
            assets.Clip(std::string("Audio/Sounds/") + s);
        HeadlessRunner::Options o;
        o.assetRoots = {assets.Root(), KF_SOURCE_ASSETS};
        run = std::make_unique<HeadlessRunner>(o);
        RegisterGameScenes(run->world());
        RegisterUIScenes(run->world());
        RegisterPlayScenes(run->world());
    }
    // The runner goes first, so nothing in the world's teardown can write to these statics after
    // they are cleared for the next test.
    void TearDown() override {
        run.reset();
        Playfield::SONGID.clear();
        Playfield::GAMEMODE = GameMode::Unknown;
        Playfield_BattleMode::OLUsers.clear();
    }

    UserDataManager& Users() { return *UserDataManager::Instance(); }
    double Now() const { return run->engine().time().time(); }
    bool InputOn() const { return run->engine().events().Enabled(); }

    // A fresh play scene (its board waiting on Canon) with the panel up.
    template <typename T>
    T* Open(const char* templateName, GameMode mode = GameMode::PlayMode, const char* sceneName = kScenePlayMode) {
        // Some cases end in mid-fade; without this the old fade could still be running when the
        // next case asks Fading().
        run->engine().tweens().Kill(NFader::Instance());  // an earlier case's fade
        // Set before the load so the board starts on this song. Tests that expect "227" after a
        // refused tap rely on this value being left alone.
        Playfield::SONGID = "227";
        Playfield::GAMEMODE = mode;
        // EXPECT and not ASSERT, as a gtest ASSERT cannot be used in a function that returns a
        // value; callers assert on the returned pointer, which is null if there is no board.
        EXPECT_TRUE(run->LoadScene(sceneName));
        run->Step();
        Playfield* board = Playfield::Instance();
        EXPECT_NE(board, nullptr);
        T* panel = board ? ShowResultPanelOf<T>(*board, templateName) : nullptr;
        EXPECT_NE(panel, nullptr);
        return panel;
    }

    // Counts over all panels of the test since the last audio().Clear(), so a per-case count needs
    // a clear first.
    int Heard(const std::string& clip) const {
        int n = 0;
        for (auto& e : run->audio().OneShots()) n += e.clip == "Audio/Sounds/" + clip;
        return n;
    }
    // Reads the analytics file afresh and searches its raw lines, so it depends on the event being
    // written without spaces around the colon. A file that cannot be opened counts as 0; counts
    // add up over the test.
    int Recorded(const std::string& event) const {
        std::ifstream in(run->DataDir() / AnalyticsSink::kFileName);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) n += line.find("\"event\":\"" + event + "\"") != std::string::npos;
        return n;
    }
    // Reads the label beside the translated text component, that is, the words as displayed.
    std::string TextOf(NMultiLanguageUIText* t) const { return t->gameObject()->GetComponent<Label>()->text; }
    bool Fading() { return NFader::Instance()->IsFading(); }
};

// Lists are compared by name, in order, so a failure prints readable songs rather than row
// pointers.
std::vector<std::string> Names(const std::vector<SongTable::RowPtr>& rows) {
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(r->SongName);
    return out;
}

}  // namespace

// Stars for up to three paragraphs, crowns beyond: each mark lights after a
// 0.2 s rest, its core growing over 0.2 s with its burst and sound, once
// the panel's 0.4 s are over; the input comes back half a second after the
// last mark (at once without one).
TEST_F(ResultPanels, TheMarksLightOneAfterAnotherWhileTheInputIsHeld) {
    struct Case {
        int level;
        bool crowns;
        int lit;
    };
    // Level 3 lights 3 stars; level 5 is past the stars and lights 5 - 3 = 2 crowns; level 9 would
    // give 6 but there are only three marks, so 3.
    for (const Case& c : {Case{0, false, 0}, Case{3, false, 3}, Case{5, true, 2}, Case{9, true, 3}}) {
        SCOPED_TRACE(c.level);
        Users().CurrentUser.Level = 5;  // no level-up from this run's experience
        auto* panel = Open<OverPanel>(result_panels::kOverPanel);
        ASSERT_NE(panel, nullptr);
        // The cases share one runner; clearing here makes the sound counts below belong to this
        // case alone.
        run->audio().Clear();
        const double start = Now();
        panel->DoFlow("227", c.level, 40, 0);
        EXPECT_FALSE(InputOn());
        ASSERT_EQ(panel->Stars.size(), 3u);
        // The pictures are checked before any step, so stars or crowns must be chosen by DoFlow
        // itself, for unlit marks as well.
        for (MarkImage* mark : panel->Stars) {
            EXPECT_EQ(mark->PictureName(), c.crowns ? "CubDark" : "StarDark");
            EXPECT_EQ(mark->gameObject()->FindChild("Core")->GetComponent<MarkImage>()->PictureName(),
                      c.crowns ? "CubLight" : "StarLight");
        }

        // -1 means not seen yet. Only the first frame in which a condition holds is stored, so
        // later changes cannot overwrite a time.
        std::vector<double> burst(3, -1), full(3, -1);
        double inputBack = -1;
        // The longest case gives the input back at 0.4 + 3 * 0.4 + 0.5 = 2.1 s; the remaining time
        // would reveal a mark lighting that should stay dark.
        while (Now() - start < 3.5) {
            run->Step();
            for (int i = 0; i < 3; ++i) {
                GameObject* mark = panel->Stars[size_t(i)]->gameObject();
                if (burst[size_t(i)] < 0 && mark->FindChild("Bumper")->ActiveSelf()) burst[size_t(i)] = Now() - start;
                if (full[size_t(i)] < 0 && mark->FindChild("Core")->LocalScale().x >= 1) full[size_t(i)] = Now() - start;
            }
            if (inputBack < 0 && InputOn()) inputBack = Now() - start;
        }
        for (int i = 0; i < 3; ++i) {
            if (i < c.lit) {
                // For the third mark, i = 2: the burst is due at 0.4 + 0.2 + 0.8 = 1.4 s and the
                // full core at 1.6 s, each within a frame and a half.
                EXPECT_NEAR(burst[size_t(i)], 0.4 + 0.2 + 0.4 * i, 1.5 * kFrame) << "mark " << i;
                EXPECT_NEAR(full[size_t(i)], 0.4 + 0.4 + 0.4 * i, 1.5 * kFrame) << "mark " << i;
            } else {
                EXPECT_LT(burst[size_t(i)], 0) << "mark " << i << " stays dark";
                EXPECT_LT(full[size_t(i)], 0);
            }
        }
        // Two lit marks give 0.4 + 0.8 + 0.5 = 1.7 s; with none the half second is dropped too and
        // the input is back at 0.4 s.
        EXPECT_NEAR(inputBack, c.lit ? 0.4 + 0.4 * c.lit + 0.5 : 0.4, 1.5 * kFrame);
        EXPECT_EQ(Heard(c.crowns ? "PassOneCrown" : "PassPageOne"), c.lit);
        // This sound belongs to the panel, not the marks: one per run, even when no mark lights.
        EXPECT_EQ(Heard("FailPage"), 1);
        EXPECT_TRUE(panel->FlowDone());
    }
}

// The result and the experience go to the record; a run whose experience
// raises the level suggests the next level's songs and opens the level-up
// dialog, with the celebration, only once the marks have lit.
TEST_F(ResultPanels, ALevelUpRunListsTheNextLevelsSongsAndOpensTheDialogAfterTheMarks) {
    // From level 1 with no experience, the 10 passed to DoFlow is enough to reach level 2.
    Users().CurrentUser.Level = 1;
    Users().CurrentUser.Exp = 0;
    auto* panel = Open<OverPanel>(result_panels::kOverPanel);
    ASSERT_NE(panel, nullptr);
    const double start = Now();
    panel->DoFlow("227", 3, 120, 10);

    EXPECT_EQ(panel->SongName->text, "Canon");
    EXPECT_EQ(panel->Score->text, "120");
    // The best score is read from its label, which is given one frame to take the text.
    run->Step();
    EXPECT_EQ(TextOf(panel->BestScore), "Best: 120");
    ASSERT_EQ(Users().CurrentUser.SongRecords.size(), 1u);
    EXPECT_EQ(Users().CurrentUser.SongRecords[0], (IUser::SongRecord{"227", 3, 120}));
    // Level 2's songs are expected although the stored level is still 1 at this point: the list
    // looks ahead to the level the experience will give.
    EXPECT_EQ(Names(panel->SuggestedSongs()), Names(GMath::AllFreeSongOfLevel(2)));
    ASSERT_FALSE(panel->SuggestedSongs().empty());
    std::vector<GameUIMusicItem*> rows;
    panel->ScrollViewContainer->GetComponentsInChildren(rows);
    ASSERT_EQ(rows.size(), panel->SuggestedSongs().size());
    EXPECT_EQ(rows[0]->SongName->text, panel->SuggestedSongs()[0]->SongName);

    auto* popups = Playfield::Instance()->GameOverPopups;
    while (Now() - start < 2.1 - 2 * kFrame) run->Step();
    // Three marks end at 0.4 + 1.2 + 0.5 = 2.1 s, the moment the input returns; the loop stopped
    // two frames short of it.
    EXPECT_FALSE(popups->HasAnyPopup()) << "not while the marks light";
    EXPECT_EQ(Users().CurrentUser.Level, 1) << "the experience waits for the marks too";
    EXPECT_FALSE(panel->GoldenBuzzEffect->ActiveSelf());
    // Four frames from two frames before 2.1 s end two frames after it, so the dialog, the new
    // level and the celebration are all pinned to that moment.
    run->StepSeconds(4 * kFrame);
    EXPECT_TRUE(popups->HasAnyPopup());
    EXPECT_EQ(Users().CurrentUser.Level, 2);
    EXPECT_TRUE(panel->GoldenBuzzEffect->ActiveSelf());
    EXPECT_EQ(Heard("Pass1_short"), 1);

    // Without a level-up the player's own level's songs.
    Users().CurrentUser.Level = 2;
    // At level 2 the same 10 experience is not enough to rise, so it stays in the record as 10.
    Users().CurrentUser.Exp = 0;
    auto* again = Open<OverPanel>(result_panels::kOverPanel);
    ASSERT_NE(again, nullptr);
    // Fewer paragraphs and a lower score than the first run, so neither may replace the stored 3
    // and 120.
    again->DoFlow("227", 1, 10, 10);
    EXPECT_EQ(Names(again->SuggestedSongs()), Names(GMath::AllFreeSongOfLevel(2)));
    // One mark is over at 0.4 + 0.4 + 0.5 = 1.3 s, so a level-up dialog would be open by now.
    run->StepSeconds(2);
    EXPECT_FALSE(Playfield::Instance()->GameOverPopups->HasAnyPopup());
    EXPECT_EQ(Users().CurrentUser.Exp, 10);
    EXPECT_FALSE(again->GoldenBuzzEffect->ActiveSelf());
    EXPECT_EQ(Users().CurrentUser.SongRecords[0], (IUser::SongRecord{"227", 3, 120})) << "the best is kept";
    // A suggestion's play button starts a run of it.
    std::vector<GameUIMusicItem*> suggestions;
    again->ScrollViewContainer->GetComponentsInChildren(suggestions);
    ASSERT_FALSE(suggestions.empty());
    // The last card is below the fold until the list is scrolled to it.
    again->SuggestedScroll->SetVerticalNormalizedPosition(0);
    run->Step();
    run->Tap(suggestions.back()->PlayButton->gameObject());
    EXPECT_EQ(Playfield::SONGID, again->SuggestedSongs().back()->SongID);
    EXPECT_EQ(Users().CurrentUser.LastSongID, Playfield::SONGID);
    EXPECT_TRUE(Fading());
    EXPECT_EQ(Recorded("play_song"), 1);

    // A paid song suggests the paid songs after it.
    auto paid = GMath::AllUnlockedPaidSongs();
    // The song used is at index 1 and its four successors end at index 5, hence at least six rows.
    ASSERT_GE(paid.size(), 6u);
    auto* onPaid = Open<OverPanel>(result_panels::kOverPanel);
    onPaid->DoFlow(paid[1]->SongID, 1, 10, 0);
    EXPECT_EQ(Names(onPaid->SuggestedSongs()), Names({paid[2], paid[3], paid[4], paid[5]}));
}

TEST_F(ResultPanels, ASongMissingFromTheCatalogueGivesTheInputBackAndRecordsNothing) {
    auto* panel = Open<OverPanel>(result_panels::kOverPanel);
    ASSERT_NE(panel, nullptr);
    // A run with a score and experience worth storing, so the empty record below shows that the
    // lookup failed before anything was written. No step follows: the input must be back when
    // DoFlow returns.
    panel->DoFlow("no-such-song", 3, 50, 10);
    EXPECT_TRUE(InputOn());
    EXPECT_TRUE(panel->FlowDone());
    EXPECT_TRUE(Users().CurrentUser.SongRecords.empty());
    EXPECT_EQ(Users().CurrentUser.Exp, 0);
    run->Tap(panel->gameObject()->FindDescendant(result_panels::kHomeButton));
    run->StepSeconds(1);
    EXPECT_EQ(run->world().ActiveScene(), kSceneMenu) << "the buttons still lead away";
}

// Next plays the song after this one in its list (the level's free songs,
// or the paid songs for a paid one), the first after the last; a level
// without songs keeps the panel with a notice. Replay plays it again.
TEST_F(ResultPanels, NextAndReplayChooseTheRunAfterThisOne) {
    Users().CurrentUser.Level = 1;
    auto free = GMath::AllFreeSongOfLevel(1);
    auto paid = GMath::AllUnlockedPaidSongs();
    // With a single song, next and replay would give the same ID and the cases could not tell them
    // apart.
    ASSERT_GE(free.size(), 2u);
    ASSERT_GE(paid.size(), 2u);
    struct Case {
        std::string current, next;
    };
    // In order: last free song wraps to the first, first goes to second, "241" leads to the first
    // paid song, then the same step and wrap among the paid songs.
    for (const Case& c : {Case{free.back()->SongID, free.front()->SongID}, Case{free[0]->SongID, free[1]->SongID},
                          Case{"241", paid.front()->SongID}, Case{paid[0]->SongID, paid[1]->SongID},
                          Case{paid.back()->SongID, paid.front()->SongID}}) {
        SCOPED_TRACE(c.current);
        auto* panel = Open<OverPanel>(result_panels::kOverPanel);
        ASSERT_NE(panel, nullptr);
        // Set after Open, which resets it to "227". DoFlow is not called here, so next has to work
        // from this static alone.
        Playfield::SONGID = c.current;
        // Cleared so that PlayMode afterwards can only have come from the click.
        Playfield::GAMEMODE = GameMode::Unknown;
        panel->OnNextClick();
        // Without a guard this would move on once more, from free[0] past free[1], and record a
        // second event.
        panel->OnNextClick();  // a second tap while leaving changes nothing
        EXPECT_EQ(Playfield::SONGID, c.next);
        EXPECT_EQ(Playfield::GAMEMODE, GameMode::PlayMode);
        EXPECT_TRUE(Fading());
    }
    // Five cases with two taps each leave five events, so the second taps were not recorded
    // either.
    EXPECT_EQ(Recorded("play_song"), 5);

    // Level 11 has no songs of its own.
    Users().CurrentUser.Level = 11;
    ASSERT_TRUE(GMath::AllFreeSongOfLevel(11).empty());
    auto* stuck = Open<OverPanel>(result_panels::kOverPanel);
    ASSERT_NE(stuck, nullptr);
    stuck->OnNextClick();
    EXPECT_EQ(Playfield::SONGID, "227");
    EXPECT_FALSE(Fading());
    EXPECT_TRUE(run->log().Has(LogLevel::Warning, "[OverPanel] No song to play next"));
    run->Step();
    EXPECT_NE(run->world().FindObjectOfType<UINativePopupNotifier>(), nullptr) << "a notice says why";

    // The same panel is used after the refused next, which must not have locked it against further
    // taps.
    stuck->OnReplayClick();
    EXPECT_EQ(Playfield::SONGID, "227");
    EXPECT_TRUE(Fading());
    run->StepSeconds(1.2);
    EXPECT_EQ(run->world().ActiveScene(), kScenePlayMode);
    // One more than before: the replay is recorded as a run, while the refused next was not.
    EXPECT_EQ(Recorded("play_song"), 6);
    // Five accepted nexts, the refused one and the replay make 7; the refused tap sounds even
    // though it starts nothing.
    EXPECT_EQ(Heard("Life"), 7) << "every next and replay tap but the ignored ones";
}

TEST_F(ResultPanels, TheChallengeResultShowsTheSpeedAndTheNewBestOrTheBestSoFar) {
    // More decimals than are shown, so the rounding is tested: 12.3456 becomes "12.346".
    Users().CurrentUser.BestSkilledChallenge = 12.3456;
    struct Case {
        GameMode mode;
        bool newBest;
        const char* text;
        Color colour;
        bool celebrates;
    };
    // BattleMode has no best of its own here; it stands for a mode the panel does not expect,
    // which must log a warning and not celebrate. It comes last because the log is kept between
    // cases.
    for (const Case& c : {Case{GameMode::SkilledMode, true, "New best!", Color::Rgba8(255, 72, 72), true},
                          Case{GameMode::SkilledMode, false, "Your best: 12.346", Color::White(), false},
                          Case{GameMode::BattleMode, false, "", Color::White(), false}}) {
        SCOPED_TRACE(c.text);
        auto* panel = Open<ChallengeOverPanel>(result_panels::kChallengeOverPanel, c.mode, kSceneChallengeMode);
        ASSERT_NE(panel, nullptr);
        panel->Setup(c.mode, "242", 8.5, c.newBest);
        run->Step();
        // Expected for BattleMode as well, so the title does not simply follow the mode passed to
        // Setup.
        EXPECT_EQ(panel->GameModeValue->text, "Skilled Challenge");
        EXPECT_EQ(panel->TPSValue->text, "8.500");
        Label* best = panel->NewBest->gameObject()->GetComponent<Label>();
        EXPECT_EQ(best->color, c.colour);
        EXPECT_EQ(panel->GoldenBuzzEffect->ActiveSelf(), c.celebrates);
        if (c.mode == GameMode::BattleMode)
            EXPECT_TRUE(run->log().Has(LogLevel::Warning, "Wrong logic, return"));
        else
            EXPECT_EQ(best->text, c.text);
    }
}

// Below a best of 1.0 the next run is the level's own song; from 1.0 on a
// song of its pool.
TEST_F(ResultPanels, TheNextChallengeSongDependsOnTheBest) {
    LCDataManager* data = LCDataManager::Instance();
    auto pool = Split(data->MBeginnerSongs, '|');
    ASSERT_FALSE(pool.empty());
    // The two values sit on either side of the limit, and 1.0 itself already counts as the pool's
    // side.
    for (double best : {0.999, 1.0}) {
        SCOPED_TRACE(best);
        Users().CurrentUser.BestBeginnerChallenge = best;
        auto* panel = Open<ChallengeOverPanel>(result_panels::kChallengeOverPanel, GameMode::BeginnerMode,
                                               kSceneChallengeMode);
        ASSERT_NE(panel, nullptr);
        // The speed of 2 is above the limit in both cases, yet 0.999 must still give the level's
        // own song: the stored best decides, not this result.
        panel->Setup(GameMode::BeginnerMode, "241", 2, false);
        panel->OnNextClick();
        auto row = data->SongTable()->FindByID(Playfield::SONGID);
        // The pool song is drawn, so the test asks only that its name is in the pool, not which
        // one it is.
        ASSERT_NE(row, nullptr);
        if (best < 1)
            EXPECT_EQ(row->SongName, "Beginner Challenge");
        else
            EXPECT_NE(std::find(pool.begin(), pool.end(), row->SongName), pool.end()) << row->SongName;
        EXPECT_EQ(Playfield::GAMEMODE, GameMode::BeginnerMode);
        EXPECT_TRUE(Fading());
    }
    EXPECT_EQ(Recorded("play_beginner_challenge"), 2);

    // A drawn song the catalogue lacks keeps the panel, with a notice.
    std::vector<std::string> kept = data->BeginnerSongs;
    // A pool of one makes the draw certain. This relies on the best still being 1.0 from the
    // loop's last pass; below that the pool would not be used.
    data->BeginnerSongs = {"No Such Song"};
    auto* missing = Open<ChallengeOverPanel>(result_panels::kChallengeOverPanel, GameMode::BeginnerMode,
                                             kSceneChallengeMode);
    missing->Setup(GameMode::BeginnerMode, "241", 2, false);
    missing->OnNextClick();
    // Put back right after the click, before the checks, so nothing further on draws from the
    // one-song pool.
    data->BeginnerSongs = kept;
    EXPECT_EQ(Playfield::SONGID, "227");
    EXPECT_FALSE(Fading());
    run->Step();
    EXPECT_NE(run->world().FindObjectOfType<UINativePopupNotifier>(), nullptr);
    EXPECT_EQ(Recorded("play_beginner_challenge"), 2);

    auto* master = Open<ChallengeOverPanel>(result_panels::kChallengeOverPanel, GameMode::MasterMode,
                                            kSceneChallengeMode);
    master->Setup(GameMode::MasterMode, "243", 2, false);
    master->OnReplayClick();
    // Setup was given "243", but replay keeps the song the board was started with, which Open set
    // to "227".
    EXPECT_EQ(Playfield::SONGID, "227") << "the same song again";
    run->StepSeconds(1.2);
    EXPECT_EQ(run->world().ActiveScene(), kSceneChallengeMode);
    EXPECT_EQ(Recorded("play_mastered_challenge"), 1);
}

// The rows slide in from both sides once the dimming is in; the prize is
// paid once, with the input held, and the menu follows a second later.
TEST_F(ResultPanels, ABattleWonPaysItsPrizeOnceThenGoesToTheMenu) {
    // Emptied so the participants come from the scene loaded next and not from an earlier battle.
    Playfield_BattleMode::OLUsers.clear();
    auto* panel = Open<BattleWinOverPanel>(result_panels::kBattleWinOverPanel, GameMode::BattleMode,
                                           kSceneBattleMode);
    ASSERT_NE(panel, nullptr);
    auto* board = dynamic_cast<Playfield_BattleMode*>(Playfield::Instance());
    ASSERT_NE(board, nullptr);
    const OLUserList& users = Playfield_BattleMode::OLUsers;
    ASSERT_EQ(users.size(), 4u);
    ASSERT_TRUE(users[0]->IsMe);
    // Given before SetupWithUsers, which fills the rows' texts; a distinct number shows that the
    // row reads its own user.
    users[2]->Score = 77;
    panel->SetupWithUsers(users);
    ASSERT_EQ(panel->Slots.size(), 4u);
    EXPECT_EQ(panel->Slots[0]->UserName->text, "You");
    EXPECT_EQ(panel->Slots[2]->UserName->text, users[2]->OLName);
    EXPECT_EQ(panel->Slots[2]->UserScore->text, "77");
    // Only the first row carries a prize; the others have no such label at all, so code reading it
    // must check for null.
    ASSERT_NE(panel->Slots[0]->BonusDiamondValue, nullptr);
    EXPECT_EQ(panel->Slots[0]->BonusDiamondValue->text, "x 8");
    EXPECT_EQ(panel->Slots[1]->BonusDiamondValue, nullptr);

    run->Step();
    ASSERT_GE(panel->Items.size(), 2u);
    EXPECT_LT(panel->Items[0]->LocalPosition().x, -700.f) << "the first row waits on the left";
    EXPECT_GT(panel->Items[1]->LocalPosition().x, 700.f) << "the second on the right";
    // Brackets the celebration: still off after 0.7 s, on by 1.7 s, when the rows have also
    // reached the centre.
    run->StepSeconds(0.7);
    EXPECT_FALSE(panel->GoldenBuzzEffect->ActiveSelf());
    run->StepSeconds(0.2 + 0.8);
    for (GameObject* item : panel->Items) EXPECT_NEAR(item->LocalPosition().x, 0, 0.01);
    EXPECT_NEAR(panel->gameObject()->GetComponent<Image>()->Alpha(), 0.75f, 1e-4);
    EXPECT_TRUE(panel->GoldenBuzzEffect->ActiveSelf());

    // Set just before the tap, so whatever the scene load did to the purse does not matter: 3 + 8
    // = 11.
    Users().CurrentUser.Diamond = 3;
    run->Tap(panel->gameObject()->FindDescendant(result_panels::kReceiveButton));
    EXPECT_EQ(Users().CurrentUser.Diamond, 11);
    EXPECT_FALSE(InputOn());
    // Called directly because the held input would stop a tap; this tests the panel's own guard
    // against paying twice.
    panel->OnReceiveClick();
    EXPECT_EQ(Users().CurrentUser.Diamond, 11) << "once";
    EXPECT_EQ(Heard("Diamond"), 1);
    // The two waits end at 0.95 and 1.05 s after the tap, on either side of the one-second pause
    // before the fade.
    run->StepSeconds(0.95);
    EXPECT_FALSE(Fading());
    run->StepSeconds(0.1);
    EXPECT_TRUE(Fading());
    run->StepSeconds(1);
    EXPECT_EQ(run->world().ActiveScene(), kSceneMenu);
    EXPECT_TRUE(InputOn()) << "the menu takes touches again";
    EXPECT_EQ(Users().CurrentUser.Diamond, 11);
}

TEST_F(ResultPanels, ABattleLostFadesItsCardInAndQuitsToTheMenu) {
    auto* panel = Open<BattleLoseOverPanel>(result_panels::kBattleLoseOverPanel, GameMode::BattleMode,
                                            kSceneBattleMode);
    ASSERT_NE(panel, nullptr);
    run->Step();
    GameObject* card = panel->gameObject()->FindChild("Image");
    GameObject* quit = panel->gameObject()->FindChild(result_panels::kQuitButton);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(quit, nullptr);
    EXPECT_LT(card->GetComponent<Image>()->Alpha(), 0.05f);
    // With the alpha set aside the card is plain white, so the fade works on alpha and leaves the
    // colour alone.
    EXPECT_EQ(card->GetComponent<Image>()->color.WithAlpha(1), Color::White());
    run->StepSeconds(BattleLoseOverPanel::kShowTime);
    EXPECT_NEAR(card->GetComponent<Image>()->Alpha(), 1, 1e-4);
    EXPECT_NEAR(quit->GetComponent<Image>()->Alpha(), 1, 1e-4);
    EXPECT_NEAR(panel->gameObject()->GetComponent<Image>()->Alpha(), 0.75f, 1e-4);
    // Read after the panel is up, so only what leaving the battle does is measured.
    int diamonds = Users().CurrentUser.Diamond;
    run->Tap(quit);
    run->StepSeconds(1.2);
    EXPECT_EQ(run->world().ActiveScene(), kSceneMenu);
    EXPECT_EQ(Users().CurrentUser.Diamond, diamonds) << "a lost battle gives nothing";
}
