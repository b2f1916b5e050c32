// Note names as sample files are named: letter, "-", octave in scientific
// pitch ("C-4" is MIDI key 60, "A-0" is 21), a sharp written with "#" before
// the letter ("#A-3" is 58). There are no flats, and no sharps of E or B:
// every key has exactly one name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kf {

// Keys with a name: C-0 (12) up to G-9 (127).
inline constexpr int kLowestNamedKey = 12;
inline constexpr int kHighestNamedKey = 127;

// The MIDI key of a note name, or nothing for a text that is not one.
std::optional<int> NoteKey(std::string_view name);

// The name of a MIDI key; empty outside the named range.
std::string NoteName(int key);

}  // namespace kf
