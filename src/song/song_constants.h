// Tuning values of the song sheets that belong with the game-wide constants.
// Kept here until the catalogue brings the one table they all live in.
#pragma once

#include <limits>
#include <string_view>

namespace kf {

struct SongConstant {
    // Instrument of a score line the sheet names no instrument for.
    static constexpr std::string_view INSTRUMENT_DEFAULT_KEY = "piano";
};

// Length of an unrecognised letter: the largest finite float, so that one
// bad letter stays visible in a sum while two overflow it to infinity.
inline constexpr float kLengthSentinel = std::numeric_limits<float>::max();

}  // namespace kf
