// Small text utilities: UTF-8 decoding and a culture-style comparison of
// titles (letters before their accented forms, case after accents, digits
// before letters), the order a reader expects in a list of songs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kf {

// Codepoints of a UTF-8 string; invalid bytes become U+FFFD.
std::vector<uint32_t> Utf8Decode(std::string_view s);
// Surrogates and values past U+10FFFF are written as U+FFFD.
void Utf8Append(std::string& out, uint32_t codepoint);

// Pieces between separators, empty pieces kept ("a..b" gives a, "", b).
std::vector<std::string> Split(std::string_view s, char sep);

// <0, 0 or >0. Compares first by letters with accents and case removed,
// then by accents, then lower case before upper case, then by code.
int CultureCompare(std::string_view a, std::string_view b);
inline bool CultureLess(std::string_view a, std::string_view b) { return CultureCompare(a, b) < 0; }

}  // namespace kf
