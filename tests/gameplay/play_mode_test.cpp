#include <gtest/gtest.h>

#include <cmath>

#include "board_fixture.h"
#include "gameplay/autoplayer.h"
#include "gameplay/playfield_play_mode.h"
#include "gameplay/song_test_flags.h"
#include "progress/user_data_manager.h"

using namespace kf;
using namespace kf::board_test;

namespace {

const std::string kEight = Sheet({{1, "C-4[K],D-4[K],E-4[K],F-4[K],G-4[K],A-4[K],B-4[K],C-5[K]"},
                                  {1, "C-5[K],B-4[K],A-4[K],G-4[K],F-4[K],E-4[K],D-4[K],C-4[K]"}});

// The real play mode on the fixture's scene.
class PlayModeTest : public BoardTest {
protected:
    Playfield_PlayMode* mode = nullptr;
    void OpenPlayMode(const std::string& sheet) {
        std::ofstream(assets.Root() / "Sheets/fixture.json") << sheet;
        HeadlessRunner::Options o;
        o.assetRoots = {assets.Root(), KF_SOURCE_ASSETS};
        run.reset();
        run = std::make_unique<HeadlessRunner>(o);
        RegisterGameScenes(run->world());
        run->world().RegisterScene(kScenePlayMode, [this](World& w) {
            scene = BuildPlayScene<Playfield_PlayMode>(w, kScenePlayMode);
            mode = static_cast<Playfield_PlayMode*>(scene.board);
        });
        ASSERT_TRUE(run->LoadScene(kScenePlayMode));
        run->Step();
        board = nullptr;  // the fixture's recording board is not used here
    }
    void StartRun() {
        auto* start = mode->CurrentPianoTiles.empty() ? nullptr : mode->CurrentPianoTiles.front();
        ASSERT_NE(dynamic_cast<PianoStartTile*>(start), nullptr);
        run->Tap(run->ScreenPointOf(start->gameObject()));
        ASSERT_EQ(mode->CurrentState, GameState::Playing);
    }
};

}  // namespace

TEST_F(PlayModeTest, ExperienceGrowsWithTheTapRate) {
    OpenPlayMode(kEight);
    mode->TPS = 0;
    mode->UserGetScore(1);
    EXPECT_EQ(mode->UserScore, 1);
    EXPECT_FLOAT_EQ(mode->UserExp, 0) << "a board not yet moving earns no experience";
    mode->TPS = 2.8f;
    mode->UserGetScore(1);
    EXPECT_FLOAT_EQ(mode->UserExp, 0.5f);
    EXPECT_EQ(mode->UserScore, 2);
}

TEST_F(PlayModeTest, ReviveRulesAndTheTilesLeftShown) {
    OpenPlayMode(kEight);
    StartRun();
    run->StepSeconds(0.3);
    struct Case {
        int level, paragraph, revived;
        bool can;
    };
    for (const Case& c : {Case{2, 1, 0, true}, Case{1, 1, 0, false}, Case{2, 0, 0, false}, Case{2, 1, 1, false}}) {
        mode->UserLevel = c.level;
        mode->ParagraphStt = c.paragraph;
        mode->rebornCount = c.revived;
        EXPECT_EQ(mode->CanReborn(), c.can) << c.level << " " << c.paragraph << " " << c.revived;
    }

    mode->ParagraphStt = 1;
    mode->SongParagraphPeriods = {80, 160};
    for (int round = 0; round < 20; ++round) {
        mode->LastFinishedPeriod = 77;  // 3 left: a few, 5..9
        int few = mode->ComputeReviveFigures().retain;
        EXPECT_GE(few, 5);
        EXPECT_LE(few, 9);
        mode->LastFinishedPeriod = 5;  // 75 left: 20..59
        int many = mode->ComputeReviveFigures().retain;
        EXPECT_GE(many, 20);
        EXPECT_LE(many, 59);
    }
    mode->LastFinishedPeriod = 50;
    EXPECT_EQ(mode->ComputeReviveFigures().retain, 30);
    EXPECT_EQ(mode->ComputeReviveFigures().index, 0);
    mode->SongParagraphPeriods.clear();
    EXPECT_EQ(mode->ComputeReviveFigures().retain, 0) << "a figure that cannot be computed shows 0";
}

