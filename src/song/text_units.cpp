/*
 * Encodes 16-bit units as UTF-8, replacing unpaired surrogates with U+FFFD, and checks or shortens
 * text that is already UTF-8.
 */
#include "song/text_units.h"

#include "engine/text.h"

namespace kf::text_units {


std::string UnitToUtf8(char16_t unit) {
    std::string out;
    Utf8Append(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
    return out;
}

std::string ToUtf8(std::u16string_view units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Each surrogate carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            Utf8Append(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            Utf8Append(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view s) {
    // The walk maps every malformed byte to U+FFFD; a real U+FFFD is three
    // bytes, so comparing the encoded length tells the two apart.
    size_t bytes = 0;
    ForEachUnit(s, [&](char16_t u) {
        // Each surrogate counts 2, so a pair makes the 4 bytes of its character. A malformed byte
        // counts 3 for 1, so the sum can only overshoot.
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : (u >= 0xD800 && u <= 0xDFFF) ? 2 : 3;
        return true;
    });
    return bytes == s.size();
}

std::string Clip(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // Backs off continuation bytes so no character is split: "aéb" at 2 bytes becomes "a...". The
    // dots come on top of maxBytes.
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

}  // namespace kf::text_units
