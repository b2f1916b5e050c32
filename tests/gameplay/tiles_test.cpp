#include <gtest/gtest.h>

#include <numeric>

#include "board_fixture.h"
#include "constants/constant.h"
#include "progress/user_data_manager.h"

using namespace kf;
using namespace kf::board_test;

namespace {

// A short tile, a long tile of three beats whose sub-notes start at delays
// 0, 1 and 2 (each twice, from two lines; one of them a rest), and a short
// tile.
const std::string kLongSheet =
    Sheet({{1, "C-4[K],D-4[JK],E-4[K]", "T,E-4[K],G-4[K],C-5[K],T", "T,C-3[K],E-3[K],T,T"}});

double FirstHeard(const std::vector<std::pair<std::string, double>>& heard, const std::string& note) {
    for (auto& [n, t] : heard)
        if (n == note) return t;
    return -1;
}

}  // namespace

TEST_F(BoardTest, PressZones) {
    Open(Sheet({{1, "C-4[K],D-4[JK],E-4[K],F-4[K]"}}));
    TapStart();
    auto shorts = TilesOf<PianoSoundTileShort>();
    auto* longTile = TilesOf<PianoSoundTileLong>().at(0);
    // A short tile takes a press anywhere in its touch area, which reaches
    // well beyond its body (both ends, 10 units inside).
    float half = shorts[0]->gameObject()->Size().y / 2;
    ASSERT_FLOAT_EQ(half, (board->PERIOD_LENGTH_EXTRAS + board->PERIOD_LENGTH) / 2);
    run->Tap(ScreenOf(shorts[0]->gameObject(), {0, half - 10}));
    EXPECT_TRUE(shorts[0]->IsActived);
    EXPECT_FLOAT_EQ(shorts[0]->gameObject()->Size().y, board->PERIOD_LENGTH) << "played: the touch area shrinks";

    // A three-period long tile, once it is well on screen: nothing above
    // 2.2 periods over its bottom (the board moves a few units between the
    // touch and its polling).
    run->StepSeconds(0.5);
    const float P = board->PERIOD_LENGTH;
    float limit = -longTile->TileLength() / 2 + Constant::PRESS_ON_DELTA_RATIO * P;
    run->Tap(ScreenOf(longTile->gameObject(), {0, limit + 12}));
    EXPECT_FALSE(longTile->IsActived);
    EXPECT_EQ(board->CurrentState, GameState::Playing) << "an ignored press is no failure";
    EXPECT_EQ(board->scores, std::vector<int>{1});
    run->TouchDown(3, ScreenOf(longTile->gameObject(), {0, limit - 12}));
    run->Step();
    EXPECT_TRUE(longTile->IsActived);
    EXPECT_TRUE(longTile->IsPressing);
    EXPECT_EQ(longTile->touchID, 3);
}

TEST_F(BoardTest, TheSecondVoiceOfADoubleWaitsForTheLongerVoice) {
    struct Case {
        int first;         // which tile of the row is tapped first
        int framesLater;   // when the other one is tapped
        float speed;       // the board's multiplier
        double expected;   // seconds from the first voice to the second
    };
    // One beat lasts 0.5 s; both voices last half a beat.
    const Case cases[] = {
        {0, 1, 1, 0.25}, {1, 1, 1, 0.25}, {0, 48, 1, 0.4}, {1, 1, 2, 0.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.first << ", after " << c.framesLater << " frames, speed "
                                        << c.speed);
        Open(Sheet({{1, "C-4[L],E-4[L],G-4[K],A-4[K]"}}));
        TapStart();
        board->SetupSpeedScale(c.speed);
        auto doubles = TilesOf<PianoSoundTileDouble>();
        ASSERT_EQ(doubles.size(), 2u);
        run->audio().Clear();
        PressAtLine(doubles[c.first], 1);
        for (int i = 1; i < c.framesLater; ++i) run->Step();
        PressAtLine(doubles[1 - c.first], 2);
        run->StepSeconds(0.6);
        auto heard = Heard();
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0].first, "C-4");
        EXPECT_EQ(heard[1].first, "E-4");
        EXPECT_NEAR(heard[1].second - heard[0].second, c.expected, 1.0 / 120 + 1e-6);
        EXPECT_EQ(board->scores, (std::vector<int>{1, 1}));
        // Only the second tap finishes the row's period.
        ASSERT_EQ(board->finished.size(), 1u);
        EXPECT_FLOAT_EQ(board->finished[0].first, 2);
    }
}

TEST_F(BoardTest, ALongTileHeldToTheTopScoresPressStarsAndLength) {
    Open(kLongSheet);
    TapStart();
    auto* longTile = TilesOf<PianoSoundTileLong>().at(0);
    ASSERT_EQ(longTile->SongScore->SubScores.size(), 6u);
    run->audio().Clear();
    Ref<PianoSoundTileLong> alive(longTile);
    PlayFor(2.5);  // the last tile is played, the long one is still on the board
    ASSERT_NE(board->CurrentState, GameState::Over);
    ASSERT_TRUE(alive);
    // Delay 0 makes no star, equal delays make one: stars at 1 and 2.
    ASSERT_EQ(longTile->Stars.size(), 2u);
    for (auto* star : longTile->Stars) EXPECT_TRUE(star->Bumped);
    EXPECT_EQ(longTile->CurrentDelays, (std::vector<float>{0, 1, 2}));
    EXPECT_FALSE(longTile->IsPressing);
    // 1 (short) + 1 + 2 + 3 (long) + 1 (short).
    EXPECT_EQ(board->UserScore, 8);
    EXPECT_EQ(std::accumulate(board->scores.begin() + 1, board->scores.end() - 1, 0), 6);
    // Sub-notes sound at their delays after the press, to the sample.
    auto heard = Heard();
    double press = FirstHeard(heard, "D-4");
    ASSERT_GE(press, 0);
    const double sample = 1.0 / AudioDevice::kStreamRate;
    EXPECT_NEAR(FirstHeard(heard, "C-3") - press, 0, 1e-9);
    EXPECT_NEAR(FirstHeard(heard, "G-4") - press, 0.5, sample);
    EXPECT_NEAR(FirstHeard(heard, "C-5") - press, 1.0, sample);
}

