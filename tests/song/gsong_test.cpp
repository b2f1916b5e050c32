/*
 * Checks how a parsed song is turned into the form the game plays. The first score line of a
 * paragraph gives the nodes, and the scores of the other lines are sorted by starting time and
 * hung under the node during which they start. Nodes point into the source song, so the game-side
 * song has to keep that source alive. The tests write small sheets as text, parse them, convert
 * the result and compare nodes, lengths, tile kinds and warnings.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "song/gsong.h"
#include "song_test_support.h"

using namespace kf;
using song_test::ParseSheet;
using song_test::SongTest;

namespace {

using GameSong = SongTest;

// One paragraph of the given score lines, base beats 1 unless given.
std::shared_ptr<Song> OneParagraph(const std::vector<std::string>& lines, const std::string& baseBeats = "1") {
    std::string scores;
    // Puts each line in quotes with commas between them, so two lines become "a", "b". Nothing is
    // escaped, so a score line must not contain quotes or backslashes.
    for (const auto& l : lines) scores += (scores.empty() ? "\"" : ", \"") + l + "\"";
    return ParseSheet(R"({"baseBpm": 120, "musics": [{"id": 5, "baseBeats": )" + baseBeats + R"(, "scores": [)" +
                      scores + "]}]}");
}

// Each node as "main: sub@delay sub@delay".
std::vector<std::string> Picture(const GSongParagraph& p) {
    std::vector<std::string> out;
    // The delay is the time from the start of the main score to the start of the sub score. A node
    // without sub scores shows as a bare "b:".
    for (const auto& node : p.Nodes) {
        std::string s = node.MainScore->CoreNode + ":";
        for (const auto& sub : node.SubScores) s += " " + sub.Score->CoreNode + "@" + fmt::format("{}", sub.Delay);
        out.push_back(s);
    }
    return out;
}

// A sub score belongs to the main score whose span holds its start, with the end left out. In the
// first row K lasts 1 and L 0.5, so s2 starts at 0.5 under a, while s3 starts at exactly 1 and
// goes to b.
TEST_F(GameSong, SubScoresJoinTheMainScoreDuringWhichTheyStart) {
    struct Row {
        std::string name;
        std::vector<std::string> lines;
        std::vector<std::string> nodes;
    };
    const std::vector<Row> rows = {
        {"1-1-2 main, half-beat sub line",
         {"a[K],b[K],c[J]", "s1[L],s2[L];s3[L],s4[L],s5[J]"},
         {"a: s1@0 s2@0.5", "b: s3@0 s4@0.5", "c: s5@0"}},
        {"sub line longer than the main line",
         {"a[K],b[K]", "s1[K],s2[K],s3[K],s4[K]"},
         {"a: s1@0", "b: s2@0"}},
        {"two sub lines starting together",
         {"a[J],b[J]", "s1[K],s2[J]", "t1[K],t2[K]"},
         {"a: s1@0 t1@0 s2@1 t2@1", "b:"}},
        {"a long sub score started half-way stays with its main score",
         {"a[J],b[J],c[J]", "s1[K],s2[KJ]"},
         {"a: s1@0 s2@1", "b:", "c:"}},
        {"rests are nodes too; a zero-length main score takes nothing",
         {"a[K],T,b[],c[K]", "s1[K],s2[K],s3[K]"},
         {"a: s1@0", "T: s2@0", "b:", "c: s3@0"}},
        {"an unknown letter's sentinel window takes every later stick",
         {"a[K],b[Z],c[K]", "s1[K],s2[K],s3[I],s4[H]"},
         {"a: s1@0", "b: s2@0 s3@1 s4@5", "c:"}},
    };
    // Only the start of a sub score counts, not how long it lasts. One that starts after the main
    // line has ended is dropped: in the second row the main line ends at 2, so s3 at 2 and s4 at 3
    // appear nowhere.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto song = OneParagraph(r.lines);
        ASSERT_TRUE(song);
        auto game = GSong::ParseFromSong(song);
        ASSERT_TRUE(game);
        ASSERT_EQ(game->Paragraphs.size(), 1u);
        EXPECT_EQ(Picture(game->Paragraphs[0]), r.nodes);
    }
}

// A new bar does not restart the time: s2 stands in the second bar and starts at 1, after the full
// length of s1. Scores that start together keep the order of their lines, so s1 comes before t1.
TEST_F(GameSong, SticksRunOnAcrossBarsAndSortAcrossLines) {
    auto song = OneParagraph({"a[I]", "s1[K];s2[J]", "t1[L],t2[J]"});
    ASSERT_TRUE(song);
    std::vector<std::pair<std::string, float>> sticks;
    for (const auto& s : GSongParagraph::SubScoreSticks(song->Paragraphs[0]))
        sticks.emplace_back(s.Score->CoreNode, s.PeriodStick);
    EXPECT_EQ(sticks, (std::vector<std::pair<std::string, float>>{{"s1", 0}, {"t1", 0}, {"t2", 0.5f}, {"s2", 1}}));
}

TEST_F(GameSong, CopiesTheSongsFiguresAndPointsIntoIt) {
    auto song = ParseSheet(R"({"baseBpm": 90, "musics": [
        {"id": 3, "baseBeats": 2, "scores": ["a[K],T;b[J]", "s[K]"]},
        {"id": 4, "baseBeats": 0.5, "scores": ["c[L],d[LM]", "T"]}]})");
    ASSERT_TRUE(song);
    auto game = GSong::ParseFromSong(song);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->BeatBaseTime, song->BeatBaseTime);
    EXPECT_EQ(game->Length, song->Length);
    ASSERT_EQ(game->Paragraphs.size(), 2u);
    EXPECT_EQ(game->Paragraphs[0].ID, 3);
    EXPECT_EQ(game->Paragraphs[0].BaseBeats, 2.0f);
    // The length is in beats and is not divided by the base beats: 1 for a, 1 for the rest and 2
    // for b make 4. The other paragraph has 0.5 + 0.75 = 1.25.
    EXPECT_EQ(game->Paragraphs[0].MLength, 4.0f);
    EXPECT_EQ(game->Paragraphs[0].Nodes.size(), 3u);  // rests included
    EXPECT_EQ(game->Paragraphs[1].MLength, 1.25f);
    // Comparing addresses shows that a node refers to the song's own score and holds no copy. The
    // semicolon in the sheet puts b in the second bar.
    EXPECT_EQ(game->Paragraphs[0].Nodes[2].MainScore, &song->Paragraphs[0].MainLine->SongBars[1].BarScores[0]);
    // The game-side song keeps its source alive.
    std::weak_ptr<Song> weak = song;
    song.reset();
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(game->Paragraphs[0].Nodes[2].MainScore->CoreNode, "b");
}

TEST_F(GameSong, PeriodsAndTileKindsFollowBaseBeats) {
    auto song = OneParagraph({"a[J],b[K],c[K],d[I]", "T"}, "2");
    ASSERT_TRUE(song);
    auto game = GSong::ParseFromSong(song);
    ASSERT_TRUE(game);
    const GSongParagraph& p = game->Paragraphs[0];
    EXPECT_EQ(p.Periods(), 4.0f);
    struct Row {
        float periods;
        GTileKind kind;
    };
    const Row rows[] = {{1, GTileKind::Short}, {0.5f, GTileKind::Double}, {0.5f, GTileKind::Double},
                        {2, GTileKind::Long}};
    ASSERT_EQ(p.Nodes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.Nodes[i].Periods(p.BaseBeats), rows[i].periods);
        EXPECT_EQ(p.Nodes[i].TileKind(p.BaseBeats), rows[i].kind);
    }
}

// A node counts as empty only when neither its main score nor any sub score under it sounds.
TEST_F(GameSong, EmptyNodesSoundNothingAtAll) {
    auto song = OneParagraph({"T,[K],a[K],U,U", "s[K],V,W,T,S[]"});
    ASSERT_TRUE(song);
    auto game = GSong::ParseFromSong(song);
    ASSERT_TRUE(game);
    const auto& nodes = game->Paragraphs[0].Nodes;
    // T has a sounding sub; "[K]" (no core) has only rests under it; a
    // sounds; the two U rests have nothing under them.
    std::vector<bool> empty;
    for (const auto& n : nodes) empty.push_back(n.IsEmptyNode());
    EXPECT_EQ(empty, (std::vector<bool>{false, true, false, true, true}));
}

TEST_F(GameSong, ParagraphsWithoutLinesAreLeftOut) {
    auto song = ParseSheet(R"({"baseBpm": 60, "musics": [
        {"id": 1, "baseBeats": 1, "scores": ["C-4[K]"]},
        {"id": 2, "baseBeats": 1, "scores": ["C-4[J]", "T"]}]})");
    ASSERT_TRUE(song);
    // Drops what the parser logged, so that the exact comparison below sees only warnings from the
    // conversion.
    log.Clear();
    auto game = GSong::ParseFromSong(song);
    ASSERT_TRUE(game);
    ASSERT_EQ(game->Paragraphs.size(), 1u);
    EXPECT_EQ(game->Paragraphs[0].ID, 2);
    // Only the J of the second paragraph counts; the K of the paragraph left out adds nothing.
    EXPECT_EQ(game->Length, 2.0f);
    EXPECT_EQ(Warnings(),
              std::vector<std::string>{"Paragraph 1 has fewer than 2 score lines and is left out of the game"});

    // A song built by hand with nothing left to play does not load.
    auto bare = std::make_shared<Song>();
    bare->Paragraphs.emplace_back();
    log.Clear();
    EXPECT_EQ(GSong::ParseFromSong(bare), nullptr);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "No paragraph left to play, the song does not load"));
    EXPECT_EQ(GSong::ParseFromSong(nullptr), nullptr);
    // Converting a single paragraph without lines gives one without nodes and does not fail.
    EXPECT_TRUE(GSongParagraph::ParseFromParagraph(SongParagraph{}).Nodes.empty());
}

}  // namespace
