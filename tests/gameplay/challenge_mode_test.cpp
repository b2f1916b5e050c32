// The challenge board: one velocity for the whole run, a multiplier growing
// by the level's constant per second, passes without a break, the speed in
// the top label, and the speed at the failure recorded as the level's best.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <set>

#include "mode_fixture.h"
#include "progress/lc_data_manager.h"

using namespace kf;
using namespace kf::board_test;

namespace {

class ChallengeTest : public ModeTest<RecordingChallenge> {
protected:
    void Open(const std::string& sheet) { OpenMode(kSceneChallengeMode, sheet); }
};

// Two paragraphs of different base beats at 120 bpm: the second would scroll
// twice as fast if the velocity followed the paragraph.
const std::string kTwoPaces = Sheet({{1, "C-4[K],D-4[K],E-4[K],F-4[K],G-4[K],A-4[K],B-4[K],C-5[K]"},
                                     {0.5f, "C-5[L],B-4[L],A-4[L],G-4[L],F-4[L],E-4[L],D-4[L],C-4[L]"}});

}  // namespace

TEST_F(ChallengeTest, TheMultiplierGrowsLinearlyAtTheFirstParagraphsVelocityAcrossPasses) {
    struct Level {
        GameMode mode;
        float alpha;
    };
    for (Level level : {Level{GameMode::BeginnerMode, 0.01f}, Level{GameMode::SkilledMode, 0.012f},
                        Level{GameMode::MasterMode, 0.014f}}) {
        SCOPED_TRACE(static_cast<int>(level.mode));
        Playfield::GAMEMODE = level.mode;
        Open(kTwoPaces);
        ASSERT_EQ(mode->CurrentState, GameState::Waiting);
        EXPECT_EQ(mode->Effects()->TopLabel->text, "0.000");
        AddAutoplayer();
        while (mode->CurrentState == GameState::Waiting) run->Step();
        const double started = Now();
        const float velocity = mode->PERIOD_LENGTH / mode->CurrentSong->BeatBaseTime / 1.f;
        bool labelFollows = true, velocityKept = true;
        while (mode->PassedSong < 2 && Now() - started < 60) {
            run->Step();
            ASSERT_EQ(mode->CurrentState, GameState::Playing) << "no miss, no rest between passes";
            velocityKept &= mode->ScrollDownVelocity == velocity;
            labelFollows &= mode->Effects()->TopLabel->text == fmt::format("{:.3f}", mode->TPS);
        }
        EXPECT_EQ(mode->PassedSong, 2);
        EXPECT_GE(mode->ParagraphStt, 4) << "both paragraphs of both passes went by";
        EXPECT_TRUE(velocityKept) << "the first paragraph's velocity throughout";
        EXPECT_TRUE(labelFollows) << "the top label shows the speed of every frame";
        // One frame of growth may lie between the start tap and the first move.
        double t = Now() - started;
        EXPECT_NEAR(mode->ScrollDownSpeedScale, 1 + level.alpha * t, level.alpha / 60);
    }
}

// Failing at once on the start row gives the start speed, 1 / (seconds per
// beat x base beats); the best keeps it rounded to three decimals, and only a
// strictly higher rounded speed is a new best.
TEST_F(ChallengeTest, FailingOnTheStartRowRecordsTheStartSpeed) {
    // 120 bpm, half a beat a period: 4 tiles per second.
    const std::string sheet = Sheet({{0.5f, "C-4[K],D-4[K],E-4[K],F-4[K]"}});
    struct Case {
        double bestBefore;
        bool newBest;
        double bestAfter;
    };
    for (Case c : {Case{0, true, 4.0}, Case{4.0, false, 4.0}, Case{3.999, true, 4.0}, Case{4.001, false, 4.001}}) {
        SCOPED_TRACE(c.bestBefore);
        Playfield::GAMEMODE = GameMode::SkilledMode;
        Open(sheet);
        Users().CurrentUser.BestSkilledChallenge = c.bestBefore;
        TapModeStart();
        ASSERT_EQ(mode->CurrentState, GameState::Playing);
        // A tap at the start row's height in a column that neither it nor
        // the first row above it (whose touch area reaches down) uses.
        std::set<int> used;
        for (PianoTile* t : mode->CurrentPianoTiles)
            if (t->gameObject()->LocalPosition().y <= mode->CurrentPianoTiles[1]->gameObject()->LocalPosition().y)
                used.insert(Playfield::SttByX(t->gameObject()->LocalPosition().x));
        int column = 0;
        while (used.count(column)) ++column;
        ASSERT_LT(column, 4);
        Vec2 at = run->engine().camera().WorldToScreen(
            mode->gameObject()->LocalToWorld({Playfield::XByStt(column), mode->TileCheckerY}));
        run->Tap(at);
        ASSERT_EQ(mode->CurrentState, GameState::Over);
        const float frozen = mode->ScrollDownSpeedScale;
        run->StepSeconds(Constant::OVER_PANEL_DELAY + 0.05);
        EXPECT_TRUE(mode->panels.empty()) << "the panel follows 0.1 s after the end flow";
        run->StepSeconds(0.1);
        ASSERT_EQ(mode->panels.size(), 1u);
        EXPECT_EQ(mode->ScrollDownSpeedScale, frozen) << "the multiplier froze with the board";
        const auto& panel = mode->panels.front();
        EXPECT_EQ(panel.mode, GameMode::SkilledMode);
        EXPECT_EQ(panel.songID, "1");
        EXPECT_NEAR(panel.tps, 4.0, 1e-3);
        EXPECT_EQ(panel.newBest, c.newBest);
        EXPECT_EQ(Users().CurrentUser.BestSkilledChallenge, c.bestAfter);
        EXPECT_FALSE(mode->NodeContainer->ActiveSelf()) << "the tiles are hidden behind the panel";
    }
}

