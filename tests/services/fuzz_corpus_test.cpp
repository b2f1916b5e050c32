// The server-date texts the fuzzer kept, replayed: each must still pass every
// check of its fuzz target.
#include <gtest/gtest.h>

#include "fuzz/corpus.h"
#include "fuzz/date_fuzz_input.h"

using namespace kf;

TEST(FuzzCorpus, ServerDateInputsStillPass) {
    auto inputs = fuzz::Corpus("date");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) EXPECT_EQ(fuzz::ExerciseServerDate(input.data), "") << input.path;
}
