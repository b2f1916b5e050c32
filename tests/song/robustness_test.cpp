// Hostile sheets: huge lines, pathological blocks, deep nesting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "song/gsong.h"
#include "song_test_support.h"

using namespace kf;
using song_test::GameAssets;
using song_test::ParseSheet;
using song_test::SongTest;

namespace {

using Hostile = SongTest;

std::string SheetOf(const std::string& mainLine, const std::string& subLine) {
    return R"({"baseBpm": 120, "musics": [{"id": 1, "baseBeats": 1, "scores": [")" + mainLine + R"(", ")" + subLine +
           R"("]}]})";
}

TEST_F(Hostile, TenMegabyteLineLoads) {
    // Long scores (a rolled chord and two complex runs) keep the count of
    // objects moderate; the text still goes through every stage.
    std::string line;
    const std::string bar = "(C-4.E-4.G-4.C-5.E-5.G-5.C-6.E-6)~(C-4.E-4.G-4)[K],"
                            "C-4@D-4@E-4@F-4@G-4@A-4@B-4@C-5@D-5@E-5[L],"
                            "#C-4@#D-4@#F-4@#G-4@#A-4@#C-5@#D-5@#F-5[L];";
    while (line.size() < 10'000'000) line += bar;
    auto song = ParseSheet(SheetOf(line, "T,C-2[J]"));
    ASSERT_TRUE(song);
    const size_t bars = line.size() / bar.size();
    EXPECT_EQ(song->Paragraphs[0].MainLine->SongBars.size(), bars);
    EXPECT_EQ(song->Length, float(2 * bars));
    auto game = GSong::ParseFromSong(song);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->Paragraphs[0].Nodes.size(), 3 * bars);
    EXPECT_EQ(game->Paragraphs[0].Nodes[1].SubScores.size(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}

// A brace block of millions of "{" followed by millions more: removing every
// occurrence must stay linear.
TEST_F(Hostile, HugeBlocksAreCutInLinearTime) {
    const size_t m = 3'000'000;
    std::string score = std::string(m, '{') + "}" + std::string(2 * m, '{') + "C-4[K]";
    auto parsed = SongScore::ParsedFromData(score, "piano");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->CoreNode, std::string(2 * m, '{') + "C-4");
    EXPECT_EQ(parsed->Length, 1.0f);

    std::string blocks = std::string(m, '[') + "K]" + std::string(2 * m, '[') + "K";
    parsed = SongScore::ParsedFromData(blocks, "piano");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Length, 1.0f);
    EXPECT_EQ(parsed->CoreNode.size(), 2 * m + 1);
}

TEST_F(Hostile, DeepNestingIsRefusedWithoutRecursion) {
    for (const std::string& text : {std::string(1'000'000, '['), std::string(500'000, '[') + std::string(500'000, ']'),
                                    "{\"a\": " + std::string(200'000, '{')}) {
        log.Clear();
        EXPECT_EQ(ParseSheet(text), nullptr);
        EXPECT_TRUE(log.Has(LogLevel::Warning, "Parse song failed"));
    }
    // Brackets inside strings are text, not nesting.
    log.Clear();
    EXPECT_NE(ParseSheet(SheetOf(std::string(100, '[') + "C-4[K]", "T")), nullptr);
}

}  // namespace
