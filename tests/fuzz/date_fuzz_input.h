// What the server-date fuzz target does with one input (the text a server
// answered), shared with the unit test that replays the kept corpus.
#pragma once

#include <string>
#include <string_view>

#include "services/server_date.h"

namespace kf::fuzz {

// Empty when every check holds, otherwise what failed.
inline std::string ExerciseServerDate(std::string_view text) {
    const ServerDate date = ParseServerDate(text);
    if (date == kMinServerDate) return {};
    if (date < kMinServerDate) return "a date before the minimum";
    // What a read date is written as reads back as the same date.
    const std::string written = FormatServerDate(date);
    if (ParseServerDate(written) != date) return "the written date does not read back: " + written;
    // Spaces around the text change nothing.
    if (ParseServerDate(" " + std::string(text) + " ") != date) return "spaces around the text change the date";
    // Nothing may follow a date but spaces.
    if (ParseServerDate(std::string(text) + "#") != kMinServerDate) return "a date followed by junk was read";
    return {};
}

}  // namespace kf::fuzz