// A mode that is no challenge level: the multiplier stays, nothing is
// recorded, and the panel still comes.
TEST_F(ChallengeTest, AModeThatIsNoLevelRecordsNothing) {
    Playfield::GAMEMODE = GameMode::PlayMode;
    Open(kTwoPaces);
    AddAutoplayer()->missAfter = 3;
    while (mode->CurrentState != GameState::Over && Now() < 20) run->Step();
    ASSERT_EQ(mode->CurrentState, GameState::Over);
    EXPECT_FLOAT_EQ(mode->ScrollDownSpeedScale, 1);
    run->StepSeconds(2.5);
    ASSERT_EQ(mode->panels.size(), 1u);
    EXPECT_FALSE(mode->panels.front().newBest);
    EXPECT_TRUE(run->log().Has(LogLevel::Warning, "Wrong logic, return"));
    EXPECT_EQ(Users().CurrentUser.BestBeginnerChallenge, 0);
}

TEST_F(ChallengeTest, AnUnsetModeBecomesTheBeginnerLevel) {
    Playfield::GAMEMODE = GameMode::Unknown;
    Open(kTwoPaces);
    EXPECT_EQ(Playfield::GAMEMODE, GameMode::BeginnerMode);
    EXPECT_EQ(mode->CurrentState, GameState::Waiting);
}

// The next run of a level plays the level's own song while the best is below
// 1.0, and a song of the level's pool from 1.0 on.
TEST(ChallengeNextSong, TheLevelsOwnSongUntilABestOfOne) {
    HeadlessRunner run;
    LCDataManager* data = LCDataManager::Instance();
    run.Step();  // the manager splits its lists when it starts
    struct Level {
        GameMode mode;
        const char* own;
        const std::vector<std::string>* pool;
        double IUser::*best;
    };
    const Level levels[] = {
        {GameMode::BeginnerMode, "Beginner Challenge", &data->BeginnerSongs, &IUser::BestBeginnerChallenge},
        {GameMode::SkilledMode, "Skilled Challenge", &data->SkilledSongs, &IUser::BestSkilledChallenge},
        {GameMode::MasterMode, "Master Challenge", &data->MasteredSongs, &IUser::BestMasterChallenge},
    };
    UserDataManager& users = *UserDataManager::Instance();
    for (const Level& level : levels) {
        SCOPED_TRACE(level.own);
        users.CurrentUser.*level.best = 0.999;
        for (int i = 0; i < 10; ++i) {
            auto row = Playfield_ChallengeMode::NextChallengeSong(level.mode);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->SongName, level.own);
        }
        users.CurrentUser.*level.best = 1.0;
        std::set<std::string> drawn;
        for (int i = 0; i < 60; ++i) {
            auto row = Playfield_ChallengeMode::NextChallengeSong(level.mode);
            ASSERT_NE(row, nullptr);
            EXPECT_NE(std::find(level.pool->begin(), level.pool->end(), row->SongName), level.pool->end())
                << row->SongName;
            drawn.insert(row->SongName);
        }
        EXPECT_GE(drawn.size(), std::min<size_t>(3, level.pool->size())) << "drawn from the pool, not one song";
    }
    EXPECT_EQ(Playfield_ChallengeMode::NextChallengeSong(GameMode::BattleMode), nullptr);
    EXPECT_TRUE(run.log().Has(LogLevel::Warning, "Wrong logic, return"));
}
