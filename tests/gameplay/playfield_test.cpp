/*
 * Checks the playing board: its geometry, how a song's sheet becomes scheduled entries and tiles,
 * and how taps, misses and gifts change the run. Most tests open a short sheet through the shared
 * fixture, then either step and tap as a player would or call the scheduling methods directly and
 * compare the tile and queue lists. The song, mode and sheet override are static members of the
 * board class, so they have to be set before the scene opens and they outlive it. Rules that need
 * no scene, such as column lookup and gift odds, are called as plain static functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "board_fixture.h"
#include "flow/ui_native_popup.h"
#include "gameplay/playfield_play_mode.h"
#include "constants/constant.h"
#include "progress/user_data_manager.h"
#include "sound/song_player.h"

using namespace kf;
using namespace kf::board_test;

namespace {

// Six notes of 1, 1, 2, 0.5, 0.5 and 1 beats in one paragraph of one beat
// per period.
const std::string kSixNotes = Sheet({{1, "C-4[K],D-4[K],E-4[J],F-4[L],G-4[L],A-4[K]"}});

// Sixteen quarter notes.
const std::string kQuarters =
    Sheet({{1, "C-4[K],D-4[K],E-4[K],F-4[K],G-4[K],A-4[K],B-4[K],C-5[K],C-4[K],D-4[K],E-4[K],F-4[K],G-4[K],A-4[K],"
               "B-4[K],C-5[K]"}});

}  // namespace

// The board is 640 units wide around x = 0, with four columns of 160 whose centres are -240, -80,
// 80 and 240.
TEST(BoardRules, ColumnsAndParagraphMultipliers) {
    for (int stt = 0; stt < 4; ++stt) EXPECT_EQ(Playfield::XByStt(stt), -240 + 160 * stt);
    // A column owns its left edge: -161 is still column 0 and -160 is column 1. A point beyond the
    // board, such as -321, is clamped to the nearest column.
    const std::pair<float, int> columns[] = {{-321, 0}, {-240, 0}, {-161, 0}, {-160, 1}, {-1, 1},
                                             {0, 2},    {80, 2},   {159, 2},  {160, 3},  {319, 3}};
    for (auto [x, stt] : columns) EXPECT_EQ(Playfield::SttByX(x), stt) << "x = " << x;

    // The speed stays at 1 up to index 3 and then gains 0.15 for each further paragraph, so index
    // 10 gives 1 + 7 * 0.15 = 2.05. A negative index gives 0.
    const std::pair<int, float> multipliers[] = {{-1, 0},    {0, 1},    {1, 1},    {2, 1},
                                                 {3, 1},     {4, 1.15f}, {5, 1.3f}, {10, 2.05f}};
    for (auto [stt, scale] : multipliers)
        EXPECT_FLOAT_EQ(Playfield::CalculateSpeedScaleDueToParagraphStt(stt), scale) << "stt = " << stt;
}

TEST_F(BoardTest, GeometryFollowsTheScreen) {
    struct Screen {
        int w, h;
        float period;     // PERIOD_LENGTH
        float hitAbove;   // hit line above the board's bottom edge, units
    };
    // Both figures shrink with height / width and are capped at their full value. The period is
    // measured against 1080x1920: the tablet's 2048 / 1536 is 0.75 of that shape, so 240 becomes
    // 180. The hit line is measured against 1170x2532: the reference phone gets 400 * 1920 / 1080
    // * 1170 / 2532 = 328.59.
    const Screen screens[] = {
        {1080, 1920, 240, 328.59f},                     // the reference phone
        {1170, 2532, 240, 400},                         // taller: both scales clamp
        {1536, 2048, 180, 400 * 2048.f * 1170 / 2532 / 1536},  // tablet
        {1920, 1080, 240 * 1080.f * 1080 / 1920 / 1920, 400 * 1080.f * 1170 / 2532 / 1920},  // landscape
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        HeadlessRunner::Options o;
        o.width = s.w;
        o.height = s.h;
        Open(kQuarters, o);
        float height = board->gameObject()->Size().y;
        // The width is 640 units on each of these screens and the height follows the shape:
        // 1080x1920 gives 1137.78.
        EXPECT_NEAR(height, 640.f * float(s.h) / float(s.w), 1e-3);
        EXPECT_NEAR(board->PERIOD_LENGTH, s.period, 1e-3);
        EXPECT_NEAR(board->PERIOD_LENGTH_EXTRAS, s.period * 420 / 240, 1e-3);
        // TileCheckerY is measured from the board's centre, so half the height is added to compare
        // it with a distance from the bottom edge.
        EXPECT_NEAR(board->TileCheckerY + height / 2, s.hitAbove, 0.01);
        EXPECT_EQ(board->TileChecker->gameObject()->AnchoredPosition().y, board->TileCheckerY);
        EXPECT_FLOAT_EQ(board->NodeSoundCheckerPosition.y, -height / 2);
        // The Perfect zone is one period tall and the Great zone two, both on the hit line. These
        // heights match the limits the judgement test uses, half a period and one period to either
        // side.
        EXPECT_FLOAT_EQ(board->TileCheckerPerfect->Size().y, board->PERIOD_LENGTH);
        EXPECT_FLOAT_EQ(board->TileCheckerGreat->Size().y, 2 * board->PERIOD_LENGTH);
        EXPECT_FLOAT_EQ(board->TileCheckerGreat->Size().x, board->TileCheckerPerfect->Size().x);
        EXPECT_FALSE(board->TileCheckerPerfect->ActiveSelf());
        // The start tile sits on the hit line, one period tall.
        ASSERT_NE(StartTile(), nullptr);
        EXPECT_FLOAT_EQ(BoardY(StartTile()), board->TileCheckerY);
        EXPECT_FLOAT_EQ(StartTile()->TileLength(), board->PERIOD_LENGTH);
    }
}

TEST_F(BoardTest, SceneStartWaitsWithTheStartTileOnly) {
    Open(kQuarters);
    EXPECT_EQ(board->CurrentState, GameState::Waiting);
    EXPECT_EQ(board->waitCalls, 1);
    ASSERT_TRUE(board->CurrentSong);
    EXPECT_EQ(board->UserLevel, 1);
    EXPECT_EQ(Playfield::GameCamera, &run->engine().camera());
    // Start tile plus 16 short tiles plus the closing rest tile; the queue is
    // used up by the first 18 pushes.
    EXPECT_EQ(TilesOf<PianoSoundTileShort>().size(), 16u);
    EXPECT_EQ(TilesOf<PianoRestTile>().size(), 1u);
    EXPECT_TRUE(board->SchedulingNodes.empty());
    // The start tile goes to one of the two middle columns. The wrong-tap test relies on this when
    // it picks a column away from it.
    int column = ColumnOf(StartTile());
    EXPECT_TRUE(column == 1 || column == 2);
    for (PianoTile* t : board->CurrentPianoTiles)
        EXPECT_EQ(t->UserInteractive, t == StartTile()) << t->gameObject()->Name();

    // The board stays still until the start tile is tapped.
    float y = board->NodeContainer->LocalPosition().y;
    // Half a second would move a running board by 240 units, so an unchanged position shows that
    // it really waits.
    run->StepSeconds(0.5);
    EXPECT_EQ(board->NodeContainer->LocalPosition().y, y);
    TapStart();
    EXPECT_EQ(board->CurrentState, GameState::Playing);
    // 480 units per second over periods of 240 units is two periods per second, the rate
    // CalculateTPS reports below.
    EXPECT_FLOAT_EQ(board->ScrollDownVelocity, 240 / 0.5f / 1);
    EXPECT_FLOAT_EQ(board->ScrollDownSpeedScale, 1);
    EXPECT_FLOAT_EQ(board->CalculateTPS(), 2);
    for (PianoTile* t : board->CurrentPianoTiles)
        if (t != StartTile()) {
            EXPECT_TRUE(t->UserInteractive);
        }
    // A second start changes nothing.
    board->SetScrollDownVelocity(100);
    // If this call went through, it would put the velocity back to 480 and the 100 set just before
    // would be lost.
    board->StartGame();
    EXPECT_EQ(board->ScrollDownVelocity, 100);
    EXPECT_LT(board->NodeContainer->LocalPosition().y, y);
}

// Two ways of failing to start: without a mode the board stays in its Unknown state, and with an
// unknown song it leaves for the menu.
TEST_F(BoardTest, ASceneWithoutAModeOrASongDoesNotStart) {
    Playfield::GAMEMODE = GameMode::Unknown;
    Open(kQuarters);
    EXPECT_TRUE(run->log().Has(LogLevel::Warning,
                               "Wrong logic, Playfield.GAMEMODE must be set up before jumping to this scene"));
    EXPECT_EQ(board->CurrentState, GameState::Unknown);
    EXPECT_TRUE(board->CurrentPianoTiles.empty());
    EXPECT_FALSE(board->CurrentSong);

    // No such song: a notice, then back to the menu.
    Playfield::GAMEMODE = GameMode::PlayMode;
    Playfield::SONGID = "999";
    Open(kQuarters);
    EXPECT_FALSE(board->CurrentSong);
    auto* notice = run->world().FindObjectOfType<UINativePopupNotifier>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->NotifierText->text, "This song could not be found.");
    // The notice is read before this step, because by the end of it the menu scene has replaced
    // the board.
    run->StepSeconds(1.0);
    EXPECT_EQ(run->world().ActiveScene(), kSceneMenu);
}

TEST_F(BoardTest, TheDefaultSongIsFoundByNameAndASheetCanStandIn) {
    // With no song chosen, opening the scene fills in SONGID itself, which is why the static is
    // read back afterwards.
    Playfield::SONGID.clear();
    Open(kQuarters);
    EXPECT_EQ(Playfield::SONGID, "2");
    EXPECT_EQ(board->CurrentState, GameState::Waiting);
    EXPECT_TRUE(board->CurrentSong);

    // A sheet outside the catalogue is played in place of any row.
    Playfield::SONGID = "999";
    Playfield::SHEET_OVERRIDE = SongParser::ParseSong(TextAsset("outside", kSixNotes));
    // Stops here if the sheet did not parse; an empty override would make the next scene look for
    // song 999.
    ASSERT_TRUE(Playfield::SHEET_OVERRIDE);
    Open(kQuarters);
    // The override is static and would replace the song of later tests too. The checks that follow
    // also show that the board keeps its song after the reset.
    Playfield::SHEET_OVERRIDE.reset();
    EXPECT_EQ(board->CurrentState, GameState::Waiting);
    ASSERT_TRUE(board->CurrentSong);
    // Six nodes are those of the override; the fixture's own sheet, which is also on disk, has
    // sixteen.
    EXPECT_EQ(board->CurrentSong->Paragraphs[0].Nodes.size(), 6u);
    EXPECT_EQ(board->waitCalls, 1);
}

// Follows one song through three passes. The beats 1, 1, 2, 0.5, 0.5 and 1, counted from period 1,
// put entries at 1, 2, 3, 5, 5.5 and 6, and the pass ends at 7.
TEST_F(BoardTest, SchedulingAPassQueuesEntriesMarkersAndRest) {
    Open(kSixNotes);
    const float P = board->PERIOD_LENGTH;
    auto Y = [&](float p) { return board->PeriodYByPeriodStick(p); };
    // The rest tile at 7 is made with the schedule; generation then makes
    // short 1, short 2, a long of two at 3, one double row at 5, short at 6.
    struct Row {
        const char* kind;
        float y, length;
    };
    // A tile's y is its centre. A tile of n periods therefore sits (n - 1) / 2 periods above the
    // place of a one-period tile: the rest of six is at Y(7) + 2.5 P, the long tile of two at Y(3)
    // + P / 2. The halves at 5 and 5.5 share one row at Y(5).
    const Row expected[] = {{"PianoStartTile", Y(0), P},          {"PianoRestTile", Y(7) + 3 * P - P / 2, 6 * P},
                            {"PianoSoundTileShort", Y(1), P},     {"PianoSoundTileShort", Y(2), P},
                            {"PianoSoundTileLong", Y(3) + P / 2, 2 * P}, {"PianoSoundTileDouble", Y(5), P},
                            {"PianoSoundTileDouble", Y(5), P},    {"PianoSoundTileShort", Y(6), P}};
    ASSERT_EQ(board->CurrentPianoTiles.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        PianoTile* t = board->CurrentPianoTiles[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(t->gameObject()->Name(), expected[i].kind);
        EXPECT_FLOAT_EQ(t->gameObject()->LocalPosition().y, expected[i].y);
        EXPECT_FLOAT_EQ(t->TileLength(), expected[i].length);
    }
    EXPECT_TRUE(TilesOf<PianoSoundTileShort>().back()->LastTile);
    EXPECT_FALSE(TilesOf<PianoSoundTileDouble>().front()->LastTile);
    // One marker opens the paragraph and one closes the song. They are placed by period, apart
    // from the tiles.
    ASSERT_EQ(board->SongBreakers.size(), 2u);
    EXPECT_NE(dynamic_cast<BreakPara*>(board->SongBreakers[0]), nullptr);
    EXPECT_FLOAT_EQ(board->SongBreakers[0]->gameObject()->LocalPosition().y, Y(1));
    EXPECT_NE(dynamic_cast<BreakSong*>(board->SongBreakers[1]), nullptr);
    EXPECT_FLOAT_EQ(board->SongBreakers[1]->gameObject()->LocalPosition().y, Y(7));
    EXPECT_EQ(board->SongParagraphPeriods, std::vector<float>{7});
    EXPECT_EQ(board->SongStartPeriod, 1);
    EXPECT_EQ(board->SongEndPeriod, 7);
    // The song ends at 7 and the rest takes six periods, so the next pass may start at 13.
    EXPECT_EQ(board->CurrentSchedulingPeriod, 13);

    // The next pass, queued where the rest ends.
    board->ScheduleGScoreWithSong(*board->CurrentSong, board->CurrentSchedulingPeriod);
    std::vector<float> sticks;
    for (auto& n : board->SchedulingNodes) sticks.push_back(n.periodStick);
    // The same offsets as in the first pass, moved on by 12 periods.
    EXPECT_EQ(sticks, (std::vector<float>{13, 14, 15, 17, 17.5f, 18}));
    EXPECT_TRUE(board->SchedulingNodes.back().lastTile);
    EXPECT_EQ(std::count_if(board->SchedulingNodes.begin(), board->SchedulingNodes.end(),
                            [](auto& n) { return n.lastTile; }),
              1);
    // The list holds this pass alone: 13 + 6 = 19 replaces the earlier 7 and is not appended to
    // it.
    EXPECT_EQ(board->SongParagraphPeriods, std::vector<float>{19});
    EXPECT_EQ(board->CurrentSchedulingPeriod, 25);

    // Never behind what is scheduled already.
    size_t queued = board->SchedulingNodes.size();
    // 24 is one period before the scheduled end at 25, so the call must be refused without
    // touching the queue or the end.
    board->ScheduleGScoreWithSong(*board->CurrentSong, 24);
    EXPECT_TRUE(run->log().Has(LogLevel::Warning, "Something wrong, period invalid"));
    EXPECT_EQ(board->SchedulingNodes.size(), queued);
    EXPECT_EQ(board->CurrentSchedulingPeriod, 25);

    // Markers follow a paragraph's stated length, entries its scores.
    GSong odd = *board->CurrentSong;
    odd.Paragraphs[0].MLength = 10;
    board->ScheduleGScoreWithSong(odd, 25);
    // 25 + 10 = 35 comes from the stated length, while the last entry, five beats after the start,
    // still lies at 25 + 5 = 30.
    EXPECT_EQ(board->SongParagraphPeriods, std::vector<float>{35});
    EXPECT_EQ(board->SongEndPeriod, 35);
    EXPECT_EQ(board->SchedulingNodes.back().periodStick, 30);

    // However many periods that is: eighty taps end the song after the
    // eightieth, the bound of one tile's length notwithstanding.
    std::string eighty;
    for (int i = 0; i < 80; ++i) eighty += (i ? "," : "") + std::string(kNotes[i % 8]) + "[K]";
    Open(Sheet({{1, eighty}}));
    // Eighty notes of one beat, counted from period 1, end at 81.
    EXPECT_EQ(board->SongParagraphPeriods, std::vector<float>{81});
    EXPECT_EQ(board->SongEndPeriod, 81);
}

TEST_F(BoardTest, RowsNeverShareAColumnAndDoublesAlternate) {
    // Doubles, singles and long tiles mixed, over several seeds.
    const std::string sheet = Sheet({{1,
                                      "C-4[L],D-4[L],E-4[L],F-4[L],G-4[K],A-4[L],B-4[L],C-5[J],C-4[K],D-4[L],E-4[L],"
                                      "F-4[L],G-4[L],A-4[L],B-4[L],C-5[K],C-4[L],D-4[L],E-4[J],F-4[K],G-4[L],A-4[L]"}});
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        // The seed goes in before the scene opens, since the columns are drawn while the board
        // makes its tiles.
        Random::SetSeed(seed);
        Open(sheet);
        // Rows in creation order: the tiles' columns, doubles as a pair.
        std::vector<std::vector<int>> rows;
        for (size_t i = 0; i < board->CurrentPianoTiles.size(); ++i) {
            PianoTile* t = board->CurrentPianoTiles[i];
            // The rest tile is no row to play and would break the comparison between neighbouring
            // rows.
            if (dynamic_cast<PianoRestTile*>(t)) continue;
            if (auto* d = dynamic_cast<PianoSoundTileDouble*>(t)) {
                // The two tiles of a double must follow each other in the list, because the loop
                // takes the next one as the partner and skips it.
                ASSERT_EQ(d->PairTile, board->CurrentPianoTiles[i + 1]);
                EXPECT_EQ(d->gameObject()->LocalPosition().y, d->PairTile->gameObject()->LocalPosition().y);
                rows.push_back({ColumnOf(t), ColumnOf(d->PairTile)});
                ++i;
            } else {
                rows.push_back({ColumnOf(t)});
            }
        }
        ASSERT_EQ(rows.size(), 15u);  // start + 14 rows
        // Starts at 1 so that each row has one before it; row 0 is the start tile, whose column
        // counts as used too.
        for (size_t r = 1; r < rows.size(); ++r) {
            for (int c : rows[r])
                EXPECT_EQ(std::count(rows[r - 1].begin(), rows[r - 1].end(), c), 0) << "row " << r;
            if (rows[r].size() == 2) {
                // Columns 0 and 2 form one pair, 1 and 3 the other. A double takes the pair the
                // row before did not touch: after a tile in column 2 it goes to 1 and 3.
                bool evenBefore = std::count(rows[r - 1].begin(), rows[r - 1].end(), 0) ||
                                  std::count(rows[r - 1].begin(), rows[r - 1].end(), 2);
                EXPECT_EQ(rows[r], evenBefore ? (std::vector<int>{1, 3}) : (std::vector<int>{0, 2})) << "row " << r;
            }
        }
        // Rows 1 and 2 are back-to-back doubles.
        EXPECT_NE(rows[1], rows[2]);
    }
}

TEST_F(BoardTest, SubPeriodEntriesPairUpAndALastOneIsDropped) {
    // Half then long: one double row as tall as twice the longer voice; then
    // three halves: one double, and the third has no partner.
    Open(Sheet({{1, "C-4[L],D-4[J],E-4[L],F-4[L],G-4[L]"}}));
    auto doubles = TilesOf<PianoSoundTileDouble>();
    // Two rows of two tiles. The fifth note is left without a partner and gets no tile.
    ASSERT_EQ(doubles.size(), 4u);
    // The longer voice lasts two periods and the row is twice that, four periods. The rule is the
    // same for two halves: 2 * 0.5 gives the single period checked below.
    EXPECT_FLOAT_EQ(doubles[0]->TileLength(), 2 * 2 * board->PERIOD_LENGTH);
    EXPECT_FLOAT_EQ(doubles[0]->gameObject()->LocalPosition().y, board->PeriodYByPeriodStick(1));
    EXPECT_FLOAT_EQ(doubles[2]->TileLength(), board->PERIOD_LENGTH);
    // The first pair takes 0.5 + 2 beats from period 1, so the second begins at 3.5.
    EXPECT_FLOAT_EQ(doubles[2]->gameObject()->LocalPosition().y, board->PeriodYByPeriodStick(3.5f));
    // The earlier note is the main score of the tile and the later one its sub score.
    EXPECT_EQ(doubles[2]->SongScore->MainScore->CoreNode, "E-4");
    EXPECT_EQ(doubles[2]->SubSongScore->MainScore->CoreNode, "F-4");
    EXPECT_TRUE(TilesOf<PianoSoundTileShort>().empty());
    EXPECT_TRUE(board->SchedulingNodes.empty());
}

TEST(GiftRules, DrawsAndValues) {
    Random::SetSeed(7);
    // With 40000 draws a share strays by about 0.0025 as a standard deviation, so the tolerance of
    // 0.01 leaves ample room.
    const int n = 40000;
    std::map<GiftType, int> withRandom, noRandom;
    for (int i = 0; i < n; ++i) {
        ++withRandom[Playfield::RandomGiftType()];
        ++noRandom[Playfield::RandomGiftTypeWithNoRandom()];
    }
    auto share = [n](std::map<GiftType, int>& m, GiftType t) { return double(m[t]) / n; };
    EXPECT_NEAR(share(withRandom, GiftType::DIAMOND), 0.20, 0.01);
    EXPECT_NEAR(share(withRandom, GiftType::RANDOM), 0.168, 0.01);
    EXPECT_NEAR(share(withRandom, GiftType::MUSIC_SMALL), 0.316, 0.01);
    EXPECT_NEAR(share(withRandom, GiftType::MUSIC_BIG), 0.316, 0.01);
    EXPECT_EQ(noRandom[GiftType::RANDOM], 0);
    EXPECT_NEAR(share(noRandom, GiftType::DIAMOND), 0.20, 0.01);
    EXPECT_NEAR(share(noRandom, GiftType::MUSIC_SMALL), 0.40, 0.01);

    EXPECT_EQ(Playfield::RandomValueOfGiftType(GiftType::RANDOM), 1);
    EXPECT_EQ(Playfield::RandomValueOfGiftType(GiftType::UNKNOWN), 0);
    struct Range {
        GiftType type;
        int lo, hi;
    };
    for (Range r : {Range{GiftType::MUSIC_SMALL, 4, 16}, Range{GiftType::MUSIC_BIG, 8, 26}, Range{GiftType::DIAMOND, 1, 1}}) {
        // Both start outside the possible values, so the first draw replaces them.
        int lo = 1000, hi = -1;
        for (int i = 0; i < 2000; ++i) {
            int v = Playfield::RandomValueOfGiftType(r.type);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // Exact equality needs both ends to be drawn at least once, so the limits are inclusive,
        // and 2000 draws are made to reach them.
        EXPECT_EQ(lo, r.lo);
        EXPECT_EQ(hi, r.hi);
    }
}

TEST_F(BoardTest, AGiftBesideAShortTileTakesTheOtherColumnOfThePair) {
    Open(kQuarters);
    // Seeds whose first draw lands in the gift chance (0.2 %).
    std::vector<uint64_t> seeds;
    // The upper bound ends the search should the chance ever be set to zero; the assertion below
    // then reports the missing seeds.
    for (uint64_t seed = 1; seeds.size() < 8 && seed < 2000000; ++seed) {
        Random::SetSeed(seed);
        // Repeats the first draw the generator makes after seeding. If
        // GenerateShortTileWithGiftTile drew anything else before it, these seeds would no longer
        // produce a gift.
        if (Random::Range(0.f, 100.f) <= Constant::GIFT_TILE_PERCENT) seeds.push_back(seed);
    }
    ASSERT_EQ(seeds.size(), 8u);
    const GSongScore* score = &board->CurrentSong->Paragraphs[0].Nodes[0];
    std::set<std::pair<int, int>> seen;
    for (size_t i = 0; i < seeds.size(); ++i) {
        // Goes through columns 0 to 3 as the row before. An even i means an even column was used,
        // so the new pair must be 1 and 3.
        board->PreviousSlot = {int(i % 4)};
        bool evenUsed = i % 2 == 0;
        size_t before = board->CurrentPianoTiles.size();
        // Seeded right before the call, since a draw in between would use up the number that
        // grants the gift.
        Random::SetSeed(seeds[i]);
        board->GenerateShortTileWithGiftTile(score, 1, 30 + float(i), false);
        ASSERT_EQ(board->CurrentPianoTiles.size(), before + 2);
        auto* shortTile = dynamic_cast<PianoSoundTileShort*>(board->CurrentPianoTiles[before]);
        auto* gift = dynamic_cast<PianoGiftTile*>(board->CurrentPianoTiles[before + 1]);
        ASSERT_TRUE(shortTile && gift);
        std::pair<int, int> columns{ColumnOf(shortTile), ColumnOf(gift)};
        std::vector<int> pair = evenUsed ? std::vector<int>{1, 3} : std::vector<int>{0, 2};
        EXPECT_EQ(std::min(columns.first, columns.second), pair[0]);
        EXPECT_EQ(std::max(columns.first, columns.second), pair[1]);
        // The short tile's column comes first and the gift's second. Both are remembered, so the
        // next row can avoid the two of them.
        EXPECT_EQ(board->PreviousSlot, (std::vector<int>{columns.first, columns.second}));
        EXPECT_EQ(gift->gameObject()->LocalPosition().y, shortTile->gameObject()->LocalPosition().y);
        EXPECT_NE(gift->TargetGiftType, GiftType::UNKNOWN);
        seen.insert(columns);
    }
    EXPECT_GE(seen.size(), 3u) << "both orders in both pairs";
}

TEST_F(BoardTest, BonusTimeRowsCarryOneOrTwoSmallGifts) {
    Open(kQuarters);
    float from = board->CurrentSchedulingPeriod;
    size_t before = board->CurrentPianoTiles.size();
    board->ScheduleGiftTileWhenFinishFirstSong(from);
    // One period for each of the 20 rows, with no rest added.
    EXPECT_EQ(board->CurrentSchedulingPeriod, from + 20);
    // Grouping by the exact y works because gifts of one row are placed at the same height. The
    // map is ordered, so begin() is the lowest row, the first to arrive.
    std::map<float, std::vector<PianoGiftTile*>> rows;
    for (size_t i = before; i < board->CurrentPianoTiles.size(); ++i) {
        auto* gift = dynamic_cast<PianoGiftTile*>(board->CurrentPianoTiles[i]);
        ASSERT_NE(gift, nullptr);
        rows[gift->gameObject()->LocalPosition().y].push_back(gift);
        EXPECT_EQ(gift->TargetGiftType, GiftType::MUSIC_SMALL);
        EXPECT_GE(gift->Value, 3);
        EXPECT_LE(gift->Value, 11);
        EXPECT_FLOAT_EQ(gift->TileLength(), board->PERIOD_LENGTH);
    }
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_FLOAT_EQ(rows.begin()->first, board->PeriodYByPeriodStick(from));
    std::set<size_t> sizes;
    for (auto& [y, gifts] : rows) {
        sizes.insert(gifts.size());
        std::set<int> columns;
        for (auto* g : gifts) columns.insert(ColumnOf(g));
        EXPECT_EQ(columns.size(), gifts.size()) << "distinct columns";
        // Two gifts in a row carry the same value, so it is drawn once for the row.
        for (auto* g : gifts) EXPECT_EQ(g->Value, gifts[0]->Value);
    }
    EXPECT_EQ(sizes, (std::set<size_t>{1, 2}));

    // The same start again now lies 20 periods behind the scheduled end and must be refused.
    board->ScheduleGiftTileWhenFinishFirstSong(from);
    EXPECT_TRUE(run->log().Has(LogLevel::Warning, "Something wrong, period invalid"));
    EXPECT_EQ(board->CurrentSchedulingPeriod, from + 20);
}

TEST_F(BoardTest, WrongTapsEndTheRunAboveTheSafeZone) {
    Open(kQuarters);
    const float safe = Constant::SCREEN_FAIL_PERCENT * ScreenHeight();
    // A column away from the start tile, where nothing lies this low.
    int column = ColumnOf(StartTile()) == 1 ? 3 : 0;
    float x = ScreenOfBoardPoint({Playfield::XByStt(column), 0}).x;

    run->Tap({x, safe + 10});  // before the start: ignored
    EXPECT_EQ(board->CurrentState, GameState::Waiting);
    TapStart();
    // The limit itself still counts as safe; one pixel more, in the next tap, ends the run.
    run->Tap({x, safe});  // the bottom eighth is safe
    EXPECT_EQ(board->CurrentState, GameState::Playing);
    EXPECT_TRUE(TilesOf<PianoRedTile>().empty());

    // Just above it, below every row: the run ends without a red tile.
    run->Tap({x, safe + 1});
    EXPECT_EQ(board->CurrentState, GameState::Over);
    // Input is switched off at once, well before the result panel is asked for.
    EXPECT_FALSE(GInputManager::IsActived);
    EXPECT_TRUE(TilesOf<PianoRedTile>().empty());
    bool failSound = false;
    for (auto& [note, t] : Heard()) failSound |= note == "#A-3";
    EXPECT_TRUE(failSound);
    // The panel flow comes after a pause: not yet at 1.3 s, but done by 1.6 s.
    run->StepSeconds(1.3);
    EXPECT_EQ(board->panelFlows, 0);
    run->StepSeconds(0.3);
    EXPECT_EQ(board->panelFlows, 1);
    // The board stands still once the run is over.
    float y = board->NodeContainer->LocalPosition().y;
    run->StepSeconds(0.5);
    EXPECT_EQ(board->NodeContainer->LocalPosition().y, y);
}

TEST_F(BoardTest, AWrongTapLevelWithARowLeavesARedTileOfThatRow) {
    Open(kQuarters);
    TapStart();
    auto shorts = TilesOf<PianoSoundTileShort>();
    PianoTile* row = shorts[0];
    // The column must be free in the first two rows, so that the tap cannot hit a real tile. Two
    // used columns out of four leave at least one free.
    int used[] = {ColumnOf(shorts[0]), ColumnOf(shorts[1])};
    int column = 0;
    while (column == used[0] || column == used[1]) ++column;
    Vec2 at = ScreenOfBoardPoint({Playfield::XByStt(column) + 30, BoardY(row) + 50});
    // The finger goes down and stays down: the run has to end on the press, without waiting for
    // the release.
    run->TouchDown(7, at);
    run->Step();
    ASSERT_EQ(board->CurrentState, GameState::Over);
    auto reds = TilesOf<PianoRedTile>();
    ASSERT_EQ(reds.size(), 1u);
    // The tap was 30 units to the side and 50 above the row's centre, yet the red tile snaps to
    // the middle of the column and takes the row's height and length.
    EXPECT_EQ(ColumnOf(reds[0]), column);
    EXPECT_EQ(reds[0]->gameObject()->LocalPosition().x, Playfield::XByStt(column));
    EXPECT_EQ(reds[0]->gameObject()->LocalPosition().y, row->gameObject()->LocalPosition().y);
    EXPECT_EQ(reds[0]->TileLength(), row->TileLength());
    // A second wrong tap while the first is shown changes nothing.
    run->TouchUp(7, at);
    run->Tap(at);
    EXPECT_EQ(TilesOf<PianoRedTile>().size(), 1u);
    run->StepSeconds(1.6);
    EXPECT_EQ(board->panelFlows, 1);
}

TEST_F(BoardTest, AMissBouncesTheBoardBackByTheMissedTile) {
    // The first row is a long tile of two periods.
    Open(Sheet({{1, "C-4[J],D-4[K],E-4[K],F-4[K],G-4[K]"}}));
    TapStart();
    while (board->CurrentState == GameState::Playing) run->Step();
    ASSERT_EQ(board->CurrentState, GameState::Over);
    float over = board->NodeContainer->LocalPosition().y;
    board->GameOver();  // ignored while the bounce runs
    // The bounce covers two periods at a fixed speed, so distance over velocity gives its
    // duration; 0.1 s is margin.
    run->StepSeconds(2 * board->PERIOD_LENGTH / Constant::BOUNCE_BACK_VELOCITY + 0.1);
    EXPECT_NEAR(board->NodeContainer->LocalPosition().y, over + 2 * board->PERIOD_LENGTH, 1e-3);
    EXPECT_EQ(board->panelFlows, 1);
    // A second bounce, for instance from the repeated GameOver, would show as further movement
    // here.
    run->StepSeconds(0.5);
    EXPECT_NEAR(board->NodeContainer->LocalPosition().y, over + 2 * board->PERIOD_LENGTH, 1e-3);
}

TEST_F(BoardTest, TilesLeavingTogetherBounceByTheFirstUnplayed) {
    Open(Sheet({{1, "C-4[J],D-4[K],E-4[I],F-4[K]"}}));
    TapStart();
    // One huge frame carries every row off the board at once.
    float before = board->NodeContainer->LocalPosition().y;
    // A board at 480 units per second moves 4 units in a frame of 1 / 120 s. A thousand times that
    // is 4000, beyond the 3000 checked below.
    board->SetupSpeedScale(1000);
    run->Step();
    ASSERT_EQ(board->CurrentState, GameState::Over);
    float over = board->NodeContainer->LocalPosition().y;
    EXPECT_LT(over, before - 3000);
    run->StepSeconds(3);
    // Two periods are the length of the first row. Bouncing by another missed tile, or by their
    // sum, would end somewhere else.
    EXPECT_NEAR(board->NodeContainer->LocalPosition().y, over + 2 * board->PERIOD_LENGTH, 1e-3);
    EXPECT_EQ(board->panelFlows, 1);
    // The missed tiles stay for the revive to find.
    EXPECT_EQ(TilesOf<PianoSoundTileShort>().size(), 2u);
    EXPECT_EQ(TilesOf<PianoSoundTileLong>().size(), 2u);
}

TEST_F(BoardTest, JudgementByDistanceFromTheHitLine) {
    Open(kQuarters);
    GreatPerfectEffect* burst = scene.effects->GreatPerfectEffect;
    const float P = board->PERIOD_LENGTH;
    // Up to half a period from the line is Perfect, up to a whole one Great, anything farther Good
    // with its "Cool" picture. With P = 240, an offset of 0.45 P is 108 units and inside the 120
    // limit, while 0.6 P is 144 and outside. Negative offsets show that both sides count alike.
    const std::pair<float, const EffectPicture*> cases[] = {
        {0, &burst->PerfectPrite},       {P * 0.45f, &burst->PerfectPrite}, {-P * 0.45f, &burst->PerfectPrite},
        {P * 0.6f, &burst->GreatSprite}, {-P * 0.95f, &burst->GreatSprite}, {P * 1.05f, &burst->CoolSprite},
    };
    for (auto [offset, picture] : cases) {
        board->UserHitTileAtScreenPos(ScreenOfBoardPoint({-200, board->TileCheckerY + offset}));
        ASSERT_NE(burst->Text(), nullptr);
        EXPECT_EQ(burst->Text()->PictureName(), picture->name) << "offset " << offset;
    }
}

TEST_F(BoardTest, GiftsAreCreditedToThePlayer) {
    Open(kQuarters);
    UserDataManager* users = UserDataManager::Instance();
    // The starting amounts are kept because the checks look at the gain, whatever the record held
    // before.
    int music = users->CurrentUser.Music, diamonds = users->CurrentUser.Diamond;
    board->UserReceiveGift(GiftType::MUSIC_SMALL, 5, {500, 900});
    board->UserReceiveGift(GiftType::MUSIC_BIG, 20, {500, 900});
    board->UserReceiveGift(GiftType::DIAMOND, 1, {500, 900});
    EXPECT_EQ(users->CurrentUser.Music, music + 25);
    EXPECT_EQ(users->CurrentUser.Diamond, diamonds + 1);
    // An unknown gift is logged and credits nothing, even though a value of 9 comes with it.
    board->UserReceiveGift(GiftType::UNKNOWN, 9, {500, 900});
    EXPECT_TRUE(run->log().Has(LogLevel::Warning, "Wrong logic, check it"));
    EXPECT_EQ(users->CurrentUser.Music, music + 25);
    EXPECT_EQ(users->CurrentUser.Diamond, diamonds + 1);
    // A random gift becomes a concrete one when collected.
    LogCapture log;
    for (int i = 0; i < 50; ++i) board->UserClickOnGiftTile(GiftType::RANDOM, 1, {500, 900});
    // Looks at a capture begun after the unknown gift, since the run's own log already holds this
    // warning.
    EXPECT_FALSE(log.Has(LogLevel::Warning, "Wrong logic, check it"));
    // Fifty clicks worth 1 each would add exactly 50. Growing by more shows that a resolved gift
    // gets a new value of its own; a music gift is worth at least 4.
    EXPECT_GT(users->CurrentUser.Music + users->CurrentUser.Diamond, music + 25 + diamonds + 1 + 50);
}

TEST_F(BoardTest, TheRegisteredPlaySceneOpensOnThePlayModeBoard) {
    std::ofstream(assets.Root() / "Sheets/fixture.json") << kQuarters;
    HeadlessRunner::Options o;
    o.assetRoots = {assets.Root(), KF_SOURCE_ASSETS};
    // Builds its own runner in place of the fixture's Open, so that the scene comes from
    // RegisterPlayScenes, the registration under test.
    run = std::make_unique<HeadlessRunner>(o);
    RegisterGameScenes(run->world());
    RegisterPlayScenes(run->world());
    ASSERT_TRUE(run->LoadScene(kScenePlayMode));
    run->Step();
    Playfield* mode = Playfield::Instance();
    ASSERT_NE(dynamic_cast<Playfield_PlayMode*>(mode), nullptr);
    EXPECT_EQ(mode->CurrentState, GameState::Waiting);
    // The mode is set by the time the first frame has run, which the board needs in order to
    // start.
    EXPECT_EQ(Playfield::GAMEMODE, GameMode::PlayMode);
    EXPECT_NE(mode->Effects(), nullptr);
    EXPECT_NE(run->world().Find("Game Camera"), nullptr);
    // The mode fills every part the base board leaves to it.
    EXPECT_FALSE(run->log().Has(LogLevel::Warning, "Something wrong, please override it"));
}
