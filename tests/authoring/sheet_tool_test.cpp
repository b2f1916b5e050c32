/*
 * Checks SheetTool from both sides: the library calls that load, describe and format a sheet, and
 * the command line on top of them. The first tests pass JSON text through Load and read the
 * report's warnings or its InspectJson text. The later ones hand argument lists to Run and look at
 * the exit status and the two output streams: 0 when the sheets load, 1 when one does not, 2 when
 * the command itself cannot be carried out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "authoring/sheet_tool.h"
#include "engine/sdl/mixer.h"
#include "song/song_test_support.h"

using namespace kf;
using song_test::SheetData;
using song_test::SongTest;

namespace {

using SheetToolTest = SongTest;

// The whole output is compared as one string, so the order of the fields, the spacing and the
// order of the warnings are all fixed here. Warnings from parsing come first, those about
// listening after them.
TEST_F(SheetToolTest, InspectPrintsTheParsedAndConvertedSong) {
    SheetReport report = SheetTool::Load(TextAsset("t", R"({"baseBpm": 120, "musics": [
        {"id": 1, "baseBeats": 1, "instruments": ["piano", "bass"], "scores": ["a[K],b[Z]", "s[L],\"t\\\n[ZZ]"]},
        {"id": 2, "baseBeats": 1, "scores": ["x[K]"]}]})"));
    ASSERT_TRUE(report.Loaded());
    // The main-line notes a and b are closed objects, while s and t lack their closing brace: the
    // same text is finished with a brace in subLines and with a "delay" field in nodes. The delay
    // of t is 0.5 because s, before it, lasts half a beat.
    const std::string a = R"({"core": "a", "length": 1, "instrument": "piano"})";
    // An unknown letter counts as the largest float. One Z gives b that length, and the two in
    // [ZZ] add up past the float range to infinity, which JSON has no number for, hence the quoted
    // "inf" of t. Three Z's in the sheet make the same parser warning appear three times.
    const std::string b = R"({"core": "b", "length": 3.4028235e+38, "instrument": "piano"})";
    const std::string s = R"({"core": "s", "length": 0.5, "instrument": "bass")";
    const std::string t = R"({"core": "\"t\\\n", "length": "inf", "instrument": "bass")";
    const std::string z = "\"NodeLengthByAlphaChar: Something wrong, not regconized character Z\"";
    EXPECT_EQ(SheetTool::InspectJson(report),
              R"({"beatBaseTime": 0.5, "length": 3.4028235e+38, "paragraphs": [)"
              R"({"id": 1, "baseBeats": 1, "length": 3.4028235e+38, "instruments": ["piano", "bass"], )"
              R"("mainLine": [)" + a + ", " + b + R"(], "subLines": [[)" + s + "}, " + t + R"(}]], )"
              R"("nodes": [{"main": )" + a + R"(, "subs": [)" + s + R"(, "delay": 0}, )" + t +
                  R"(, "delay": 0.5}]}, {"main": )" + b + R"(, "subs": []}]}, )"
              R"({"id": 2, "baseBeats": 1, "length": 0, "instruments": [], "mainLine": [], "subLines": [], )"
              R"("nodes": []}], "warnings": [)" + z + ", " + z + ", " + z +
                  R"(, "The song must have at least 2 lines, invalid number, songthing wrong", )"
                  R"("Paragraph 2 has fewer than 2 score lines and is left out of the game", )"
                  // What listening would meet: the never-ending lengths, the names no sample has.
                  R"("The song lasts 3.4028235e+38 beats: a length letter is unknown, so it never ends", )"
                  R"("Paragraph 1: it lasts 3.4028235e+38 beats: a length letter is unknown", )"
                  R"("Paragraph 1: no piano sample is named \"a\": the note is silent", )"
                  R"("Paragraph 1: no piano sample is named \"b\": the note is silent", )"
                  R"("Paragraph 1: no bass sample is named \"s\": the note is silent", )" +
                  SheetTool::QuoteJson("Paragraph 1: no bass sample is named " + SheetTool::QuoteJson("\"t\\\n") +
                                       ": the note is silent") +
                  "]}");

    // A refused sheet still gives a valid JSON object, with "loaded" false and the reasons in
    // place of the song.
    SheetReport refused = SheetTool::Load(TextAsset("t", R"({"baseBpm": 0, "musics": []})"));
    EXPECT_FALSE(refused.Loaded());
    EXPECT_EQ(SheetTool::InspectJson(refused),
              R"({"loaded": false, "warnings": ["\"baseBpm\" must be a whole number above 0, not 0", )"
              R"("Parse song failed"]})");
}

// What "listen" would find, said by "check" before anyone listens.
TEST_F(SheetToolTest, CheckWarnsOfWhatListeningWouldMeet) {
    // Both lines are pasted into the JSON unescaped, so a quote or backslash in an argument would
    // break the sheet rather than test the note.
    auto warnings = [](const std::string& main, const std::string& sub) {
        return SheetTool::Load(TextAsset("t", R"({"baseBpm": 120, "musics": [{"id": 1, "baseBeats": 1,
            "instruments": ["piano", "piano"], "scores": [")" + main + R"(", ")" + sub + R"("]}]})"))
            .warnings;
    };
    // The baseline: plain notes, a chord in brackets and names joined by @ and ~ raise nothing, so
    // a warning in the cases below comes from what they change.
    EXPECT_EQ(warnings("C-4[K],(E-4.G-4)[K],C-4@D-4[K],A-0~C-8[J]", "R"), std::vector<std::string>{});
    // Sample names must match to the letter: a flat, a sharp E and even a trailing space are names
    // of their own, and a chord is checked note by note. In the two length cases the sum decides:
    // 1 + 3.4028235e+38 rounds back to 3.4028235e+38, while two such lengths overflow to infinity.
    const struct {
        const char* main;
        const char* says;
    } cases[] = {
        {"Db-4[K]", R"(no piano sample is named "Db-4")"},
        {"#E-4[K]", R"(no piano sample is named "#E-4")"},
        {"(C-4.C-9)[K]", R"(no piano sample is named "C-9")"},
        {"C-4 [K]", R"(no piano sample is named "C-4 ")"},
        {"C-4[K],D-4[Z]", "Paragraph 1: it lasts 3.4028235e+38 beats"},
        {"C-4[K],D-4[ZZ]", R"(The song lasts "inf" beats)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.main);
        std::vector<std::string> got = warnings(c.main, "R");
        // One match among the warnings is enough, because a case can raise several: an unknown
        // length letter is reported by the parser too.
        EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const std::string& w) { return w.find(c.says) != std::string::npos; }))
            << ::testing::PrintToString(got);
    }
    // Every piano key at once on both lines: 176 notes.
    std::string all;
    for (int octave = 0; octave <= 8; ++octave)
        for (const char* pitch : {"C", "#C", "D", "#D", "E", "F", "#F", "G", "#G", "A", "#A", "B"}) {
            std::string name = std::string(pitch) + "-" + std::to_string(octave);
            // Cuts the twelve pitches of nine octaves down to a piano's 88 keys: three from octave
            // 0, all twelve from octaves 1 to 7, and only C-8 at the top (3 + 84 + 1).
            if ((octave == 0 && name != "A-0" && name != "#A-0" && name != "B-0") || (octave == 8 && name != "C-8")) continue;
            all += (all.empty() ? "" : ".") + name;
        }
    // Struck twice on the main line while the first chords still ring: 264.
    std::vector<std::string> crowd = warnings("(" + all + ")[K],(" + all + ")[K]", "(" + all + ")[K]");
    // The crowding is reported once for the sheet, not once per chord. The assert also guards the
    // crowd[0] reads below.
    ASSERT_EQ(crowd.size(), 1u) << ::testing::PrintToString(crowd);
    EXPECT_NE(crowd[0].find("notes sound at once at "), std::string::npos) << crowd[0];
    EXPECT_NE(crowd[0].find(", more than the " + std::to_string(AudioMixer::kMaxVoices) +
                            " voices the mixer has: the oldest are cut short"),
              std::string::npos)
        << crowd[0];
}

// Covers values that a fixed number of digits would spoil: the smallest and largest floats, a
// third, and 16777216, above which a float can no longer hold every whole number. Infinity is left
// out of the loop because its text is a JSON string, not a number.
TEST(SheetToolFormat, FloatsReadBackExactly) {
    const float values[] = {0.075f, 0.1f, 1.0f / 3, 1e-7f, 16777216.0f, 123456.79f, 1e-45f,
                            std::numeric_limits<float>::max(), -2.5f, 0.0f};
    for (float v : values) {
        std::string text = SheetTool::FormatFloat(v);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
        EXPECT_TRUE(nlohmann::json::parse(text).is_number()) << text;
    }
    EXPECT_EQ(SheetTool::FormatFloat(std::numeric_limits<float>::max()), "3.4028235e+38");
    EXPECT_EQ(SheetTool::FormatFloat(std::numeric_limits<float>::infinity()), "\"inf\"");
    // Control characters become escapes, but the two bytes of a complete UTF-8 character pass
    // through as they are.
    EXPECT_EQ(SheetTool::QuoteJson("a\"b\\c\n\x01\xc3\xa9"), "\"a\\\"b\\\\c\\n\\u0001\xc3\xa9\"");
    // The first two bytes of a three-byte character, with the third absent, are replaced one by
    // one, so two replacement characters come out.
    EXPECT_EQ(SheetTool::QuoteJson("cut \xe2\x82"), "\"cut \xef\xbf\xbd\xef\xbf\xbd\"");  // stays valid UTF-8
}

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool inside the test process, with string streams as its outputs. The arguments start
// at the command or option, without a program name.
ToolRun RunTool(std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = SheetTool::Run(args, out, err);
    return {status, out.str(), err.str()};
}

// Only builds the path, so it serves for a file that does not exist as well. The tool starts its
// report lines with this same text.
std::string Sheet(const char* name) { return (SheetData() / "Sheets" / name).string(); }

// Warnings alone leave the status at 0. The summary counts 2 paragraphs although inspect lists 3
// for the same sheet, since the one with too few score lines is left out.
TEST_F(SheetToolTest, CheckReportsEveryWarningByFile) {
    ToolRun good = RunTool({"check", Sheet("two_paragraphs.json"), Sheet("unknown_letters.json")});
    EXPECT_EQ(good.status, 0);
    EXPECT_NE(good.out.find(Sheet("two_paragraphs.json") +
                            ": Paragraph 2 has fewer than 2 score lines and is left out of the game\n"),
              std::string::npos);
    EXPECT_NE(good.out.find(Sheet("two_paragraphs.json") + ": ok, 2 paragraphs, 9 nodes, 13 beats, 6.5 s\n"),
              std::string::npos);
    EXPECT_NE(good.out.find(Sheet("unknown_letters.json") +
                            ": EmptyLengthByAlphaChar: Something wrong, not regconized character Y\n"),
              std::string::npos);

    // A file that fails does not stop the run: the missing one after the truncated one is still
    // reported, and the status covers them all.
    ToolRun mixed = RunTool({"check", Sheet("two_paragraphs.json"), Sheet("truncated.json"), Sheet("nowhere.json")});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.out.find(Sheet("truncated.json") + ": Parse song failed\n"), std::string::npos);
    EXPECT_NE(mixed.out.find(Sheet("truncated.json") + ": does not load\n"), std::string::npos);
    EXPECT_NE(mixed.out.find(Sheet("nowhere.json") + ": Source not found\n"), std::string::npos);
}

TEST_F(SheetToolTest, WarnsOfParagraphsTooFastToPlay) {
    // At 120 bpm a beat lasts 500 ms: a period of 1e-30 beats is gone in no
    // time, one of 0.02 beats (10 ms) still spans more than a 120 Hz frame.
    SheetReport report = SheetTool::Load(TextAsset("t", R"({"baseBpm": 120, "musics": [
        {"id": 1, "baseBeats": 1e-30, "scores": ["C-4[K]", "T"]},
        {"id": 2, "baseBeats": 0.02, "scores": ["C-4[K]", "T"]}]})"));
    ASSERT_TRUE(report.Loaded());
    ASSERT_EQ(report.warnings.size(), 1u);
    // rfind from position 0 compared with 0 means "starts with", which leaves the rest of the
    // message free to change.
    EXPECT_EQ(report.warnings[0].rfind("Paragraph 1: a tile would move more than its own length each frame", 0), 0u)
        << report.warnings[0];
}

TEST_F(SheetToolTest, InspectExitsByWhetherTheSheetLoads) {
    ToolRun good = RunTool({"inspect", Sheet("two_paragraphs.json")});
    EXPECT_EQ(good.status, 0);
    auto doc = nlohmann::json::parse(good.out);
    EXPECT_EQ(doc["paragraphs"].size(), 3u);
    EXPECT_EQ(doc["paragraphs"][0]["instruments"], nlohmann::json({"piano", "bass2", "drum"}));
    EXPECT_EQ(doc["paragraphs"][0]["nodes"].size(), 4u);
    // A core of names joined by @ stays one string in one note.
    EXPECT_EQ(doc["paragraphs"][2]["mainLine"][0]["core"], "G-4@A-4@B-4@C-5");

    ToolRun bad = RunTool({"inspect", Sheet("bad_score.json")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(nlohmann::json::parse(bad.out)["loaded"], false);
}

TEST_F(SheetToolTest, BadUsageAndBrokenAlphabet) {
    // In turn: nothing, a command without its file, one file too many, an unknown command, an
    // unknown option, and an option without its value.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"check"}, {"inspect", "a", "b"}, {"fix", "a"}, {"--verbose", "check", "a"}, {"--alphabet"}}) {
        ToolRun r = RunTool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: keyfall-sheet"), std::string::npos);
    }
    std::string broken = (SheetData() / "broken_alphabet" / "Private" / "ENCRYPT").string();
    ToolRun r = RunTool({"--alphabet", broken, "check", Sheet("two_paragraphs.json")});
    EXPECT_EQ(r.status, 2);
    // The alphabet is refused before the good sheet matters, and the exact match shows that
    // nothing else goes to the error stream.
    EXPECT_EQ(r.err, "keyfall-sheet: the notation alphabet \"" + broken +
                         "\" cannot be used: it holds 23 entries, 24 are needed\n");
}

}  // namespace
