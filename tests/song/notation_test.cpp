#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "song/song.h"
#include "song/song_parser.h"
#include "song_test_support.h"

using namespace kf;
using song_test::SongTest;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

using Notation = SongTest;

// The game's alphabet: rests Q..X, lengths H..O, silent set "QRSTUVWX",
// separators @ % $ ^ & ~ * for A..G.
TEST_F(Notation, EveryLetterHasItsValueAndOthersAreTheSentinel) {
    struct Row {
        char16_t letter;
        float asLength;
        float asRest;
    };
    const float S = kLengthSentinel;
    const Row rows[] = {
        {u'H', 8, S},     {u'I', 4, S},      {u'J', 2, S},      {u'K', 1, S},     {u'L', 0.5f, S},
        {u'M', 0.25f, S}, {u'N', 0.125f, S}, {u'O', 0.075f, S}, {u'Q', S, 8},     {u'R', S, 4},
        {u'S', S, 2},     {u'T', S, 1},      {u'U', S, 0.5f},   {u'V', S, 0.25f}, {u'W', S, 0.125f},
        {u'X', S, 0},     {u'k', S, S},      {u'@', S, S},      {u'\0', S, S},    {u'\u00e9', S, S},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.letter));
        EXPECT_EQ(SongNotation::NodeLengthByAlphaChar(r.letter), r.asLength);
        EXPECT_EQ(SongNotation::EmptyLengthByAlphaChar(r.letter), r.asRest);
    }
    EXPECT_TRUE(log.Has(LogLevel::Warning, "NodeLengthByAlphaChar: Something wrong, not regconized character Q"));
    EXPECT_TRUE(log.Has(LogLevel::Warning, "EmptyLengthByAlphaChar: Something wrong, not regconized character K"));
    EXPECT_TRUE(log.Has(LogLevel::Warning, "EmptyLengthByAlphaChar: Something wrong, not regconized character \u00e9"));
}

TEST_F(Notation, ScoreTextGivesCoreNodeAndLength) {
    struct Row {
        const char* text;
        const char* core;
        float length;
        size_t warnings;
    };
    const Row rows[] = {
        {"C-4[K]", "C-4", 1, 0},
        {"C-4[KL]", "C-4", 1.5f, 0},  // letters of a block add up
        {"#A-3[O]", "#A-3", 0.075f, 0},
        {"[K]C-4", "C-4", 1, 0},             // the block may stand anywhere
        {"C-4[K]{2}", "C-4", 1, 0},          // brace block cut out and ignored
        {"{1}C-4{1}[J]", "C-4", 2, 0},       // every occurrence of it
        {"C-4[K]E-4[K]", "C-4E-4", 1, 0},    // two identical blocks: both go, one counts
        {"C-4[K]E-4[J]", "C-4E-4[J]", 1, 0}, // only the first block is the length
        {"[[K]C-4", "C-4", 1, 0},            // inner "[" are dropped from the block
        {"C-4[]", "C-4", 0, 0},
        {" C-4[K]\t", " C-4\t", 1, 0},  // nothing is trimmed
        {"(C-4.E-4.G-4)[J]", "(C-4.E-4.G-4)", 2, 0},
        {"C-4@E-4@G-4[K]", "C-4@E-4@G-4", 1, 0},
        {"RT", "RT", 5, 0},  // rests add up
        {"TX", "TX", 1, 0},  // the zero-beat rest adds nothing beside others
        {"X", "X", kLengthSentinel, 1},         // ... and alone is refused
        {"C-4[Z]", "C-4", kLengthSentinel, 1},  // an unknown length letter
        {"C-4[ZK]", "C-4", kLengthSentinel, 1}, // the sentinel absorbs small lengths
        {"C-4[ZZ]", "C-4", kInf, 2},            // two sentinels overflow
        {"C-4[", "C-4[", kInf, 4},              // "[" without "]": a rest of unknown letters
        {"TY", "TY", kLengthSentinel, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        log.Clear();
        auto score = SongScore::ParsedFromData(r.text, "bass");
        ASSERT_TRUE(score.has_value());
        EXPECT_EQ(score->CoreNode, r.core);
        EXPECT_EQ(score->Length, r.length);
        EXPECT_EQ(score->InstrumentKey, "bass");
        EXPECT_EQ(log.Count(LogLevel::Warning), r.warnings);
    }
    log.Clear();
    SongScore::ParsedFromData("X", "piano");
    EXPECT_TRUE(log.Has(LogLevel::Warning, "Empty symbol not found: X"));
}

TEST_F(Notation, ScoresThatDoNotParse) {
    struct Row {
        const char* text;
        const char* warning;
    };
    const Row rows[] = {
        {"]C-4[K", "Parse song score failed: ]C-4[K"},          // brackets out of order
        {"C-4}[K]{", "Parse song score failed: C-4}[K]{"},      // braces out of order
        {"{[}C-4]", "Parse song score failed: {[}C-4]"},        // the block went with the braces
        {"", "Something wrong, data invalid: "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        log.Clear();
        EXPECT_FALSE(SongScore::ParsedFromData(r.text, "piano").has_value());
        EXPECT_EQ(Warnings(), std::vector<std::string>{r.warning});
    }
    EXPECT_FALSE(SongScore::ParsedFromData(std::nullopt, "piano").has_value());
    EXPECT_FALSE(SongBar::ParsedFromData(std::nullopt, "piano").has_value());
    EXPECT_FALSE(SongLine::ParsedFromData(std::nullopt, "piano").has_value());
    EXPECT_TRUE(log.Has(LogLevel::Warning, "Something wrong, data invalid"));
}

TEST_F(Notation, LinesCutIntoBarsAndScoresSkippingEmptyPieces) {
    auto line = SongLine::ParsedFromData(";C-4[K],,D-4[L],;;E-4[J];,;", "drum");
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->SongBars.size(), 3u);  // the lone "," makes a bar without scores
    EXPECT_EQ(line->SongBars[0].BarScores.size(), 2u);
    EXPECT_EQ(line->SongBars[0].Length, 1.5f);
    EXPECT_EQ(line->SongBars[1].BarScores.size(), 1u);
    EXPECT_EQ(line->SongBars[2].BarScores.size(), 0u);
    EXPECT_EQ(line->Length, 3.5f);
    EXPECT_EQ(line->SongBars[1].BarScores[0].InstrumentKey, "drum");

    auto empty = SongLine::ParsedFromData("", "piano");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->SongBars.empty());

    log.Clear();
    EXPECT_FALSE(SongLine::ParsedFromData("C-4[K];D-4[K],]x[", "piano").has_value());
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"Parse song score failed: ]x[",
                                                    "Parse song bar failed: D-4[K],]x[", "Parse song line failed"}));
}

