// What the composite-format fuzz target does with one input, shared with the
// unit test that replays the kept corpus. The input is the format text, then
// the values, each after a NUL byte; without a NUL the values are three
// fixed texts. Checks what must hold for any text and values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text.h"
#include "i18n/composite_format.h"

namespace kf::fuzz {

// Every brace doubled: text that formats to itself.
inline std::string EscapeBraces(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '{' || c == '}') out += c;
    }
    return out;
}

// Empty when every check holds, otherwise what failed.
inline std::string ExerciseFormat(std::string_view data) {
    const size_t nul = data.find('\0');
    const std::string format(data.substr(0, nul));
    std::vector<std::string> values;
    if (nul == std::string_view::npos) {
        values = {"1", "two", "tr\xC3\xAA"};
    } else {
        for (size_t at = nul + 1;;) {
            size_t next = data.find('\0', at);
            values.emplace_back(data.substr(at, next == std::string_view::npos ? next : next - at));
            if (next == std::string_view::npos) break;
            at = next + 1;
        }
    }

    std::string error;
    const std::optional<std::string> out = CompositeFormat(format, values, &error);
    if (!out && error.empty()) return "failed without a reason";
    if (out && format.find_first_of("{}") == std::string::npos && *out != format) return "text without braces changed";
    // Success depends on the text and the number of values, never on what
    // the values say.
    if (CompositeFormat(format, std::vector<std::string>(values.size(), "{0}")).has_value() != out.has_value())
        return "success depends on the values' text";
    const std::string escaped = EscapeBraces(format);
    if (CompositeFormat(escaped, values) != format) return "doubled braces do not give the text back";
    // A literal prefix does not change how the rest reads.
    auto prefixed = CompositeFormat(escaped + format, values);
    if (out ? prefixed != format + *out : prefixed.has_value()) return "a literal prefix changes the rest";
    // A value goes in as it is, braces and all, padded to the width in
    // code points.
    const std::string& first = values.front();
    if (CompositeFormat("{0}", values) != first) return "a value is not inserted as it is";
    const size_t width = format.size() % 40, length = Utf8Decode(first).size();
    const std::string pad(width > length ? width - length : 0, ' ');
    if (CompositeFormat("{0," + std::to_string(width) + "}", values) != pad + first) return "right alignment";
    if (CompositeFormat("{0,-" + std::to_string(width) + ":x}", values) != first + pad) return "left alignment";
    return {};
}

}  // namespace kf::fuzz
