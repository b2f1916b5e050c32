/*
 * Turns the text of a song sheet into a Song and answers questions about its notation letters.
 * LoadAlphabet fills one shared AlphabetState from a space-separated resource, and the length,
 * rest, silence and separator queries read that state, so it has to be loaded before their answers
 * mean anything. ParseSong takes a separate path: it strips playback markers from the raw text,
 * checks the nesting, parses the JSON and hands the tree to Song::ParsedFromData. It does not
 * itself check that an alphabet is loaded.
 */
#include "song/song_parser.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "song/song.h"
#include "song/text_units.h"

namespace kf {

namespace {

using text_units::ForEachUnit;
using text_units::UnitToUtf8;

// 8 rest letters, 8 length letters, 1 set of silent letters and 7 separators.
constexpr size_t kAlphabetEntries = 24;
// Indexed by what Lookup returns, so the order must match LengthChars: LENGTH_CHAR_A is index 0, 8
// beats. The last value is 0.075, not half of the one before it.
constexpr std::array<float, 8> kLengthValues{8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.075f};
// Same order as RestChars. The last rest letter is worth 0, which EmptyLengthByAlphaString cannot
// tell from finding nothing.
constexpr std::array<float, 8> kRestValues{8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0f};
// A sheet is three levels deep; anything far deeper is not a sheet, and
// refusing it early keeps a hostile file from building a huge tree.
constexpr int kMaxJsonDepth = 32;

// The three tables are derived from letters, so code that replaces letters must call Rebuild
// afterwards or ASCII lookups keep answering for the old alphabet.
struct AlphabetState {
    NotationAlphabet letters;
    std::string error;
    int generation = -1;  // engine generation in which loading began
    // ASCII fast paths: index of the first matching letter, or -1.
    std::array<int8_t, 128> lengthIndex{};
    std::array<int8_t, 128> restIndex{};
    std::array<bool, 128> silent{};

    // The member initialisers leave the index tables at 0, which is a valid index meaning 8 beats.
    // Rebuild turns those entries into -1.
    AlphabetState() { Rebuild(); }

    std::array<char16_t, 8> LengthChars() const {
        const auto& a = letters;
        return {a.LENGTH_CHAR_A, a.LENGTH_CHAR_B, a.LENGTH_CHAR_C, a.LENGTH_CHAR_D,
                a.LENGTH_CHAR_E, a.LENGTH_CHAR_F, a.LENGTH_CHAR_G, a.LENGTH_CHAR_H};
    }
    std::array<char16_t, 8> RestChars() const {
        const auto& a = letters;
        return {a.EMPTY_CHAR_A, a.EMPTY_CHAR_B, a.EMPTY_CHAR_C, a.EMPTY_CHAR_D,
                a.EMPTY_CHAR_E, a.EMPTY_CHAR_F, a.EMPTY_CHAR_G, a.EMPTY_CHAR_H};
    }

    // Before a load all letters are the zero character, so only code 0 gets an index and nothing
    // is silent.
    void Rebuild() {
        lengthIndex.fill(-1);
        restIndex.fill(-1);
        silent.fill(false);
        auto len = LengthChars();
        auto rest = RestChars();
        // Filled backwards so that the first letter of the table wins when
        // two entries share a character.
        for (int i = 7; i >= 0; --i) {
            // Letters from 128 up would fall outside the table; Lookup finds those by scanning
            // chars instead.
            if (len[i] < 128) lengthIndex[len[i]] = int8_t(i);
            if (rest[i] < 128) restIndex[rest[i]] = int8_t(i);
        }
        for (char16_t u : letters.AVAILABLE_EMPTY_LETTERS)
            if (u < 128) silent[u] = true;
    }