TEST_F(Notation, LengthFunctionsOnMissingText) {
    EXPECT_EQ(SongNotation::NodeLengthByAlphaString(std::nullopt), 0.0f);
    EXPECT_EQ(SongNotation::NodeLengthByAlphaString(""), 0.0f);
    EXPECT_EQ(SongNotation::NodeLengthByInBlockAlphaString(std::nullopt), kLengthSentinel);
    EXPECT_EQ(SongNotation::NodeLengthByInBlockAlphaString("[HL]"), 8.5f);
    EXPECT_EQ(SongNotation::EmptyLengthByAlphaString(""), kLengthSentinel);
    EXPECT_EQ(SongNotation::InstrumentIndexByInBlockIndexString(std::nullopt), "UNK");
    EXPECT_EQ(SongNotation::InstrumentIndexByInBlockIndexString("{12}"), "12");
    EXPECT_EQ(SongNotation::BeatBaseTime(120), 0.5f);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "Empty symbol not found: "));
}

TEST_F(Notation, SilentText) {
    struct Row {
        const char* text;
        bool silent;
    };
    const Row rows[] = {
        {"", true},       {"T", true},     {"QRSTUVWX", true}, {"XXT", true},
        {"TK", false},    {"C-4", false},  {"empty", false},   {"T ", false},
        {"T\u00e9", false},
    };
    for (const Row& r : rows) EXPECT_EQ(SongNotation::IsEmptySound(r.text), r.silent) << r.text;
}

TEST_F(Notation, ComplexNodesCutAtTheDecidingSeparator) {
    struct Row {
        const char* core;
        char separator;
        ComplexStep step;
        std::vector<std::string> parts;
    };
    const Row rows[] = {
        {"C-4@E-4@G-4", 'A', ComplexStep::Quarter, {"C-4", "E-4", "G-4"}},
        {"C-4%E-4@G-4", 'A', ComplexStep::Quarter, {"C-4%E-4", "G-4"}},  // A decides over B
        {"C-4%E-4^G-4", 'D', ComplexStep::Quarter, {"C-4%E-4", "G-4"}},  // then D
        {"C-4%E-4$G-4", 'B', ComplexStep::Eighth, {"C-4", "E-4$G-4"}},
        {"C-4$E-4&G-4", 'C', ComplexStep::Sixteenth, {"C-4", "E-4&G-4"}},
        {"C-4&E-4~G-4", 'E', ComplexStep::Eighth, {"C-4", "E-4~G-4"}},
        {"C-4~E-4*G-4", 'F', ComplexStep::Roll, {"C-4", "E-4*G-4"}},
        {"C-4*E-4", 'G', ComplexStep::Roll, {"C-4", "E-4"}},
        {"(C-4.E-4)@G-4@", 'A', ComplexStep::Quarter, {"C-4.E-4", "G-4", ""}},  // trailing step kept
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.core);
        EXPECT_TRUE(SongNotation::IsComplexNode(r.core));
        auto cut = SongNotation::CutComplexNode(r.core);
        ASSERT_TRUE(cut.has_value());
        EXPECT_EQ(cut->separator, r.separator);
        EXPECT_EQ(cut->step, r.step);
        EXPECT_EQ(cut->parts, r.parts);
    }
    // The part that still holds another separator is itself complex, which
    // is how the player knows to refuse it.
    EXPECT_TRUE(SongNotation::IsComplexNode(SongNotation::CutComplexNode("C-4%E-4@G-4")->parts[0]));
    EXPECT_FALSE(SongNotation::IsComplexNode("(C-4.E-4.G-4)"));
    EXPECT_FALSE(SongNotation::CutComplexNode("C-4").has_value());
}

