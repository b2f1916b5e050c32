/*
 * Text checks plus trimming and case folding that treat ASCII characters alone, so the result does
 * not depend on the locale.
 */
#include "progress/json_my_util.h"

namespace kf {

bool JsonMyUtil::IsJsonData(std::string_view text) {
    if (text.empty()) return false;
    // Only the two end characters count: "{x}" and "{]}" both pass, while a lone "{" fails because
    // it is not also a "}".
    return (text.front() == '{' && text.back() == '}') || (text.front() == '[' && text.back() == ']');
}

std::string_view JsonMyUtil::Trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

bool JsonMyUtil::EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

}  // namespace kf