    // The table and chars must describe the same kind of letter. For ASCII the table is complete,
    // so its -1 is final; the scan below also returns the first match, so both paths settle
    // duplicates alike.
    static int Lookup(const std::array<int8_t, 128>& table, const std::array<char16_t, 8>& chars, char16_t c) {
        if (c < 128) return table[c];
        for (int i = 0; i < 8; ++i)
            if (chars[i] == c) return i;
        return -1;
    }
};

// Built on first use and kept for the whole process, so it outlives a single engine run. That is
// why it records a generation.
AlphabetState& State() {
    static AlphabetState state;
    return state;
}

// The deciding order of the separators.
struct SeparatorRole {
    char letter;
    ComplexStep step;
    // A pointer to member lets the table be constexpr while the separator's text is read from
    // whichever alphabet is loaded at the time.
    const std::string NotationAlphabet::*text;
};
// The first entry found in a node decides the cut. A node holding both D and B is cut at D into
// quarter steps, and B stays inside a part.
constexpr std::array<SeparatorRole, 7> kSeparatorOrder{{
    {'A', ComplexStep::Quarter, &NotationAlphabet::COMPLEX_STRI_A},
    {'D', ComplexStep::Quarter, &NotationAlphabet::COMPLEX_STRI_D},
    {'B', ComplexStep::Eighth, &NotationAlphabet::COMPLEX_STRI_B},
    {'C', ComplexStep::Sixteenth, &NotationAlphabet::COMPLEX_STRI_C},
    {'E', ComplexStep::Eighth, &NotationAlphabet::COMPLEX_STRI_E},
    {'F', ComplexStep::Roll, &NotationAlphabet::COMPLEX_STRI_F},
    {'G', ComplexStep::Roll, &NotationAlphabet::COMPLEX_STRI_G},
}};

// Compares single bytes, so chars must be ASCII; the bytes of longer UTF-8 characters are all 128
// or above and never match.
std::string RemoveChars(std::string_view text, std::string_view chars) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (chars.find(c) == std::string_view::npos) out += c;
    return out;
}

// Whether brackets open deeper than the limit anywhere outside strings.
// Exact for well-formed JSON; for anything else the parser has the last word.
bool NestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the character after a backslash, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 32, the 33rd bracket open at once ends the scan.
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::string JsonErrorText(const char* what) {
    std::string_view text = what;
    // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
    if (!text.empty() && text.front() == '[')
        if (size_t end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
    return text_units::Clip(text, 300);
}

}  // namespace

// Text joined by a removal is not searched again: taking "ab" out of "aabb" leaves "ab". An empty
// pattern must return early, since it would match everywhere without advancing.
std::string RemoveAll(std::string_view text, std::string_view what) {
    const size_t m = what.size();
    if (m == 0 || text.size() < m) return std::string(text);
    std::string out;
    out.reserve(text.size());
    // A plain search can cost text times pattern, so capping the pattern at 16 keeps this path
    // linear too.
    if (m <= 16) {
        size_t from = 0;
        for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, from)) {
            out.append(text.substr(from, at - from));
            from = at + m;
        }
        out.append(text.substr(from));
        return out;
    }
    // Long patterns (a brace or length block can be as long as the score)
    // go through Knuth-Morris-Pratt so that removal stays linear.
    std::vector<size_t> border(m, 0);
    // border[i] is the length of the longest proper prefix of the pattern that also ends at i; for
    // "abab" it is 0, 0, 1, 2.
    for (size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && what[i] != what[k]) k = border[k - 1];
        if (what[i] == what[k]) ++k;
        border[i] = k;
    }
    size_t from = 0;
    // k counts the pattern characters matched up to i. A mismatch shortens k through border, and i
    // never moves back.
    for (size_t i = 0, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != what[k]) k = border[k - 1];
        if (text[i] == what[k]) ++k;
        // The reset to 0 also keeps what[k] in range on the next pass, and since a new match needs
        // m fresh characters, at never falls before from.
        if (k == m) {
            size_t at = i + 1 - m;
            out.append(text.substr(from, at - from));
            from = i + 1;
            k = 0;  // occurrences do not overlap
        }
    }
    out.append(text.substr(from));
    return out;
}

