/*
 * Builds a localised text in one left-to-right pass: literal bytes are copied, doubled braces
 * become single ones, and each placeholder is parsed to its closing brace before its value is
 * padded and appended. Each failure leaves through Fail, which fills the optional error and
 * returns nothing, so a half-built text is never handed back. Positions in the messages are byte
 * offsets into the text.
 */
#include "i18n/composite_format.h"

#include <fmt/format.h>

#include "engine/text.h"

namespace kf {

namespace {

// Same bounds as the platform's formatter: larger numbers are malformed.
constexpr long kMaxIndex = 1000000;
constexpr long kMaxAlignment = 1000000;

std::optional<std::string> Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
}

// ASCII only; unlike std::isdigit it is defined for negative chars, which the bytes of non-ASCII
// characters are where char is signed.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> CompositeFormat(std::string_view f, const std::vector<std::string>& values,
                                           std::string* error) {
    std::string out;
    out.reserve(f.size());
    size_t i = 0;
    const size_t n = f.size();
    while (i < n) {
        char c = f[i];
        if (c == '}') {
            if (i + 1 < n && f[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            return Fail(error, fmt::format("unmatched '}}' at {}", i));
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && f[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        size_t start = i++;
        // Index: at least one digit, right after the brace.
        if (i >= n || !IsDigit(f[i])) return Fail(error, fmt::format("placeholder at {} has no index", start));
        long index = 0;
        while (i < n && IsDigit(f[i])) {
            index = index * 10 + (f[i++] - '0');
            // Checked after every digit, so index stays below 10,000,000 and cannot overflow even
            // a 32-bit long.
            if (index >= kMaxIndex) return Fail(error, fmt::format("placeholder index at {} is too large", start));
        }
        while (i < n && f[i] == ' ') ++i;
        long width = 0;
        bool left = false;
        if (i < n && f[i] == ',') {
            ++i;
            while (i < n && f[i] == ' ') ++i;
            if (i < n && f[i] == '-') {
                left = true;
                ++i;
            }
            if (i >= n || !IsDigit(f[i])) return Fail(error, fmt::format("placeholder at {} has a bad alignment", start));
            while (i < n && IsDigit(f[i])) {
                width = width * 10 + (f[i++] - '0');
                if (width >= kMaxAlignment) return Fail(error, fmt::format("alignment at {} is too large", start));
            }
            while (i < n && f[i] == ' ') ++i;
        }
        if (i < n && f[i] == ':') {
            // The format part ends at the first '}'; text values ignore it.
            ++i;
            // In "{0:}}" the format is empty and the item ends at offset 3; the brace at 4 is then
            // unmatched and fails the text.
            while (i < n && f[i] != '}') {
                if (f[i] == '{') return Fail(error, fmt::format("'{{' inside the format of placeholder at {}", start));
                ++i;
            }
        }
        // Also catches stray characters after the index, as in "{0 x}".
        if (i >= n || f[i] != '}') return Fail(error, fmt::format("placeholder at {} is not closed", start));
        ++i;
        if (static_cast<size_t>(index) >= values.size())
            return Fail(error, fmt::format("placeholder {{{}}} has no value ({} given)", index, values.size()));
        const std::string& v = values[static_cast<size_t>(index)];
        // Width counts code points, not bytes: "Đỗ" is 2 code points in 5 bytes, so "{0,5}" puts 3
        // spaces before it.
        size_t length = Utf8Decode(v).size();
        // The comparison keeps the unsigned subtraction from wrapping; a value longer than the
        // width is kept whole.
        size_t pad = static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
        if (!left) out.append(pad, ' ');
        // The value is not scanned again, so braces inside it are plain text.
        out += v;
        if (left) out.append(pad, ' ');
    }
    return out;
}

}  // namespace kf