TEST_F(PlayModeTest, ARevivePutsTheNextTileBelowTheLineAndRestartsAtHalfSpeed) {
    OpenPlayMode(kEight);
    StartRun();
    run->StepSeconds(0.6);
    mode->ParagraphStt = 5;  // deep into the run: the target stays high after the revive
    mode->GameOver();
    ASSERT_EQ(mode->CurrentState, GameState::Over);
    mode->WaitToReborn();
    ASSERT_EQ(mode->CurrentState, GameState::WaitingToReborn);
    EXPECT_FLOAT_EQ(mode->ScrollDownSpeedScale, 1);

    PianoSoundTile* next = nullptr;
    for (PianoTile* t : mode->CurrentPianoTiles)
        if (auto* s = dynamic_cast<PianoSoundTile*>(t); s && !s->IsActived && t->gameObject()->ActiveInHierarchy()) {
            next = s;
            break;
        }
    ASSERT_NE(next, nullptr);
    float bottom = mode->BoardY(next->gameObject()) - next->TileLength() / 2;
    EXPECT_NEAR(bottom, mode->TileCheckerY - mode->PERIOD_LENGTH / 2, 0.01f) << "half a period below the hit line";
    Vec3 before = mode->NodeContainer->LocalPosition();
    run->Step(30);
    EXPECT_EQ(mode->NodeContainer->LocalPosition(), before) << "the board waits for the player";

    mode->RebornIfIsWaiting();
    EXPECT_EQ(mode->CurrentState, GameState::Playing);
    EXPECT_FLOAT_EQ(mode->ScrollDownSpeedScale, 0.5f);
    EXPECT_FLOAT_EQ(mode->ScrollDownTargetSpeedScale, Playfield::CalculateSpeedScaleDueToParagraphStt(5));
    EXPECT_EQ(mode->rebornCount, 1);
    run->StepSeconds(1);
    // 20 % of the remaining gap per second, frame by frame: e^-0.2 of it left.
    float target = mode->ScrollDownTargetSpeedScale;
    EXPECT_NEAR(mode->ScrollDownSpeedScale, target - (target - 0.5f) * std::exp(-0.2f), 0.003f);
}

TEST_F(PlayModeTest, AfterTheFirstPassComeGiftsThenEndlessPasses) {
    OpenPlayMode(kEight);
    auto* player = run->world().Create("Autoplayer")->AddComponent<Autoplayer>();
    bool sawGifts = false;
    for (int n = 0; n < 120 * 120 && !(mode->PassedSong >= 1 && mode->CurrentState == GameState::Playing); ++n) {
        run->Step();
        ASSERT_NE(mode->CurrentState, GameState::Over) << "no miss";
        if (mode->CurrentState == GameState::Resting) {
            if (!sawGifts) {
                // The rest after the gifts covers the board until the next
                // pass: six periods, not six units.
                PianoRestTile* rest = nullptr;
                for (PianoTile* t : mode->CurrentPianoTiles)
                    if (auto* r = dynamic_cast<PianoRestTile*>(t)) rest = r;
                ASSERT_NE(rest, nullptr);
                EXPECT_FLOAT_EQ(rest->TileLength(), Constant::RESTING_PERIOD * mode->PERIOD_LENGTH);
            }
            for (PianoTile* t : mode->CurrentPianoTiles) sawGifts |= dynamic_cast<PianoGiftTile*>(t) != nullptr;
        }
    }
    EXPECT_EQ(mode->PassedSong, 1);
    EXPECT_TRUE(sawGifts) << "bonus time brings gift rows";
    EXPECT_EQ(mode->CurrentState, GameState::Playing) << "then the next pass";
    EXPECT_GT(player->GiftsCollected(), 0);
    EXPECT_GE(mode->ScrollDownTargetSpeedScale, 1.f);
}

