// The player record: level, experience, both currencies, the last chosen
// song, challenge bests, per-song results, favourites and unlocked songs.
// Persisted as one JSON object whose keys are the field names in declaration
// order, all thirteen always written; an older comma-separated form is still
// read once and migrated.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "constants/constant.h"
#include "progress/i_model.h"

namespace kf {

enum class UserDataEvent : int32_t {
    UserDelegateFirstAdd = 0,
    UserLevelChanged = 1,
    UserExpChanged = 2,
    UserUseDiamond = 3,
    UserMusicChanged = 4,
    UserDiamondChanged = 5,
    UserSavedTimeChanged = 6,
    UserUnlockSong = 7,
    UserWatchVideoToUnlockSong = 8,
    UserPlaySongWithLevel = 9,
    UserLikeOrUnlikeSong = 10,
    UserDidRated = 11,
    Unknown = 15,
};

const char* UserDataEventName(UserDataEvent e);

// What an event carries: an amount or a song ID.
using UserDataValue = std::variant<int, std::string>;

class UserDataDelegate {
public:
    virtual ~UserDataDelegate() = default;
    virtual void OnUserDataChanged(UserDataEvent uEvent, const UserDataValue& value) = 0;
};

struct UserReadResult;

class IUser : public IModel<IUser> {
public:
    struct SongRecord {
        std::string Id;
        int32_t Lv = 0;  // best star level reached
        int32_t Sc = 0;  // best score
        bool operator==(const SongRecord&) const = default;
    };

    int32_t Level = 0;
    int32_t Exp = 0;
    int32_t Music = 0;
    int32_t Diamond = 0;
    std::string LastSongID = Constant::DEFAULT_SONG_ID;
    bool DidRated = false;
    double BestScore = 0;
    double BestBeginnerChallenge = 0;
    double BestSkilledChallenge = 0;
    double BestMasterChallenge = 0;
    std::vector<SongRecord> SongRecords;
    std::vector<std::string> FavouriteSongIDs;
    std::vector<std::string> UnlockSongs;

    bool operator==(const IUser&) const = default;

    // A new player: level 1 and the starting diamonds.
    static IUser GenerateDefaultUser();

    // The old comma form; nothing (logged) when any part of it fails. Needs
    // the catalogue, to tell paid songs. `why` says what failed. Bytes of its
    // texts that are not UTF-8 become U+FFFD.
    static std::optional<IUser> ParseFromUserOldDataVersion(const std::string& data, std::string* why = nullptr);

    // The persisted JSON text; never throws (bytes that are not UTF-8 are
    // written as U+FFFD).
    std::string ToJson() const;

    // Reads a stored record. Keys match fields by name, other keys are
    // ignored, and a missing key keeps the field's new-player value.
    static UserReadResult FromJson(std::string_view text);
};

struct UserReadResult {
    IUser user;
    // False when the text is not a JSON object at all (user is then a new
    // player).
    bool parsed = false;
    // Values that were present but unreadable; those fields keep their
    // new-player values.
    std::vector<std::string> problems;
    std::string error;
};

// Rounded to 3 decimals, ties to even, on the number's shortest decimal
// form: 1.0025 (as written) is a tie and gives 1.002.
double RoundToThreeDecimals(double value);

void to_json(nlohmann::json& j, const IUser& user);
void to_json(nlohmann::ordered_json& j, const IUser& user);
// Sets the fields whose keys are present; throws on a value of the wrong type.
void from_json(const nlohmann::json& j, IUser& user);
void to_json(nlohmann::json& j, const IUser::SongRecord& record);
void from_json(const nlohmann::json& j, IUser::SongRecord& record);

}  // namespace kf
