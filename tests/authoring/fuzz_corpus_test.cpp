// The inputs the sheet fuzzer kept, replayed: each must still load (or be
// refused) with every check of the fuzz target holding.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/sheet_fuzz_input.h"
#include "song/song_test_support.h"

using namespace kf;

namespace {

using FuzzCorpus = song_test::SongTest;

TEST_F(FuzzCorpus, SheetInputsStillPass) {
    const auto corpus = song_test::GameAssets().parent_path() / "tests" / "fuzz" / "corpus";
    size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(fuzz::ExerciseSheet(data), "") << entry.path();
        ++inputs;
    }
    EXPECT_GT(inputs, 0u);
}

}  // namespace
