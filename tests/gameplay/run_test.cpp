#include <gtest/gtest.h>

#include <cmath>

#include "board_fixture.h"
#include "sound/note_schedule.h"
#include "sound/song_player.h"

using namespace kf;
using namespace kf::board_test;

// A whole pass played through the real input path: every main note and
// sub-note sounds when the game-side song says it should, nothing that
// leaves the board afterwards (rest tile, gifts) ends the run.
TEST_F(BoardTest, APassPlayedThroughSoundsTheSongOnTime) {
    Open(Sheet({
        {1, "C-4[K],D-4[K],E-4[L],F-4[L],G-4[J],A-4[K]", "C-3[J],E-3[K],C-3[K],E-3[J]"},
        {1, "C-5[K],B-4[K],A-4[L],G-4[L],F-4[J]", "T,E-3[K],T,T,T"},
    }));
    TapStart();
    run->audio().Clear();
    PlayFor(8);
    ASSERT_EQ(board->CurrentState, GameState::Playing);
    EXPECT_EQ(board->ParagraphStt, 2);
    EXPECT_EQ(board->PassedSong, 1);
    // Shorts 1 each, doubles 1 per tile, long tiles 1 + stars + length.
    // (The last long tile's star comes from a rest of the sub line.)
    EXPECT_EQ(board->UserScore, 1 + 1 + 2 + (1 + 1 + 2) + 1 + 1 + 1 + 2 + (1 + 1 + 2));

    // Expected times from the game-side song, counted from its first note.
    const GSong& song = *board->CurrentSong;
    std::vector<std::pair<std::string, double>> expected;
    double beat = 0;
    for (const GSongParagraph& p : song.Paragraphs)
        for (const GSongScore& node : p.Nodes) {
            if (!SongParser::IsEmptySound(node.MainScore->CoreNode))
                expected.push_back({node.MainScore->CoreNode, beat * song.BeatBaseTime});
            for (const GSubScore& sub : node.SubScores)
                if (!SongParser::IsEmptySound(sub.Score->CoreNode))
                    expected.push_back({sub.Score->CoreNode, (beat + sub.Delay) * song.BeatBaseTime});
            beat += node.MainScore->Length;
        }
    auto heard = Heard();
    ASSERT_EQ(heard.size(), expected.size());
    ASSERT_FALSE(heard.empty());
    double t0 = heard.front().second;
    std::vector<bool> used(heard.size());
    for (auto& [note, at] : expected) {
        bool found = false;
        for (size_t i = 0; i < heard.size() && !found; ++i)
            if (!used[i] && heard[i].first == note && std::fabs(heard[i].second - t0 - at) <= 1.0 / 120 + 1e-6)
                found = used[i] = true;
        EXPECT_TRUE(found) << note << " at " << at;
    }

    // Bonus rows left uncollected scroll away harmlessly, like the rest.
    board->ScheduleGiftTileWhenFinishFirstSong(board->CurrentSchedulingPeriod);
    run->StepSeconds(20);
    EXPECT_EQ(board->CurrentState, GameState::Playing);
    EXPECT_TRUE(board->CurrentPianoTiles.empty());
    EXPECT_TRUE(board->SongBreakers.empty());
}

// A roll on a letter the alphabet does not know, under a four-beat note:
// the sheet passes the checks, and its roll once asked for some 1e39 steps
// and took all memory. The run goes on, with the roll cut and one warning.
TEST_F(BoardTest, ARollOfUnknownLengthIsCutAndTheRunGoesOn) {
    Open(Sheet({{4, "C-4[I]", "T,C-3~E-3[KZ]"}}));
    TapStart();
    PlayFor(6);
    EXPECT_EQ(board->CurrentState, GameState::Playing);
    size_t cut = 0;
    for (const LogLine& line : run->log().Lines())
        cut += line.text == "Something wrong, a roll or complex run of inf steps is cut to 256: C-3~E-3";
    EXPECT_EQ(cut, 1u);
    size_t played = 0, rolled = 0;
    for (auto& [note, at] : Heard()) {
        played += note == "C-4";
        rolled += note == "C-3" || note == "E-3";
    }
    EXPECT_GE(played, 1u);
    EXPECT_GT(rolled, 0u);
    EXPECT_LE(rolled, 2 * NoteSchedule::kMaxRunSteps);
}

// A main-line letter the alphabet does not know has the largest length there
// is; its tile is cut to a finite length, so the run goes on after the start
// tap instead of ending at once on a tile of no size.
TEST_F(BoardTest, AnUnknownLengthLetterMakesAFiniteTile) {
    Open(Sheet({{1, "C-4[K],D-4[Z],E-4[K]"}}));
    for (PianoTile* t : board->CurrentPianoTiles) {
        EXPECT_TRUE(std::isfinite(t->TileLength())) << t->gameObject()->Name();
        EXPECT_TRUE(std::isfinite(t->gameObject()->LocalPosition().y)) << t->gameObject()->Name();
    }
    // The song's end too, no further than its three tiles could reach.
    EXPECT_LE(board->SongEndPeriod, 1 + 3 * Playfield::MAX_PERIODS_OF_A_LENGTH);
    TapStart();
    run->StepSeconds(0.5);
    EXPECT_EQ(board->CurrentState, GameState::Playing);
}
