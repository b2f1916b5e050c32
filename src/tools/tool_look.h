// The song test tool's look: a dark board with coloured boxes (one colour
// per instrument, rests dim), and the list's cards.
#pragma once

#include <string>
#include <string_view>

#include "engine/geometry.h"

namespace kf::tool_look {

inline constexpr Color kBoard = Color::Rgba8(18, 20, 28);
inline constexpr Color kLane = Color::Rgba8(28, 31, 42);
inline constexpr Color kMainLane = Color::Rgba8(34, 38, 52);
inline constexpr Color kHeader = Color::Rgba8(30, 33, 46);
inline constexpr Color kHeaderButton = Color::Rgba8(52, 57, 76);
inline constexpr Color kHeaderInk = Color::White();
inline constexpr Color kHeaderSoft = Color::Rgba8(170, 178, 198);
inline constexpr Color kProblem = Color::Rgba8(255, 110, 100);
inline constexpr Color kNodeInk = Color::Rgba8(16, 18, 26);
inline constexpr Color kRest = Color::Rgba8(70, 76, 96);
inline constexpr Color kRestInk = Color::Rgba8(150, 156, 176);
inline constexpr Color kPiano = Color::Rgba8(110, 170, 250);
inline constexpr Color kBass = Color::Rgba8(250, 176, 80);
inline constexpr Color kBass2 = Color::Rgba8(250, 128, 110);
inline constexpr Color kDrum = Color::Rgba8(190, 150, 240);
inline constexpr Color kGameSide = Color::Rgba8(90, 220, 170);
inline constexpr Color kParagraphMark = Color::Rgba8(255, 214, 90);
inline constexpr Color kSongMark = Color::Rgba8(255, 120, 170);
inline constexpr Color kPlayLine = Color::Rgba8(90, 220, 170);

// The colour of an instrument's boxes ("piano", "bass", "bass2", "drum").
inline Color InstrumentColour(std::string_view instrument) {
    if (instrument == "bass") return kBass;
    if (instrument == "bass2") return kBass2;
    if (instrument == "drum") return kDrum;
    return kPiano;
}

// A core node as a box shows it: a chord's notes one under the other.
inline std::string NodeText(std::string_view core) {
    std::string out;
    out.reserve(core.size());
    for (char c : core) {
        if (c == '(' || c == ')') continue;
        out += c == '.' ? '\n' : c;
    }
    return out;
}

}  // namespace kf::tool_look
