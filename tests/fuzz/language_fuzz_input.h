// What the language-table fuzz target does with one input, shared with the
// unit test that replays the kept corpus: read it as the table, check that
// the table written back reads back the same, and format every text.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text.h"
#include "i18n/composite_format.h"
#include "i18n/nlang.h"

namespace kf::fuzz {

inline bool IsUtf8(std::string_view s) {
    std::string again;
    for (uint32_t c : Utf8Decode(s)) Utf8Append(again, c);
    return again == s;
}

// Empty when every check holds, otherwise what failed.
inline std::string ExerciseLanguageTable(std::string_view data) {
    std::string error;
    auto table = Translations::Parse(data, &error);
    if (!table) return error.empty() ? "a table refused without a reason" : "";

    nlohmann::json written = {{"Entries", nlohmann::json::array()}};
    for (const Translation& t : table->Entries) {
        for (const std::string* text : {&t.Key, &t.EN, &t.VN, &t.CN})
            if (!IsUtf8(*text)) return "a text that is not UTF-8";
        if (&t.Value(NLanguage::EN) != &t.EN || &t.Value(NLanguage::VN) != &t.VN || !t.Value(NLanguage::UNKNOWN).empty())
            return "a text for the wrong language";
        written["Entries"].push_back({{"Key", t.Key}, {"EN", t.EN}, {"VN", t.VN}, {"CN", t.CN}});
    }
    auto back = Translations::Parse(written.dump(), &error);
    if (!back) return "the table written back does not read: " + error;
    if (back->Entries.size() != table->Entries.size()) return "the table written back has another entry count";
    for (size_t i = 0; i < table->Entries.size(); ++i) {
        const Translation &a = table->Entries[i], &b = back->Entries[i];
        if (a.Key != b.Key || a.EN != b.EN || a.VN != b.VN || a.CN != b.CN) return "an entry reads back different";
    }

    const std::vector<std::string> values{"1", "two", "tr\xC3\xAA"};
    for (const Translation& t : table->Entries)
        for (const std::string* text : {&t.EN, &t.VN}) {
            std::string why;
            if (!CompositeFormat(*text, values, &why) && why.empty()) return "a text fails to format without a reason";
        }
    return {};
}

}  // namespace kf::fuzz
