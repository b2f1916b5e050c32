/*
 * Turns UTF-8 into codepoints and back, splits strings, and orders titles for display.
 * CultureCompare decodes both strings, maps each codepoint to a three-part key and compares the
 * key lists one part at a time. The functions keep no state between calls.
 */
#include "engine/text.h"

#include <algorithm>

#include "engine/base_letters.h"

namespace kf {

std::vector<uint32_t> Utf8Decode(std::string_view s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0, n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the sequence length; 0 marks a byte that cannot
        // start one.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > n) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask strips the length bits from the lead byte. For C3 A9 the length is 2, C3 & 1F
        // leaves 3, and (3 << 6) | 29 gives U+00E9.
        uint32_t cp = len == 1 ? c : c & (0x7Fu >> len);
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            ok = ok && (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only one byte is skipped after a broken sequence, so a valid character that begins
        // inside it is still decoded.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

void Utf8Append(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// There is always one piece more than there are separators: empty input gives one empty piece, and
// a trailing separator adds an empty piece at the end.
std::vector<std::string> Split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        out.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

namespace {

struct Key {
    uint32_t primary;    // letter without accent, lower case
    uint32_t secondary;  // 0 plain, else the accented codepoint
    uint32_t tertiary;   // 0 lower case, 1 upper case
};

// The binary search needs kBaseLetters sorted by codepoint. The class sits above bit 24, clear of
// any decoded codepoint, so it outranks the character: '7' gets 0x01000037 and 'A' gets 0x02000061
// with tertiary 1.
Key KeyOf(uint32_t cp) {
    using text_detail::kBaseLetters;
    uint32_t base = cp;
    uint32_t accent = 0;
    auto it = std::lower_bound(std::begin(kBaseLetters), std::end(kBaseLetters), cp,
                               [](const text_detail::BaseLetter& b, uint32_t v) { return b.codepoint < v; });
    if (it != std::end(kBaseLetters) && it->codepoint == cp) {
        base = static_cast<unsigned char>(it->base);
        accent = cp;
    }
    uint32_t upper = base >= 'A' && base <= 'Z';
    if (upper) base = base - 'A' + 'a';
    // Punctuation and spaces, then digits, then letters, then the rest.
    uint32_t cls = (base >= '0' && base <= '9') ? 1 : (base >= 'a' && base <= 'z') ? 2 : base < 0x80 ? 0 : 3;
    return {(cls << 24) | base, accent, upper};
}

}  // namespace

// Each level runs over the whole strings before the next is tried, so "Ab" sorts before "aC"
// because b against c decides before case is looked at. When one string is a prefix of the other
// at the primary level, the shorter comes first.
int CultureCompare(std::string_view a, std::string_view b) {
    auto ca = Utf8Decode(a), cb = Utf8Decode(b);
    std::vector<Key> ka, kb;
    ka.reserve(ca.size());
    kb.reserve(cb.size());
    for (auto c : ca) ka.push_back(KeyOf(c));
    for (auto c : cb) kb.push_back(KeyOf(c));
    auto level = [&](auto field) -> int {
        size_t n = std::min(ka.size(), kb.size());
        for (size_t i = 0; i < n; ++i) {
            uint32_t x = field(ka[i]), y = field(kb[i]);
            if (x != y) return x < y ? -1 : 1;
        }
        return ka.size() == kb.size() ? 0 : (ka.size() < kb.size() ? -1 : 1);
    };
    if (int r = level([](const Key& k) { return k.primary; })) return r;
    if (int r = level([](const Key& k) { return k.secondary; })) return r;
    if (int r = level([](const Key& k) { return k.tertiary; })) return r;
    // Different bytes can give equal keys, for instance two invalid bytes that both decode to
    // U+FFFD. Comparing the bytes last keeps 0 for identical strings, so sorting is deterministic.
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

}  // namespace kf
