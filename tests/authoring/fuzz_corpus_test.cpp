// The inputs the sheet and MIDI fuzzers kept, replayed: each must still load
// (or be refused) with every check of its fuzz target holding.
#include <gtest/gtest.h>

#include "fuzz/corpus.h"
#include "fuzz/midi_fuzz_input.h"
#include "fuzz/sheet_fuzz_input.h"
#include "song/song_test_support.h"

using namespace kf;

namespace {

using FuzzCorpus = song_test::SongTest;

TEST_F(FuzzCorpus, SheetInputsStillPass) {
    auto inputs = fuzz::Corpus("sheet");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) EXPECT_EQ(fuzz::ExerciseSheet(input.data), "") << input.path;
}

TEST_F(FuzzCorpus, MidiInputsStillPass) {
    auto inputs = fuzz::Corpus("midi");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) EXPECT_EQ(fuzz::ExerciseMidi(input.data), "") << input.path;
}

}  // namespace
