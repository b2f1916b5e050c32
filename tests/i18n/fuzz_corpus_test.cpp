// The inputs the language-table and formatting fuzzers kept, replayed: each
// must still pass every check of its fuzz target.
#include <gtest/gtest.h>

#include "fuzz/corpus.h"
#include "fuzz/format_fuzz_input.h"
#include "fuzz/language_fuzz_input.h"

using namespace kf;

TEST(FuzzCorpus, LanguageTableInputsStillPass) {
    auto inputs = fuzz::Corpus("language");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) EXPECT_EQ(fuzz::ExerciseLanguageTable(input.data), "") << input.path;
}

TEST(FuzzCorpus, FormatInputsStillPass) {
    auto inputs = fuzz::Corpus("format");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) EXPECT_EQ(fuzz::ExerciseFormat(input.data), "") << input.path;
}
