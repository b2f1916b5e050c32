/*
 * Feeds whole sheets, written as JSON text, through ParseSheet and checks either the Song that
 * comes back or the warnings left behind when none does. Text loses its tempo markers, is read as
 * JSON, and becomes paragraphs whose first score line is the main line and whose others are sub
 * lines; lengths are summed upward from scores to song. The SongTest fixture loads the notation
 * alphabet before each of its tests, since block letters have no value without it, and supplies
 * the log that Warnings() reads. A refused sheet is a null pointer plus warnings, so the tests
 * assert on the pointer before looking inside.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/song.h"
#include "song/song_parser.h"
#include "song_test_support.h"

using namespace kf;
using song_test::ParseSheet;
using song_test::SongTest;

namespace {

using Sheet = SongTest;

// Collects one key per line, main line first, by reading the first score of the first bar. The
// optional and the vectors are accessed unchecked, so the paragraph must have a main line, and its
// lines must each start with a bar that holds a score.
std::vector<std::string> Instruments(const SongParagraph& p) {
    std::vector<std::string> keys{p.MainLine->SongBars[0].BarScores[0].InstrumentKey};
    for (const auto& line : p.SubLines) keys.push_back(line.SongBars[0].BarScores[0].InstrumentKey);
    return keys;
}

// Matching is by substring and case-sensitive, with "piano" as the fallback for whatever matches
// nothing, the empty name included. It is a static function that needs no alphabet, hence the
// plain TEST without the fixture.
TEST(SheetInstruments, NormalisedByWhatTheNameContains) {
    struct Row {
        const char* name;
        const char* key;
    };
    // The order of the checks matters: "bass2" has to be tried before "bass", which it contains,
    // and "bass drum" shows that "bass" wins over "drum".
    const Row rows[] = {
        {"bass2", "bass2"}, {"fretless bass2 soft", "bass2"}, {"bass", "bass"},   {"bass drum", "bass"},
        {"drums", "drum"},  {"grand piano", "piano"},         {"piano", "piano"}, {"violin", "piano"},
        {"Bass", "piano"},  {"", "piano"},
    };
    for (const Row& r : rows) EXPECT_EQ(SongParagraph::HardcodeInstrument(r.name), r.key) << r.name;
}

// The n-th instrument belongs to the n-th score line. A line beyond the end of the list, or a
// paragraph with no list, gets "piano"; the notes themselves have no say, as "kick" shows.
TEST_F(Sheet, LinesTakeTheirInstrumentByPositionOrPiano) {
    auto song = ParseSheet(R"({"baseBpm": 60, "musics": [
        {"id": 1, "baseBeats": 1, "instruments": ["piano", "my bass2"], "scores": ["C-4[K]", "C-2[K]", "E-4[K]"]},
        {"id": 2, "baseBeats": 1, "scores": ["C-4[K]", "C-2[K]", "kick[K]"]}]})");
    ASSERT_TRUE(song);
    EXPECT_EQ(Instruments(song->Paragraphs[0]), (std::vector<std::string>{"piano", "bass2", "piano"}));
    // The list is stored normalised ("my bass2" became "bass2") but is not padded: three lines,
    // still two entries.
    EXPECT_EQ(song->Paragraphs[0].Instruments, (std::vector<std::string>{"piano", "bass2"}));
    EXPECT_EQ(Instruments(song->Paragraphs[1]), (std::vector<std::string>{"piano", "piano", "piano"}));
}

// The two paragraphs share a main line but differ in baseBeats (2 and 0.5), and both come out 16
// beats long, so baseBeats is stored without scaling the length.
TEST_F(Sheet, LengthsAddUpAndTempoGivesSeconds) {
    const std::string sixteen = "C-4[I],R;C-4[J],S,R";  // 4 + 4; 2 + 2 + 4
    auto song = ParseSheet(R"({"baseBpm": 120, "musics": [
        {"id": 7, "baseBeats": 2, "alternatives": ["a", "b"], "scores": [")" + sixteen + R"(", "T"]},
        {"id": 8, "baseBeats": 0.5, "scores": [")" + sixteen + R"(", "C-2[H],C-2[H],C-2[H]"]}]})");
    ASSERT_TRUE(song);
    // Seconds per beat: 60 / 120 = 0.5.
    EXPECT_EQ(song->BeatBaseTime, 0.5f);
    // An ASSERT, because the lines below index both paragraphs.
    ASSERT_EQ(song->Paragraphs.size(), 2u);
    const SongParagraph& p = song->Paragraphs[0];
    EXPECT_EQ(p.ID, 7);
    EXPECT_EQ(p.BaseBeats, 2.0f);
    EXPECT_EQ(p.Length, 16.0f);
    EXPECT_EQ(p.Alternatives, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(p.MainLine->SongBars.size(), 2u);
    EXPECT_EQ(p.MainLine->SongBars[1].Length, 8.0f);
    // Only the main line counts, however long a sub line is.
    EXPECT_EQ(song->Paragraphs[1].Length, 16.0f);
    // Three notes of H, 8 beats each, make 24. Were sub lines counted, the paragraph would be 24
    // long and the song 40 instead of 32.
    EXPECT_EQ(song->Paragraphs[1].SubLines[0].Length, 24.0f);
    EXPECT_EQ(song->Length, 32.0f);
    // 32 beats at 0.5 seconds each.
    EXPECT_EQ(song->LengthInSecond(), 16.0f);
}

// Markers may stand outside strings too, where they would break the JSON, so they have to go from
// the raw text first. A marker may also span several bars, as its opening and closing parts are
// removed independently.
TEST_F(Sheet, MarkersAreRemovedBeforeTheJsonIsRead) {
    auto song = ParseSheet(R"({"baseBpm": 10<100, "musics": [{"id": 3<1>, "baseBeats": 1,
        "scores": ["3<C-4[K],D-4[K]>;10<E-4[J]>", "T"]}]})");
    ASSERT_TRUE(song);
    // "10<100" loses "10<" and leaves 100, giving 60 / 100 = 0.6 seconds a beat.
    EXPECT_EQ(song->BeatBaseTime, 0.6f);
    EXPECT_EQ(song->Paragraphs[0].ID, 1);
    EXPECT_EQ(song->Paragraphs[0].MainLine->SongBars[1].BarScores[0].CoreNode, "E-4");
    // K + K in the first bar and J in the second: 1 + 1 + 2.
    EXPECT_EQ(song->Length, 4.0f);
}

// A paragraph with fewer than two score lines is no error as long as another paragraph has enough.
// Its line is not even parsed: "]broken[" would otherwise log a failure of its own, and the exact
// comparison of warnings below would catch it.
TEST_F(Sheet, ParagraphWithOneLineIsKeptWithoutLines) {
    auto song = ParseSheet(R"({"baseBpm": 60, "musics": [
        {"id": 1, "baseBeats": 1, "scores": ["C-4[K]", "T"]},
        {"id": 2, "baseBeats": 1, "scores": ["C-4[K],]broken["]}]})");
    ASSERT_TRUE(song);
    ASSERT_EQ(song->Paragraphs.size(), 2u);
    EXPECT_FALSE(song->Paragraphs[1].MainLine.has_value());
    EXPECT_TRUE(song->Paragraphs[1].SubLines.empty());
    EXPECT_EQ(song->Paragraphs[1].Length, 0.0f);
    EXPECT_EQ(song->Length, 1.0f);
    EXPECT_EQ(Warnings(),
              std::vector<std::string>{"The song must have at least 2 lines, invalid number, songthing wrong"});
}

// Sheets that do not load, and why.
TEST_F(Sheet, RefusedSheetsSayWhy) {
    // A paragraph that loads, so that the rows using it are refused only for what surrounds it.
    const std::string para = R"({"id": 1, "baseBeats": 1, "scores": ["C-4[K]", "T"]})";
    // The bpm argument brings its own trailing comma, which lets an empty string stand for a sheet
    // without "baseBpm".
    auto sheet = [&](const std::string& bpm, const std::string& paragraph) {
        return "{" + bpm + R"("musics": [)" + paragraph + "]}";
    };
    const std::string bpm = R"("baseBpm": 100, )";
    struct Row {
        std::string name;
        std::string text;
        std::vector<std::string> warnings;  // the last ones logged, in order
    };
    // Warnings run from the innermost failure outward, each level adding its line: score, bar,
    // line, paragraph, song. A sheet that is just null stops earlier and logs no "Parse song
    // failed". The range rows sit beyond the target types: 3000000000 does not fit a 32-bit int,
    // and 1e39 exceeds the largest float, about 3.4e38.
    const std::vector<Row> rows = {
        {"truncated", R"({"baseBpm": 100, "musics": [)",
         {"The sheet is not valid JSON: parse error at line 1, column 29: syntax error while parsing value - "
          "unexpected end of input; expected '[', '{', or a literal",
          "Parse song failed"}},
        {"not an object", "[1, 2]", {"The sheet must be a JSON object, not a JSON array", "Parse song failed"}},
        {"null", "null", {"Something wrong, data invalid"}},
        {"no baseBpm", sheet("", para), {"The sheet has no \"baseBpm\"", "Parse song failed"}},
        {"zero baseBpm", sheet(R"("baseBpm": 0, )", para),
         {"\"baseBpm\" must be a whole number above 0, not 0", "Parse song failed"}},
        {"negative baseBpm", sheet(R"("baseBpm": -120, )", para),
         {"\"baseBpm\" must be a whole number above 0, not -120", "Parse song failed"}},
        {"fractional baseBpm", sheet(R"("baseBpm": 120.5, )", para),
         {"\"baseBpm\" must be a whole number above 0, not 120.5", "Parse song failed"}},
        {"baseBpm beyond int", sheet(R"("baseBpm": 3000000000, )", para),
         {"\"baseBpm\" must be a whole number above 0, not 3000000000", "Parse song failed"}},
        {"baseBpm as text", sheet(R"("baseBpm": "120", )", para),
         {"\"baseBpm\" must be a whole number above 0, not \"120\"", "Parse song failed"}},
        {"no musics", R"({"baseBpm": 100})", {"The sheet has no \"musics\"", "Parse song failed"}},
        {"musics not a list", R"({"baseBpm": 100, "musics": {}})",
         {"\"musics\" must be a list of paragraphs, not a JSON object", "Parse song failed"}},
        {"no paragraphs", sheet(bpm, ""),
         {"The song has no paragraph with at least 2 score lines", "Parse song failed"}},
        {"only a lineless paragraph", sheet(bpm, R"({"id": 1, "baseBeats": 1, "scores": ["C-4[K]"]})"),
         {"The song must have at least 2 lines, invalid number, songthing wrong",
          "The song has no paragraph with at least 2 score lines", "Parse song failed"}},
        {"null paragraph", sheet(bpm, para + ", null"), {"Something wrong, data invalid", "Parse song failed"}},
        {"paragraph not an object", sheet(bpm, "3"),
         {"A paragraph must be a JSON object, not 3", "Parse song paragraph failed", "Parse song failed"}},
        {"no id", sheet(bpm, R"({"baseBeats": 1, "scores": ["C-4[K]", "T"]})"),
         {"A paragraph has no \"id\"", "Parse song paragraph failed", "Parse song failed"}},
        {"id as text", sheet(bpm, R"({"id": "one", "baseBeats": 1, "scores": ["C-4[K]", "T"]})"),
         {"\"id\" must be a whole number, not \"one\"", "Parse song paragraph failed", "Parse song failed"}},
        {"no baseBeats", sheet(bpm, R"({"id": 4, "scores": ["C-4[K]", "T"]})"),
         {"Paragraph 4 has no \"baseBeats\"", "Parse song paragraph failed", "Parse song failed"}},
        {"zero baseBeats", sheet(bpm, R"({"id": 4, "baseBeats": 0, "scores": ["C-4[K]", "T"]})"),
         {"Paragraph 4: \"baseBeats\" must be a number above 0, not 0", "Parse song paragraph failed",
          "Parse song failed"}},
        {"baseBeats beyond float", sheet(bpm, R"({"id": 4, "baseBeats": 1e39, "scores": ["C-4[K]", "T"]})"),
         {"Paragraph 4: \"baseBeats\" must be a number above 0, not 1e+39", "Parse song paragraph failed",
          "Parse song failed"}},
        {"instruments not a list",
         sheet(bpm, R"({"id": 4, "baseBeats": 1, "instruments": "piano", "scores": ["C-4[K]", "T"]})"),
         {"Paragraph 4: \"instruments\" must be a list of texts, not \"piano\"", "Parse song paragraph failed",
          "Parse song failed"}},
        {"instrument not a text",
         sheet(bpm, R"({"id": 4, "baseBeats": 1, "instruments": ["piano", 2], "scores": ["C-4[K]", "T"]})"),
         {"Paragraph 4: \"instruments\"[1] must be a text, not 2", "Parse song paragraph failed",
          "Parse song failed"}},
        {"no scores", sheet(bpm, R"({"id": 4, "baseBeats": 1})"),
         {"Paragraph 4 has no \"scores\"", "Parse song paragraph failed", "Parse song failed"}},
        {"score line not a text", sheet(bpm, R"({"id": 4, "baseBeats": 1, "scores": ["C-4[K]", ["T"]]})"),
         {"Paragraph 4: \"scores\"[1] must be a text, not a JSON array", "Parse song paragraph failed",
          "Parse song failed"}},
        {"score line missing", sheet(bpm, R"({"id": 4, "baseBeats": 1, "scores": [null, "T"]})"),
         {"Something wrong, data invalid", "Paragraph 4: \"scores\"[0] does not parse",
          "Parse song paragraph failed", "Parse song failed"}},
        {"main line fails", sheet(bpm, R"({"id": 4, "baseBeats": 1, "scores": ["C-4[K];]x[", "T"]})"),
         {"Parse song score failed: ]x[", "Parse song bar failed: ]x[", "Parse song line failed",
          "Paragraph 4: \"scores\"[0] does not parse", "Parse song paragraph failed", "Parse song failed"}},
        {"sub line fails", sheet(bpm, R"({"id": 4, "baseBeats": 1, "scores": ["C-4[K]", "T", "T;]y["]})"),
         {"Parse song score failed: ]y[", "Parse song bar failed: ]y[", "Parse song line failed",
          "Paragraph 4: \"scores\"[2] does not parse", "Parse song paragraph failed", "Parse song failed"}},
        {"deep nesting", sheet(bpm, para + ", {\"x\": " + std::string(40, '[') + std::string(40, ']') + "}"),
         {"The sheet is not a song sheet: its JSON nests deeper than 32 levels", "Parse song failed"}},
        {"too many paragraphs", sheet(bpm, [&] {
             std::string all = para;
             // Starts from one paragraph and appends MAX_PARAGRAPHS more, so the sheet is exactly
             // one over the limit: 1 + 1000 = 1001.
             for (size_t i = 1; i <= Song::MAX_PARAGRAPHS; ++i) all += ", " + para;
             return all;
         }()),
         {"The sheet has 1001 paragraphs; a song has at most 1000", "Parse song failed"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows share one log; without clearing it, a row could pass on the warnings of the row
        // before.
        log.Clear();
        EXPECT_EQ(ParseSheet(r.text), nullptr);
        auto all = Warnings();
        // Guards the iterator arithmetic below, which would step before the beginning if fewer
        // warnings were logged than expected. A failure here ends the whole test, not just the
        // row.
        ASSERT_GE(all.size(), r.warnings.size());
        // Only the tail is compared; earlier warnings are not checked.
        EXPECT_EQ(std::vector<std::string>(all.end() - long(r.warnings.size()), all.end()), r.warnings);
    }
}

// Unknown letters cost a warning, not the sheet. Unknown keys, a null "instruments" and a negative
// id are accepted silently.
TEST_F(Sheet, UnknownLettersAndUnknownKeysDoNotStopASheet) {
    auto song = ParseSheet(R"({"baseBpm": 100, "title": {"deep": [1, 2]}, "musics": [
        {"id": -2, "baseBeats": 1.5, "instruments": null, "tempo": "fast", "scores": ["C-4[Z],D-4[ZZ]", "T"]}]})");
    ASSERT_TRUE(song);
    EXPECT_EQ(song->Paragraphs[0].ID, -2);
    EXPECT_EQ(song->Paragraphs[0].BaseBeats, 1.5f);
    EXPECT_EQ(song->Paragraphs[0].MainLine->SongBars[0].BarScores[0].Length, kLengthSentinel);
    // "[ZZ]" adds two sentinels and overflows to infinity, which then survives the sums of bar,
    // line, paragraph and song.
    EXPECT_EQ(song->Length, std::numeric_limits<float>::infinity());
    // One for the Z of the first note and two for the ZZ of the second, so the extra keys added
    // none.
    EXPECT_EQ(log.Count(LogLevel::Warning), 3u);
}

// An absent source is reported by a single warning, without the "Parse song failed" that follows a
// bad sheet.
TEST_F(Sheet, MissingSourceGivesNoSong) {
    EXPECT_EQ(SongNotation::ParseSong(std::optional<TextAsset>()), nullptr);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Source not found"});
}

// The text is compared exactly, tabs and trailing spaces included, so a change of layout has to be
// made here as well.
TEST_F(Sheet, DebugTextForms) {
    auto song = ParseSheet(R"({"baseBpm": 120, "musics": [
        {"id": 1, "baseBeats": 2, "scores": ["C-4[K],D-4[L];E-4[J]", "T"]},
        {"id": 2, "baseBeats": 1, "scores": ["C-4[K]"]}]})");
    ASSERT_TRUE(song);
    EXPECT_EQ(song->Paragraphs[0].MainLine->SongBars[0].ToString(),
              "\t\t\tBar Scores: 2\n\t\t\t[C-4 - 1 - piano] [D-4 - 0.5 - piano] ");
    // The "BaseBPM" line prints the seconds per beat, 60 / 120 = 0.5. Lines appear as bar count
    // and length only, main line first: 1 + 0.5 + 2 = 3.5, then the single T of the sub line. The
    // second paragraph, having too few lines, prints NOMAINLINE and length 0.
    EXPECT_EQ(song->ToString(),
              "--------- Song Info ---------------------\n"
              "BaseBPM: 0.5\n"
              "Song Paragraphs: 2\n"
              "\tID: 1\n\tBase Beats: 2\n\tLength: 3.5\n"
              "\t\tSong Bars: 2 - Length: 3.5\n"
              "\t\tSong Bars: 1 - Length: 1\n"
              "-----------------\n"
              "\tID: 2\n\tBase Beats: 1\n\tLength: 0\n"
              "\t\tNOMAINLINE \n"
              "-----------------\n"
              "-----------------------------------------");
}

// Does nothing when called; the test below needs only an object whose address it can compare.
struct Recorder : SongPlayerListener {
    void PlayMainSongScore(const SongScore&) override {}
    void PlaySubSongScore(const SongScore&) override {}
};

TEST_F(Sheet, ListenerReachesEveryParagraph) {
    auto song = ParseSheet(R"({"baseBpm": 60, "musics": [{"id": 1, "baseBeats": 1, "scores": ["C-4[K]", "T"]},
        {"id": 2, "baseBeats": 1, "scores": ["C-4[K]", "T"]}]})");
    ASSERT_TRUE(song);
    Recorder listener;
    // One call on the song has to hand the listener on to its paragraphs, each of which keeps its
    // own pointer.
    song->SetListernerDelegate(&listener);
    EXPECT_EQ(song->ListenerDelegate, &listener);
    for (const auto& p : song->Paragraphs) EXPECT_EQ(p.ListenerDelegate, &listener);
}

}  // namespace