TEST_F(BoardTest, ReleasingALongTileEarlyKeepsTheRunGoing) {
    Open(kLongSheet);
    TapStart();
    auto* first = TilesOf<PianoSoundTileShort>().at(0);
    auto* longTile = TilesOf<PianoSoundTileLong>().at(0);
    Vec2 at = PressAtLine(first, 1);
    run->TouchUp(1, at);
    at = PressAtLine(longTile, 2);
    ASSERT_TRUE(longTile->IsPressing);
    EXPECT_TRUE(longTile->TheBreaker->gameObject()->ActiveSelf());
    float fill = longTile->TheBreaker->gameObject()->Size().y;
    run->StepSeconds(0.7);  // the fill passes the first star (one period up)
    EXPECT_GT(longTile->TheBreaker->gameObject()->Size().y, fill + 0.6f * board->PERIOD_LENGTH);
    run->TouchUp(2, at);
    run->Step();
    EXPECT_FALSE(longTile->IsPressing);
    EXPECT_EQ(board->CurrentState, GameState::Playing);
    EXPECT_EQ(board->scores, (std::vector<int>{1, 1, 1})) << "short, press, one star; no completion";
    ASSERT_EQ(board->finished.size(), 2u);
    EXPECT_FLOAT_EQ(board->finished[1].first, 2 + 3);
    EXPECT_FALSE(longTile->TheBreaker->gameObject()->ActiveSelf());
}

TEST_F(BoardTest, TheEndOfARunStopsAHeldLongTile) {
    Open(kLongSheet);
    TapStart();
    auto* longTile = TilesOf<PianoSoundTileLong>().at(0);
    Vec2 at = PressAtLine(TilesOf<PianoSoundTileShort>().at(0), 1);
    run->TouchUp(1, at);
    PressAtLine(longTile, 2);
    ASSERT_TRUE(longTile->IsPressing);
    board->GameOver();
    EXPECT_FALSE(longTile->IsPressing);
    EXPECT_FALSE(longTile->UserInteractive);
    EXPECT_FALSE(run->engine().tweens().IsTweening(longTile)) << "pending sub-notes stopped";
}

TEST_F(BoardTest, TheStartTileObeysTheInputSwitch) {
    Open(Sheet({{1, "C-4[K],D-4[K]"}}));
    GInputManager::DisableInput();
    TapStart();
    EXPECT_EQ(board->CurrentState, GameState::Waiting);
    EXPECT_FALSE(StartTile()->IsActived);
    GInputManager::EnableInput();
    TapStart();
    EXPECT_EQ(board->CurrentState, GameState::Playing);
    EXPECT_TRUE(StartTile()->IsActived);
}

TEST_F(BoardTest, GiftTilesShowTheirRewardAndAreCollectedOnce) {
    Open(Sheet({{1, "C-4[K],D-4[K]"}}));
    struct Case {
        GiftType type;
        const char* picture;
        const char* decoration;
    };
    const Case cases[] = {{GiftType::RANDOM, "RandomSprite", "CoreImgRandom"},
                          {GiftType::MUSIC_SMALL, "MusicSmallSprite", "CoreImgMuz"},
                          {GiftType::MUSIC_BIG, "MusicSmallSprite", "CoreImgMuz"},
                          {GiftType::DIAMOND, "DiamondSprite", "CoreImgDiamond"}};
    for (const Case& c : cases) {
        PianoGiftTile* gift = board->GenerateGiftTile(c.type, 3, 0, 9, board->PERIOD_LENGTH);
        EXPECT_EQ(gift->CoreItem->PictureName(), c.picture);
        run->Step();  // the two other decorations go at the end of the frame
        for (const char* d : {"CoreImgMuz", "CoreImgDiamond", "CoreImgRandom"})
            EXPECT_EQ(gift->gameObject()->FindChild(d) != nullptr, std::string(d) == c.decoration) << d;
    }

    UserDataManager* users = UserDataManager::Instance();
    int music = users->CurrentUser.Music;
    // Column 0: the start tile is never there.
    PianoGiftTile* gift = board->GenerateGiftTile(GiftType::MUSIC_BIG, 7, 0, 1, board->PERIOD_LENGTH);
    Vec2 at = ScreenOf(gift->gameObject());
    run->Tap(at);
    EXPECT_FALSE(gift->gameObject()->ActiveSelf());
    EXPECT_EQ(users->CurrentUser.Music, music + 7);
    run->Tap(at);
    EXPECT_EQ(users->CurrentUser.Music, music + 7);
}
