// Text helpers of the song code: UTF-8 walked as 16-bit text units (the
// unit of the notation's letters), cutting at a separator, clipping long
// texts for messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kf::text_units {

inline constexpr char16_t kReplacement = 0xFFFD;

// Calls f(unit) for every 16-bit unit of a UTF-8 text, in order, while f
// returns true. A character beyond 16 bits gives its two surrogate units; a
// byte that does not start a well-formed character gives one U+FFFD.
template <typename F>
void ForEachUnit(std::string_view s, F&& f) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (!f(char16_t(b))) return;
            ++i;
            continue;
        }
        char32_t cp = 0;
        size_t len = 0;
        if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            len = 4;
        }
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (ok) {
            if (len == 2 && cp < 0x80) ok = false;
            if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
            if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ok = false;
        }
        if (!ok) {
            if (!f(kReplacement)) return;
            ++i;
            continue;
        }
        if (cp < 0x10000) {
            if (!f(char16_t(cp))) return;
        } else {
            cp -= 0x10000;
            if (!f(char16_t(0xD800 + (cp >> 10)))) return;
            if (!f(char16_t(0xDC00 + (cp & 0x3FF)))) return;
        }
        i += len;
    }
}

// One unit as UTF-8; a lone surrogate shows as U+FFFD.
std::string UnitToUtf8(char16_t unit);
std::string ToUtf8(std::u16string_view units);

// Whether the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

// Calls f(piece) for every piece between separators, skipping empty ones.
template <typename F>
void ForEachPiece(std::string_view text, char separator, F&& f) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start && !f(text.substr(start, end - start))) return;
        start = end + 1;
    }
}

// At most `maxBytes` of the text, cut at a character boundary, with "..."
// when something was left out: keeps messages about huge inputs short.
std::string Clip(std::string_view text, size_t maxBytes);

}  // namespace kf::text_units
