// Small helpers for models kept as JSON text.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace kf {

class JsonMyUtil {
public:
    // Non-empty and wrapped in "{...}" or "[...]" (exact characters, no trimming).
    static bool IsJsonData(std::string_view text);

    // A text converted to T the way a value read from a form is: integers
    // and decimals ("." as the decimal point, any locale), "true"/"false"
    // in any case, text as is. Surrounding spaces are allowed; nothing when
    // the text is not a T.
    template <typename T>
    static std::optional<T> GetValue(std::string_view text) {
        if constexpr (std::is_same_v<T, std::string>) {
            return std::string(text);
        } else {
            text = Trim(text);
            if constexpr (std::is_same_v<T, bool>) {
                if (EqualsIgnoreCase(text, "true")) return true;
                if (EqualsIgnoreCase(text, "false")) return false;
                return std::nullopt;
            } else {
                static_assert(std::is_arithmetic_v<T>, "GetValue converts to numbers, bool and std::string");
                if (!text.empty() && text.front() == '+') text.remove_prefix(1);
                T value{};
                auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
                if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
                return value;
            }
        }
    }

private:
    static std::string_view Trim(std::string_view s);
    static bool EqualsIgnoreCase(std::string_view a, std::string_view b);
};

}  // namespace kf
