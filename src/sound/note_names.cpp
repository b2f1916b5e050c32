/*
 * Converts between note names and MIDI keys through one table of twelve pitch names, whose index
 * is the semitone within the octave.
 */
#include "sound/note_names.h"

#include <array>

namespace kf {

namespace {

// Semitone of each pitch class from C, in name order; sharps follow their letter.
constexpr std::array<std::string_view, 12> kPitchNames{"C", "#C", "D", "#D", "E", "F", "#F", "G", "#G", "A", "#A", "B"};

}  // namespace

std::optional<int> NoteKey(std::string_view name) {
    size_t dash = name.find('-');
    // Exactly one character must follow the first dash, so "C-10" and "C--1" are refused.
    if (dash == std::string_view::npos || dash + 2 != name.size()) return std::nullopt;
    char octave = name[dash + 1];
    if (octave < '0' || octave > '9') return std::nullopt;
    std::string_view pitch = name.substr(0, dash);
    for (size_t i = 0; i < kPitchNames.size(); ++i) {
        if (kPitchNames[i] != pitch) continue;
        // Octave 0 starts at key 12, hence the + 1: "A-4" is (4 + 1) * 12 + 9 = 69.
        int key = (octave - '0' + 1) * 12 + int(i);
        // Octave 9 runs past the top key: "#G-9" would be 128.
        if (key > kHighestNamedKey) return std::nullopt;
        return key;
    }
    return std::nullopt;
}

std::string NoteName(int key) {
    if (key < kLowestNamedKey || key > kHighestNamedKey) return {};
    std::string name(kPitchNames[size_t(key % 12)]);
    name += '-';
    // The range check above keeps this a single digit, 0 to 9: key 61 gives 61 / 12 - 1 = 4, so
    // "#C-4".
    name += char('0' + key / 12 - 1);
    return name;
}

}  // namespace kf