// A first paragraph short enough to finish before its marker passes the
// line lights nothing yet, not the song's last mark.
TEST_F(PlayModeTest, FinishingAParagraphBeforeTheFirstMarkerLightsNoMark) {
    OpenPlayMode(Sheet({{1, "C-4[K],D-4[K]"}, {1, "E-4[K],F-4[K],G-4[K],A-4[K]"}, {1, "C-5[K],B-4[K]"}}));
    ASSERT_NE(mode->Effects(), nullptr);
    ProcessBar* bar = mode->Effects()->TheProcessBar;
    ASSERT_NE(bar, nullptr);
    StartRun();
    ASSERT_EQ(mode->ParagraphStt, 0);
    mode->UserFinishPeriod(mode->SongStartPeriod + 2, true);
    run->StepSeconds(0.5);
    for (ProcessBarStar* mark : bar->Marks())
        EXPECT_FLOAT_EQ(mark->InImage->gameObject()->LocalScale().x, 0) << "mark " << mark->IndexTag;
}

// On its own (no dialogs' layer to draw a revive or a level-up dialog) a run
// that could be revived goes on to its end, and the end records the run's
// experience before going back to the menu.
// The result panel is what records a run; a board without the ui's
// templates still ends its run and goes back to the menu.
TEST_F(PlayModeTest, WithoutTheDialogsAndPanelsARevivableRunEndsAndGoesBackToTheMenu) {
    OpenPlayMode(Sheet({{1, "C-4[K],D-4[K],E-4[K],F-4[K],G-4[K],A-4[K],B-4[K],C-5[K]"},
                        {1, "C-5[K],B-4[K],A-4[K],G-4[K],F-4[K],E-4[K],D-4[K],C-4[K]"}}));
    UserDataManager* users = UserDataManager::Instance();
    users->CurrentUser.Level = 1;
    users->CurrentUser.Exp = 0;
    mode->UserLevel = 2;  // as if read from a level-2 record
    auto* player = run->world().Create("Autoplayer")->AddComponent<Autoplayer>();
    player->missAfter = 14;
    Ref<Playfield_PlayMode> live(mode);
    for (int n = 0; n < 120 * 30 && live; ++n) run->Step();
    ASSERT_FALSE(live) << "the run left the board";
    EXPECT_EQ(run->world().ActiveScene(), kSceneMenu);
    EXPECT_TRUE(run->log().Has(LogLevel::Warning, "PLAY_MODE: No revive dialog to offer, the run ends"));
    EXPECT_TRUE(run->log().Has(LogLevel::Warning, "[Playfield] No result panel \"Panels/OverPanel\" to show"));
    EXPECT_EQ(users->CurrentUser.Level, 1);
    EXPECT_TRUE(users->CurrentUser.SongRecords.empty());
}

// A run started from the song test tool goes back to the tool's list.
TEST_F(PlayModeTest, OnceTheSongTestToolHasBeenShownARunGoesBackToIt) {
    OpenPlayMode(kEight);
    run->world().RegisterScene(kSceneSongTest, [](World& w) { w.Create("TPlaylistMenu"); });
    TPlaylistMenuFlags::SHOWED = true;
    auto* player = run->world().Create("Autoplayer")->AddComponent<Autoplayer>();
    player->missAfter = 5;
    Ref<Playfield_PlayMode> live(mode);
    for (int n = 0; n < 120 * 30 && live; ++n) run->Step();
    TPlaylistMenuFlags::SHOWED = false;
    ASSERT_FALSE(live);
    EXPECT_EQ(run->world().ActiveScene(), kSceneSongTest);
    EXPECT_FALSE(run->log().Contains("No result panel")) << "no result panel was asked for";
}
