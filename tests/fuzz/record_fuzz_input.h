// What the player-record fuzz target does with one input, shared with the
// unit test that replays the kept corpus: read it as the JSON record and as
// the old comma form, and check that whatever either reads is written as
// JSON and reads back as itself, so a saved record never changes or fails
// on its way through a save. The old form looks played songs up in the
// catalogue: an engine with the game's catalogue must be current.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "progress/iuser.h"

namespace kf::fuzz {

inline std::string RecordWritesAndReadsBack(const IUser& user, const std::string& form) {
    std::string text = user.ToJson();
    if (!nlohmann::json::accept(text)) return form + ": the written record is not JSON: " + text.substr(0, 200);
    UserReadResult back = IUser::FromJson(text);
    if (!back.parsed) return form + ": the written record does not read back: " + back.error;
    if (!back.problems.empty()) return form + ": a written value reads back as unreadable: " + back.problems.front();
    if (!(back.user == user)) return form + ": the record reads back different: " + text.substr(0, 300);
    auto dictionary = user.ToADictionary();
    if (!dictionary) return form + ": no dictionary copy";
    auto copy = IUser::ParseFromADictionary(*dictionary);
    if (!copy || !(*copy == user)) return form + ": the dictionary copy reads back different";
    return {};
}

// Empty when every check holds, otherwise what failed.
inline std::string ExerciseRecord(std::string_view data) {
    UserReadResult read = IUser::FromJson(data);
    if (!read.parsed) {
        if (read.error.empty()) return "an unreadable record without a reason";
        if (!(read.user == IUser::GenerateDefaultUser())) return "an unreadable record is not a new player";
    }
    if (std::string failed = RecordWritesAndReadsBack(read.user, "JSON form"); !failed.empty()) return failed;

    std::string why;
    auto old = IUser::ParseFromUserOldDataVersion(std::string(data), &why);
    if (!old) return why.empty() ? "an old form refused without a reason" : "";
    return RecordWritesAndReadsBack(*old, "old form");
}

}  // namespace kf::fuzz
