// The inputs the record and catalogue fuzzers kept, replayed: each must
// still pass every check of its fuzz target.
#include <gtest/gtest.h>

#include "engine/headless.h"
#include "fuzz/catalogue_fuzz_input.h"
#include "fuzz/corpus.h"
#include "fuzz/record_fuzz_input.h"
#include "progress/lc_data_manager.h"

using namespace kf;

TEST(FuzzCorpus, RecordInputsStillPass) {
    // The old form looks songs up in the game's catalogue, as the fuzz target does.
    HeadlessRunner::Options options;
    options.assetRoots = {KF_SOURCE_ASSETS};
    HeadlessRunner run(options);
    ASSERT_FALSE(LCDataManager::Instance()->SongTable()->RowList().empty());
    auto inputs = fuzz::Corpus("record");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) EXPECT_EQ(fuzz::ExerciseRecord(input.data), "") << input.path;
}

TEST(FuzzCorpus, CatalogueInputsStillPass) {
    auto inputs = fuzz::Corpus("catalogue");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) EXPECT_EQ(fuzz::ExerciseCatalogue(input.data), "") << input.path;
}
