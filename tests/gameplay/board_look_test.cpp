#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "board_fixture.h"
#include "engine/sdl/offscreen.h"

using namespace kf;
using namespace kf::board_test;

namespace {

// Pictures go to KEYFALL_BOARD_SHOTS when it names a folder, for a look.
void Keep(const OffscreenCanvas& canvas, const char* name) {
    if (const char* dir = std::getenv("KEYFALL_BOARD_SHOTS")) canvas.SavePng(std::filesystem::path(dir) / name);
}

float Luma(Rgba8 c) { return (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) / 255.f; }

}  // namespace

// The board is drawn light, tiles dark, the held long tile's fill blue, the
// wrong tap's tile red, and the start tile carries its text.
TEST_F(BoardTest, TheBoardDrawsLightWithDarkTiles) {
    Open(Sheet({{1, "C-4[K],D-4[JK],E-4[K],F-4[K],G-4[K],A-4[K],B-4[K],C-5[K]", "T,T,G-4[K],C-5[K],E-4[K]"}}));
    OffscreenCanvas canvas(540, 960, &run->engine().resources());
    ASSERT_TRUE(canvas.Ok());
    // Screen pixels of the 1080 x 1920 screen to canvas pixels (top left).
    auto at = [&](Vec2 screen) { return canvas.At(int(screen.x / 2), int(960 - screen.y / 2)); };

    canvas.Render(run->world());
    Keep(canvas, "board_start.png");
    EXPECT_EQ(StartTile()->Text->text, "Start");
    auto shorts = TilesOf<PianoSoundTileShort>();
    EXPECT_LT(Luma(at(ScreenOf(shorts[0]->CoreImage->gameObject()))), 0.2f) << "a dark tile";
    int empty = 0;
    while (empty == ColumnOf(shorts[0]) || empty == ColumnOf(StartTile())) ++empty;
    EXPECT_GT(Luma(at(ScreenOfBoardPoint({Playfield::XByStt(empty) + 40, BoardY(shorts[0])}))), 0.8f) << "a light board";

    TapStart();
    auto* longTile = TilesOf<PianoSoundTileLong>().at(0);
    Vec2 first = PressAtLine(shorts[0], 1);
    run->TouchUp(1, first);
    PressAtLine(longTile, 2);
    run->StepSeconds(0.8);
    ASSERT_TRUE(longTile->IsPressing);
    canvas.Render(run->world());
    Keep(canvas, "board_long_held.png");
    GameObject* breaker = longTile->TheBreaker->gameObject();
    Rgba8 fill = at(ScreenOf(breaker, {0, breaker->Size().y - 30}));
    EXPECT_GT(fill.b, fill.r + 40) << "a blue fill";

    // A wrong tap level with the next row, in a column whose touch areas
    // (they reach into the rows around) do not cover that height.
    std::vector<PianoTile*> ahead;
    for (auto* t : TilesOf<PianoSoundTileShort>())
        if (!t->IsActived) ahead.push_back(t);
    PianoTile* next = ahead.at(0);
    ASSERT_LT(BoardY(next), 400) << "on screen";
    std::set<int> taken{ColumnOf(next), ColumnOf(ahead.at(1)), ColumnOf(longTile)};
    int column = 0;
    while (taken.count(column)) ++column;
    Vec2 tap = ScreenOfBoardPoint({Playfield::XByStt(column), BoardY(next)});
    run->Tap(tap);
    ASSERT_EQ(board->CurrentState, GameState::Over);
    run->StepSeconds(0.9);  // the blinking is over
    canvas.Render(run->world());
    Keep(canvas, "board_fail.png");
    Rgba8 red = at(ScreenOf(TilesOf<PianoRedTile>().at(0)->gameObject()));
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.g, 120);
}