bool SongNotation::ENCRYPT() {
    log::Info("Now begin encrypt");
    // LoadAlphabet stamps this again, but setting it here makes ENCRYPTED true while the resource
    // is still being read.
    State().generation = Engine::Generation();
    auto asset = LoadTextAsset(kAlphabetResource);
    // The view borrows asset's text, which lives until the end of this function; the alphabet
    // keeps its own copies.
    auto error = LoadAlphabet(asset ? std::optional<std::string_view>(asset->text) : std::nullopt);
    if (error) {
        log::Error("[SongParser] The notation alphabet \"{}\" cannot be used: {}", kAlphabetResource, *error);
        return false;
    }
    return true;
}

// Also true after a failed load; AlphabetError tells the two apart. When the generation changes
// this turns false, though the old letters stay until the next load.
bool SongNotation::ENCRYPTED() { return State().generation == Engine::Generation(); }

const std::string& SongNotation::AlphabetError() { return State().error; }

// Refers to the live state, so a later load changes what a held reference shows.
const NotationAlphabet& SongNotation::Alphabet() { return State().letters; }

// Checks every needed entry before replacing the letters. A refusal does not keep the previous
// alphabet but resets it to blank.
std::optional<std::string> SongNotation::LoadAlphabet(std::optional<std::string_view> text) {
    AlphabetState& st = State();
    st.generation = Engine::Generation();
    auto refuse = [&](std::string why) -> std::optional<std::string> {
        st.letters = NotationAlphabet{};
        st.Rebuild();
        st.error = why;
        return why;
    };
    if (!text) return refuse("the resource is missing");

    // Entries are cut at every single space; nothing is trimmed or merged.
    std::vector<std::string_view> entries;
    // Two spaces in a row produce an empty entry, which is refused below if it falls among the
    // first 24.
    for (size_t start = 0;;) {
        size_t end = text->find(' ', start);
        if (end == std::string_view::npos) {
            entries.push_back(text->substr(start));
            break;
        }
        entries.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    // Entries beyond the 24th are accepted and ignored.
    if (entries.size() < kAlphabetEntries)
        return refuse(fmt::format("it holds {} entries, {} are needed", entries.size(), kAlphabetEntries));

    std::array<char16_t, kAlphabetEntries> first{};
    for (size_t i = 0; i < kAlphabetEntries; ++i) {
        if (entries[i].empty()) return refuse(fmt::format("entry {} is empty", i + 1));
        if (!text_units::IsValidUtf8(entries[i])) return refuse(fmt::format("entry {} is not UTF-8 text", i + 1));
        char16_t unit = 0;
        int units = 0;
        // Keeps the first unit and stops at the second, so the rest of a longer entry is ignored,
        // except for entry 17, which is read in full below.
        ForEachUnit(entries[i], [&](char16_t u) {
            if (units++ == 0) unit = u;
            return units < 2;
        });
        // Characters above U+FFFF take two units, and letters are compared one unit at a time.
        // U+1D15E, for example, begins with 0xD834 and is refused.
        if (unit >= 0xD800 && unit <= 0xDFFF)
            return refuse(fmt::format("entry {} does not begin with a 16-bit character", i + 1));
        first[i] = unit;
    }

    // The order of these assignments is the file format: entries 1 to 8 are rests, 9 to 16
    // lengths, 17 the silent set and 18 to 24 separators.
    NotationAlphabet a;
    a.EMPTY_CHAR_A = first[0];
    a.EMPTY_CHAR_B = first[1];
    a.EMPTY_CHAR_C = first[2];
    a.EMPTY_CHAR_D = first[3];
    a.EMPTY_CHAR_E = first[4];
    a.EMPTY_CHAR_F = first[5];
    a.EMPTY_CHAR_G = first[6];
    a.EMPTY_CHAR_H = first[7];
    a.LENGTH_CHAR_A = first[8];
    a.LENGTH_CHAR_B = first[9];
    a.LENGTH_CHAR_C = first[10];
    a.LENGTH_CHAR_D = first[11];
    a.LENGTH_CHAR_E = first[12];
    a.LENGTH_CHAR_F = first[13];
    a.LENGTH_CHAR_G = first[14];
    a.LENGTH_CHAR_H = first[15];
    ForEachUnit(entries[16], [&](char16_t u) {
        a.AVAILABLE_EMPTY_LETTERS += u;
        return true;
    });
    a.COMPLEX_CHAR_A = first[17];
    a.COMPLEX_CHAR_B = first[18];
    a.COMPLEX_CHAR_C = first[19];
    a.COMPLEX_CHAR_D = first[20];
    a.COMPLEX_CHAR_E = first[21];
    a.COMPLEX_CHAR_F = first[22];
    a.COMPLEX_CHAR_G = first[23];
    // These must stay in step with the characters above, because cutting and complex tests search
    // only the strings.
    a.COMPLEX_STRI_A = UnitToUtf8(a.COMPLEX_CHAR_A);
    a.COMPLEX_STRI_B = UnitToUtf8(a.COMPLEX_CHAR_B);
    a.COMPLEX_STRI_C = UnitToUtf8(a.COMPLEX_CHAR_C);
    a.COMPLEX_STRI_D = UnitToUtf8(a.COMPLEX_CHAR_D);
    a.COMPLEX_STRI_E = UnitToUtf8(a.COMPLEX_CHAR_E);
    a.COMPLEX_STRI_F = UnitToUtf8(a.COMPLEX_CHAR_F);
    a.COMPLEX_STRI_G = UnitToUtf8(a.COMPLEX_CHAR_G);

    st.letters = std::move(a);
    st.Rebuild();
    st.error.clear();
    return std::nullopt;
}

float SongNotation::NodeLengthByAlphaChar(char16_t c) {
    const AlphabetState& st = State();
    int i = AlphabetState::Lookup(st.lengthIndex, st.LengthChars(), c);
    if (i < 0) {
        log::Warning("NodeLengthByAlphaChar: Something wrong, not regconized character {}", UnitToUtf8(c));
        return kLengthSentinel;
    }
    return kLengthValues[i];
}

float SongNotation::EmptyLengthByAlphaChar(char16_t c) {
    const AlphabetState& st = State();
    int i = AlphabetState::Lookup(st.restIndex, st.RestChars(), c);
    if (i < 0) {
        log::Warning("EmptyLengthByAlphaChar: Something wrong, not regconized character {}", UnitToUtf8(c));
        return kLengthSentinel;
    }
    return kRestValues[i];
}

// Letters D and E give 1 + 0.5 = 1.5. Adding ordinary lengths to one sentinel leaves it unchanged
// by rounding, so a single bad letter yields exactly kLengthSentinel.
float SongNotation::NodeLengthByAlphaString(std::optional<std::string_view> text) {
    if (!text) return 0.0f;
    float sum = 0.0f;
    ForEachUnit(*text, [&](char16_t u) {
        sum += NodeLengthByAlphaChar(u);
        return true;
    });
    return sum;
}

// Unlike NodeLengthByAlphaString, a missing text gives the sentinel, while "[]" gives 0.
float SongNotation::NodeLengthByInBlockAlphaString(std::optional<std::string_view> block) {
    if (!block) return kLengthSentinel;
    // The letters of the block without its brackets, summed as they come.
    float sum = 0.0f;
    ForEachUnit(*block, [&](char16_t u) {
        if (u != u'[' && u != u']') sum += NodeLengthByAlphaChar(u);
        return true;
    });
    return sum;
}

float SongNotation::EmptyLengthByAlphaString(std::string_view text) {
    float sum = 0.0f;
    ForEachUnit(text, [&](char16_t u) {
        sum += EmptyLengthByAlphaChar(u);
        return true;
    });
    // A sum of 0 comes from an empty text or one made only of the 0-beat rest letter, and both end
    // in the sentinel.
    if (sum > 0.0f) return sum;
    log::Warning("Empty symbol not found: {}", text);
    return kLengthSentinel;
}

// "{2}" gives "2", and "{}" gives an empty string, not "UNK".
std::string SongNotation::InstrumentIndexByInBlockIndexString(std::optional<std::string_view> block) {
    if (!block) return "UNK";
    return RemoveChars(*block, "{}");
}

bool SongNotation::IsEmptySound(std::string_view text) {
    const AlphabetState& st = State();
    const std::u16string& set = st.letters.AVAILABLE_EMPTY_LETTERS;
    bool silent = true;
    // Returning silent stops the walk at the first sounding unit, so the last value assigned is
    // the answer.
    ForEachUnit(text, [&](char16_t u) {
        silent = u < 128 ? st.silent[u] : set.find(u) != std::u16string::npos;
        return silent;
    });
    return silent;
}

// Any separator will do here, so the table's order matters only to CutComplexNode.
bool SongNotation::IsComplexNode(std::string_view core) {
    const NotationAlphabet& a = State().letters;
    for (const auto& role : kSeparatorOrder) {
        const std::string& sep = a.*role.text;
        // An alphabet that is not loaded has no separators at all.
        if (!sep.empty() && core.find(sep) != std::string_view::npos) return true;
    }
    return false;
}

std::optional<ComplexCut> SongNotation::CutComplexNode(std::string_view core) {
    const NotationAlphabet& a = State().letters;
    // Done before the search so that no part carries a parenthesis.
    std::string text = RemoveChars(core, "()");
    for (const auto& role : kSeparatorOrder) {
        const std::string& sep = a.*role.text;
        // An empty separator would be found at every position and the loop below would never
        // advance.
        if (sep.empty() || text.find(sep) == std::string::npos) continue;
        ComplexCut cut;
        cut.separator = role.letter;
        cut.step = role.step;
        // n separators give n + 1 parts, so two in a row leave an empty part between them.
        for (size_t start = 0;;) {
            size_t end = text.find(sep, start);
            if (end == std::string::npos) {
                cut.parts.push_back(text.substr(start));
                break;
            }
            cut.parts.push_back(text.substr(start, end - start));
            // A separator can take up to three bytes in UTF-8, so the step is its size, not 1.
            start = end + sep.size();
        }
        return cut;
    }
    return std::nullopt;
}

// Works on the raw sheet, so markers inside JSON strings go as well: "3<ab>" loses "3<", then ">",
// and becomes "ab". A "<" with no digit before it stays.
std::string SongNotation::ResampleSongData(std::string_view text) {
    std::string out(text);
    // 10 first, so that its marker never leaves a stray "1" behind. Without
    // any "<" there is no marker to look for.
    const bool markers = out.find('<') != std::string::npos;
    for (int n = 10; markers && n >= 0; --n) {
        std::string marker = std::to_string(n) + "<";
        if (out.find(marker) != std::string::npos) out = RemoveAll(out, marker);
    }
    if (out.find('>') != std::string::npos) out = RemoveAll(out, ">");
    return out;
}

std::shared_ptr<Song> SongNotation::ParseSong(const std::optional<TextAsset>& asset) {
    if (!asset) {
        log::Warning("Source not found");
        return nullptr;
    }
    std::string text = ResampleSongData(asset->text);
    // Must come before the parse, which would otherwise build the whole tree first.
    if (NestsDeeperThan(text, kMaxJsonDepth)) {
        log::Warning("The sheet is not a song sheet: its JSON nests deeper than {} levels", kMaxJsonDepth);
        log::Warning("Parse song failed");
        return nullptr;
    }
    nlohmann::json doc;
    // Turns the parser's exceptions, including the one for empty text, into a logged nullptr.
    // Song::ParsedFromData runs outside this try.
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        log::Warning("The sheet is not valid JSON: {}", JsonErrorText(e.what()));
        log::Warning("Parse song failed");
        return nullptr;
    }
    // doc is destroyed on return, so the Song must not keep pointers into it.
    return Song::ParsedFromData(&doc);
}

std::shared_ptr<Song> SongNotation::ParseSong(std::string_view resourceName) {
    return ParseSong(LoadTextAsset(resourceName));
}

// No running engine and a failed load both give nullopt, so callers cannot tell them apart.
std::optional<TextAsset> SongNotation::LoadTextAsset(std::string_view path) {
    Engine* engine = Engine::Current();
    if (!engine) return std::nullopt;
    auto text = engine->resources().LoadText(path);
    if (!text) return std::nullopt;
    return TextAsset(std::string(path), std::move(*text));
}

}  // namespace kf
