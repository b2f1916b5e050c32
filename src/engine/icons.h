// Icons of the icon font (Label::Font::Icons) by name. A label shows an
// icon when its font is Icons and its text is IconText("diamond").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kf {

// The codepoint of a named icon, if the table knows the name.
std::optional<char32_t> IconCodepoint(std::string_view name);
// The icon as UTF-8 text; empty for an unknown name.
std::string IconText(std::string_view name);
// Every (name, codepoint) of the table, in table order.
const std::vector<std::pair<std::string_view, char32_t>>& IconTable();

// One codepoint as UTF-8 (invalid ones become U+FFFD).
std::string Utf8(char32_t codepoint);

}  // namespace kf
