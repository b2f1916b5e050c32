// The note notation of song sheets: the notation alphabet (loaded once from
// the "Private/ENCRYPT" resource), the length of a score's letters, silent
// text, complex nodes, and the entry points that turn a sheet into a Song.
// This is the reading half of SongParser; sound/song_player.h adds the half
// that sounds a score, and its SongParser is the one the game calls.
//
// Texts are UTF-8; the alphabet's characters are compared as 16-bit text
// units, so a letter is one unit and every comparison is exact.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "song/song_constants.h"

namespace kf {

class Song;

// A text resource: its path (for messages) and its whole text.
struct TextAsset {
    TextAsset(std::string assetName, std::string assetText) : name(std::move(assetName)), text(std::move(assetText)) {}
    std::string name;
    std::string text;
};

// The notation alphabet, by role. Before loading every character is the zero
// character and every string is empty.
struct NotationAlphabet {
    // Rest letters: 8, 4, 2, 1, 0.5, 0.25, 0.125 and 0 beats.
    char16_t EMPTY_CHAR_A = 0, EMPTY_CHAR_B = 0, EMPTY_CHAR_C = 0, EMPTY_CHAR_D = 0;
    char16_t EMPTY_CHAR_E = 0, EMPTY_CHAR_F = 0, EMPTY_CHAR_G = 0, EMPTY_CHAR_H = 0;
    // Length letters: 8, 4, 2, 1, 0.5, 0.25, 0.125 and 0.075 beats.
    char16_t LENGTH_CHAR_A = 0, LENGTH_CHAR_B = 0, LENGTH_CHAR_C = 0, LENGTH_CHAR_D = 0;
    char16_t LENGTH_CHAR_E = 0, LENGTH_CHAR_F = 0, LENGTH_CHAR_G = 0, LENGTH_CHAR_H = 0;
    // Every unit of this entry is a silent letter.
    std::u16string AVAILABLE_EMPTY_LETTERS;
    // Complex separators: A and D quarter steps, B and E eighth steps,
    // C sixteenth steps, F and G a repeated roll.
    char16_t COMPLEX_CHAR_A = 0, COMPLEX_CHAR_B = 0, COMPLEX_CHAR_C = 0, COMPLEX_CHAR_D = 0;
    char16_t COMPLEX_CHAR_E = 0, COMPLEX_CHAR_F = 0, COMPLEX_CHAR_G = 0;
    // The same separators as UTF-8 strings, for "contains" tests.
    std::string COMPLEX_STRI_A, COMPLEX_STRI_B, COMPLEX_STRI_C, COMPLEX_STRI_D;
    std::string COMPLEX_STRI_E, COMPLEX_STRI_F, COMPLEX_STRI_G;
};

enum class ComplexStep { Quarter, Eighth, Sixteenth, Roll };

// A complex core node cut at its deciding separator.
struct ComplexCut {
    char separator = 0;  // 'A' ... 'G': which alphabet entry decided the cut
    ComplexStep step = ComplexStep::Quarter;
    std::vector<std::string> parts;  // in playing order; empty parts are kept
};

class SongNotation {
public:
    SongNotation() = delete;

    static constexpr std::string_view kAlphabetResource = "Private/ENCRYPT";
    // A sheet is text of a few hundred kilobytes; a file far larger is not
    // read as one.
    static constexpr size_t kMaxSheetBytes = size_t(64) << 20;

    // Loads the alphabet from the running engine's resources. Marks loading as
    // begun first, so a broken resource is never retried. False (with an
    // error naming the resource) when the alphabet is unusable; every letter
    // is then unknown.
    static bool ENCRYPT();
    // Whether loading has begun in this run of the engine.
    static bool ENCRYPTED();
    // Fills the alphabet from the text of an alphabet resource (nullopt: the
    // resource is missing). Returns why the text is unusable, or nullopt.
    static std::optional<std::string> LoadAlphabet(std::optional<std::string_view> text);
    // Why the last load failed; empty after a good load.
    static const std::string& AlphabetError();
    static const NotationAlphabet& Alphabet();

    static float NodeLengthByAlphaChar(char16_t c);
    static float EmptyLengthByAlphaChar(char16_t c);
    // Sum of the length letters; 0 for a missing text.
    static float NodeLengthByAlphaString(std::optional<std::string_view> text);
    // A "[...]" block: the length of the letters inside; the sentinel for a
    // missing text.
    static float NodeLengthByInBlockAlphaString(std::optional<std::string_view> block);
    // Sum of the rest letters when above 0, otherwise the sentinel.
    static float EmptyLengthByAlphaString(std::string_view text);
    // A "{...}" block without its braces; "UNK" for a missing text.
    static std::string InstrumentIndexByInBlockIndexString(std::optional<std::string_view> block);
    // True when every unit of the text is a silent letter (the empty text too).
    static bool IsEmptySound(std::string_view text);
    static float BeatBaseTime(float baseBpm) { return 60.0f / baseBpm; }

    // Whether a core node holds one of the complex separators.
    static bool IsComplexNode(std::string_view core);
    // Removes the parentheses and cuts at the first separator present in the
    // order A, D, B, C, E, F, G; nullopt when the node is not complex. A part
    // that still holds another separator is for the player to refuse.
    static std::optional<ComplexCut> CutComplexNode(std::string_view core);

    // Removes the "10<" ... "0<" markers (10 first) and then every ">".
    static std::string ResampleSongData(std::string_view text);

    // A sheet to a Song: nullptr when the resource is missing or the sheet
    // does not load; the reasons are logged as warnings.
    static std::shared_ptr<Song> ParseSong(const std::optional<TextAsset>& asset);
    // The same for a resource by its full path.
    static std::shared_ptr<Song> ParseSong(std::string_view resourceName);

    // A text resource of the running engine; nullopt when there is none.
    static std::optional<TextAsset> LoadTextAsset(std::string_view path);
};

// Every non-overlapping occurrence of `what` removed, left to right (linear
// time whatever the pattern).
std::string RemoveAll(std::string_view text, std::string_view what);

}  // namespace kf