TEST(NotationMarkers, RemovedBeforeParsing) {
    struct Row {
        const char* text;
        const char* result;
    };
    const Row rows[] = {
        {"3<C-4[K]>", "C-4[K]"},
        {"10<C-4[K]>", "C-4[K]"},  // 10 goes whole, no stray 1
        {"0<1<2<3<4<5<6<7<8<9<10<x", "x"},
        {"110<", "1"},         // only the marker itself
        {"11<", "1"},          // 11 is no marker: its "1<" is
        {"a<b>c", "a<bc"},     // "<" without a number stays, every ">" goes
        {"19<<", ""},          // the passes run in order: "9<" then "1<"
        {"no markers", "no markers"},
    };
    for (const Row& r : rows) EXPECT_EQ(SongNotation::ResampleSongData(r.text), r.result) << r.text;
}

TEST(NotationRemoveAll, LeftToRightWithoutOverlap) {
    EXPECT_EQ(RemoveAll("aaaa", "aa"), "");
    EXPECT_EQ(RemoveAll("aaa", "aa"), "a");
    EXPECT_EQ(RemoveAll("abab", ""), "abab");
    const std::string longPattern(40, 'x');
    EXPECT_EQ(RemoveAll("y" + longPattern + "xy" + longPattern + longPattern + "z", longPattern), "yxyz");
    // The joined text may form a new occurrence; it stays, as one pass leaves it.
    EXPECT_EQ(RemoveAll("[[K]K]", "[K]"), "[K]");
}

// The alphabet resource: 24 entries cut at single spaces.
TEST(NotationAlphabet, BrokenAlphabetsAreRefusedAndLeaveNoLetters) {
    const std::string good = "Q R S T U V W X H I J K L M N O QRSTUVWX @ % $ ^ & ~ *";
    struct Row {
        std::optional<std::string> text;
        const char* error;
    };
    const Row rows[] = {
        {std::nullopt, "the resource is missing"},
        {"Q R S T U V W X H I J K L M N O QRSTUVWX @ % $ ^ & ~", "it holds 23 entries, 24 are needed"},
        {"Q R S T U V W X H I J K L M N O QRSTUVWX @ % $ ^ & ~  *", "entry 24 is empty"},  // two spaces
        {"Q R S T U V W X H I J K L M N O  @ % $ ^ & ~ *", "entry 17 is empty"},
        {"", "it holds 1 entries, 24 are needed"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.error);
        ASSERT_EQ(SongNotation::LoadAlphabet(good), std::nullopt);
        auto error = SongNotation::LoadAlphabet(r.text ? std::optional<std::string_view>(*r.text) : std::nullopt);
        EXPECT_EQ(error, std::optional<std::string>(r.error));
        EXPECT_EQ(SongNotation::AlphabetError(), r.error);
        EXPECT_EQ(SongNotation::Alphabet().LENGTH_CHAR_D, u'\0');
        EXPECT_TRUE(SongNotation::Alphabet().COMPLEX_STRI_A.empty());
    }
    // Only first characters count, so a line break after the last entry and
    // entries beyond the 24th are harmless.
    ASSERT_EQ(SongNotation::LoadAlphabet(good + "\n"), std::nullopt);
    EXPECT_EQ(SongNotation::Alphabet().COMPLEX_CHAR_G, u'*');
    ASSERT_EQ(SongNotation::LoadAlphabet("Qx R S T U V W X H I J K L M N O QRSTUVWX @ % $ ^ & ~ * extra"), std::nullopt);
    EXPECT_EQ(SongNotation::Alphabet().EMPTY_CHAR_A, u'Q');
    EXPECT_EQ(SongNotation::Alphabet().AVAILABLE_EMPTY_LETTERS, u"QRSTUVWX");
    EXPECT_EQ(SongNotation::Alphabet().COMPLEX_STRI_D, "^");
    EXPECT_TRUE(SongNotation::AlphabetError().empty());
}

}  // namespace
