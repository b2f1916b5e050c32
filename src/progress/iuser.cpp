/*
 * Converts the player record to and from text. WriteUser and ReadFields carry the JSON form:
 * FromJson reads leniently, keeping what fits and listing the rest as problems, while from_json
 * runs the same reader but throws if it lists anything. The older comma-separated form is read all
 * or nothing by ParseFromUserOldDataVersion, which needs the song catalogue loaded when the record
 * has played songs. Text from the old form goes through ValidUtf8, and ToJson replaces any bad
 * bytes left, so saving does not throw over them.
 */
#include "progress/iuser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/text.h"
#include "engine/log.h"
#include "progress/json_my_util.h"
#include "progress/lc_data_manager.h"

namespace kf {

const char* UserDataEventName(UserDataEvent e) {
    switch (e) {
        case UserDataEvent::UserDelegateFirstAdd: return "UserDelegateFirstAdd";
        case UserDataEvent::UserLevelChanged: return "UserLevelChanged";
        case UserDataEvent::UserExpChanged: return "UserExpChanged";
        case UserDataEvent::UserUseDiamond: return "UserUseDiamond";
        case UserDataEvent::UserMusicChanged: return "UserMusicChanged";
        case UserDataEvent::UserDiamondChanged: return "UserDiamondChanged";
        case UserDataEvent::UserSavedTimeChanged: return "UserSavedTimeChanged";
        case UserDataEvent::UserUnlockSong: return "UserUnlockSong";
        case UserDataEvent::UserWatchVideoToUnlockSong: return "UserWatchVideoToUnlockSong";
        case UserDataEvent::UserPlaySongWithLevel: return "UserPlaySongWithLevel";
        case UserDataEvent::UserLikeOrUnlikeSong: return "UserLikeOrUnlikeSong";
        case UserDataEvent::UserDidRated: return "UserDidRated";
        case UserDataEvent::Unknown: return "Unknown";
    }
    // Reached only by a value outside the enum; without a default in the switch, compilers can
    // warn about an event with no name.
    return "Unknown";
}

// Fields not set here keep the defaults declared in IUser. FromJson starts from this record, so
// keys missing from a save get these values.
IUser IUser::GenerateDefaultUser() {
    IUser user;
    user.Level = 1;
    user.Diamond = Constant::USER_DEFAULT_DIAMOND;
    return user;
}

// Rounds the decimal digits a person would see rather than the binary value, with exact halves
// going to the even digit: 1.2345 gives 1.234 and 1.2355 gives 1.236. Values with three decimals
// or fewer, and infinities or NaN, come back unchanged.
double RoundToThreeDecimals(double value) {
    if (!std::isfinite(value)) return value;
    // The shortest fixed form that reads back as `value`; long enough for
    // any double, the smallest subnormal included.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc()) return value;
    std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
    bool negative = !s.empty() && s.front() == '-';
    // The sign is set aside and put back at the end, so -x always rounds to the mirror of x.
    if (negative) s.remove_prefix(1);
    size_t dot = s.find('.');
    if (dot == std::string_view::npos || s.size() - dot - 1 <= 3) return value;
    // Digits kept (integer part and three decimals), then the first dropped one.
    std::string kept(s.substr(0, dot));
    kept += s.substr(dot + 1, 3);
    // At least four decimals exist here, so dot + 4 is a valid position.
    char next = s[dot + 4];
    bool restNonZero = s.find_first_not_of('0', dot + 5) != std::string_view::npos;
    // A 5 is an exact half only when nothing but zeros follows; any other digit after it rounds
    // up.
    bool up = next > '5' || (next == '5' && (restNonZero || (kept.back() - '0') % 2 == 1));
    if (up) {
        // Adds one to the last kept digit and carries leftwards through nines: 0.9996 keeps
        // "0999", which becomes "1000" and reads as 1.000.
        size_t i = kept.size();
        while (i > 0) {
            --i;
            if (kept[i] == '9') {
                kept[i] = '0';
                continue;
            }
            ++kept[i];
            break;
        }
        // The carry ran off the front, as for 9.9996: "9999" turned into "0000" and needs a
        // leading 1 to read as 10.000.
        if (i == 0 && kept[0] == '0') kept.insert(kept.begin(), '1');
    }
    std::string text = kept.substr(0, kept.size() - 3) + "." + kept.substr(kept.size() - 3);
    double out = 0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return negative ? -out : out;
}

namespace {

using Json = nlohmann::json;

// Record text can come from outside the JSON reader (the old form, the
// catalogue) with bytes that are not UTF-8; written with those replaced, the
// record always saves instead of throwing.
template <typename J>
std::string Dump(const J& j) {
    // -1 writes the record on one line, and false keeps non-ASCII characters as UTF-8 instead of
    // escaping them.
    return j.dump(-1, ' ', false, J::error_handler_t::replace);
}

// Invalid sequences become U+FFFD, so the text can enter the record.
std::string ValidUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (uint32_t codepoint : Utf8Decode(s)) Utf8Append(out, codepoint);
    return out;
}

// A null value counts as absent, so the field keeps what it had and no problem is reported.
const Json* Member(const Json& j, const char* key) {
    auto it = j.find(key);
    return it == j.end() || it->is_null() ? nullptr : &*it;
}

// Accepts any JSON number that is exactly a 32-bit integer: 4 and 4.0 pass, 4.5 and 3000000000 do
// not. out is written only on success.
bool ReadInt(const Json& v, int32_t& out) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    // Tested first because is_number_integer() is also true for unsigned values, and a huge one
    // would wrap when read as int64_t.
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(hi)) return false;
        out = static_cast<int32_t>(u);
        return true;
    }
    if (v.is_number_integer()) {
        int64_t i = v.get<int64_t>();
        if (i < lo || i > hi) return false;
        out = static_cast<int32_t>(i);
        return true;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || d < double(lo) || d > double(hi)) return false;
        out = static_cast<int32_t>(d);
        return true;
    }
    return false;
}

// Reads every known key that is present into `user`; a value that does not
// fit its field leaves the field alone and adds a line to `problems`.
void ReadFields(const Json& j, IUser& user, std::vector<std::string>& problems) {
    auto bad = [&](const std::string& what, const Json& v) { problems.push_back(fmt::format("{} = {}", what, Dump(v))); };
    auto readInt = [&](const char* key, int32_t& field) {
        if (const Json* v = Member(j, key))
            if (!ReadInt(*v, field)) bad(key, *v);
    };
    auto readDouble = [&](const char* key, double& field) {
        if (const Json* v = Member(j, key)) {
            if (v->is_number())
                field = v->get<double>();
            else
                bad(key, *v);
        }
    };
    auto readStrings = [&](const char* key, std::vector<std::string>& field) {
        const Json* v = Member(j, key);
        if (!v) return;
        if (!v->is_array()) return bad(key, *v);
        // Cleared only once the value is known to be an array, so a wrong type keeps the old list.
        // Within an array, bad items are left out and reported by index.
        field.clear();
        for (size_t i = 0; i < v->size(); ++i) {
            const Json& item = (*v)[i];
            if (item.is_string())
                field.push_back(item.get<std::string>());
            else
                bad(fmt::format("{}[{}]", key, i), item);
        }
    };
    readInt("Level", user.Level);
    readInt("Exp", user.Exp);
    readInt("Music", user.Music);
    readInt("Diamond", user.Diamond);
    if (const Json* v = Member(j, "LastSongID")) {
        if (v->is_string())
            user.LastSongID = v->get<std::string>();
        else
            bad("LastSongID", *v);
    }
    if (const Json* v = Member(j, "DidRated")) {
        if (v->is_boolean())
            user.DidRated = v->get<bool>();
        else
            bad("DidRated", *v);
    }
    readDouble("BestScore", user.BestScore);
    readDouble("BestBeginnerChallenge", user.BestBeginnerChallenge);
    readDouble("BestSkilledChallenge", user.BestSkilledChallenge);
    readDouble("BestMasterChallenge", user.BestMasterChallenge);
    if (const Json* v = Member(j, "SongRecords")) {
        if (!v->is_array()) {
            bad("SongRecords", *v);
        } else {
            // The stored list replaces the one in user instead of adding to it.
            user.SongRecords.clear();
            for (size_t i = 0; i < v->size(); ++i) {
                const Json& item = (*v)[i];
                std::string where = fmt::format("SongRecords[{}]", i);
                if (!item.is_object()) {
                    bad(where, item);
                    continue;
                }
                IUser::SongRecord r;
                if (const Json* id = Member(item, "Id")) {
                    if (id->is_string())
                        r.Id = id->get<std::string>();
                    else
                        bad(where + ".Id", *id);
                }
                if (const Json* lv = Member(item, "Lv"))
                    if (!ReadInt(*lv, r.Lv)) bad(where + ".Lv", *lv);
                if (const Json* sc = Member(item, "Sc"))
                    if (!ReadInt(*sc, r.Sc)) bad(where + ".Sc", *sc);
                // A record with an unreadable member is still kept, with that member at its
                // default; only items that are not objects are dropped.
                user.SongRecords.push_back(std::move(r));
            }
        }
    }
    readStrings("FavouriteSongIDs", user.FavouriteSongIDs);
    readStrings("UnlockSongs", user.UnlockSongs);
}

// One writer for both JSON types: ordered_json keeps the order of these assignments in the saved
// text, while plain json sorts its keys. The key names must match those in ReadFields, or the
// value is lost on the next load.
template <typename J>
void WriteUser(J& j, const IUser& u) {
    j = J::object();
    j["Level"] = u.Level;
    j["Exp"] = u.Exp;
    j["Music"] = u.Music;
    j["Diamond"] = u.Diamond;
    j["LastSongID"] = u.LastSongID;
    j["DidRated"] = u.DidRated;
    j["BestScore"] = u.BestScore;
    j["BestBeginnerChallenge"] = u.BestBeginnerChallenge;
    j["BestSkilledChallenge"] = u.BestSkilledChallenge;
    j["BestMasterChallenge"] = u.BestMasterChallenge;
    J records = J::array();
    for (const auto& r : u.SongRecords) {
        J record = J::object();
        record["Id"] = r.Id;
        record["Lv"] = r.Lv;
        record["Sc"] = r.Sc;
        records.push_back(std::move(record));
    }
    j["SongRecords"] = std::move(records);
    j["FavouriteSongIDs"] = u.FavouriteSongIDs;
    j["UnlockSongs"] = u.UnlockSongs;
}


void AppendOnce(std::vector<std::string>& list, const std::string& item) {
    // Scans the whole list, which keeps the first position of each item; fine for lists of songs,
    // slow for very long ones.
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

void to_json(nlohmann::json& j, const IUser& user) { WriteUser(j, user); }
void to_json(nlohmann::ordered_json& j, const IUser& user) { WriteUser(j, user); }

void from_json(const nlohmann::json& j, IUser& user) {
    if (!j.is_object()) throw std::runtime_error("a player record is a JSON object");
    std::vector<std::string> problems;
    // Values that fit are already in user when this throws, so after an exception the caller
    // should discard it.
    ReadFields(j, user, problems);
    if (!problems.empty()) throw std::runtime_error(fmt::format("unreadable values: {}", fmt::join(problems, ", ")));
}

// nlohmann reads a list made only of pairs that start with a string as an object, so this gives
// three members, not nested arrays.
void to_json(nlohmann::json& j, const IUser::SongRecord& r) { j = {{"Id", r.Id}, {"Lv", r.Lv}, {"Sc", r.Sc}}; }

void from_json(const nlohmann::json& j, IUser::SongRecord& r) {
    if (!j.is_object()) throw std::runtime_error("a song record is a JSON object");
    // get throws nlohmann's type_error when Id is not a string, so all three members are strict
    // here.
    if (const Json* id = Member(j, "Id")) r.Id = id->get<std::string>();
    if (const Json* lv = Member(j, "Lv"))
        if (!ReadInt(*lv, r.Lv)) throw std::runtime_error("Lv is not a 32-bit integer");
    if (const Json* sc = Member(j, "Sc"))
        if (!ReadInt(*sc, r.Sc)) throw std::runtime_error("Sc is not a 32-bit integer");
}

std::string IUser::ToJson() const {
    nlohmann::ordered_json j;
    WriteUser(j, *this);
    return Dump(j);
}

UserReadResult IUser::FromJson(std::string_view text) {
    UserReadResult result;
    // Set before parsing, so even a failed read hands back a usable default record together with
    // the error.
    result.user = GenerateDefaultUser();
    Json j;
    try {
        j = Json::parse(text);
    } catch (const std::exception& e) {
        result.error = e.what();
        return result;
    }
    if (!j.is_object()) {
        result.error = fmt::format("the record is a JSON {}, not an object", j.type_name());
        return result;
    }
    // From here the record counts as parsed, even if problems lists values that did not fit; those
    // fields keep their defaults.
    result.parsed = true;
    ReadFields(j, result.user, result.problems);
    return result;
}

// Fields by position: 0 level, 1 experience, 2 unread, 3 music, 4 diamonds, 5 last song, 6 to 9
// best scores, 10 played songs as id-level-score joined by '|', 11 favourite ids joined by '|'.
// The first bad field rejects the whole record.
std::optional<IUser> IUser::ParseFromUserOldDataVersion(const std::string& data, std::string* why) {
    auto fail = [&](std::string reason) -> std::optional<IUser> {
        log::Warning("[IUser] User ParseFromUserDataString() Error");
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    std::vector<std::string> f = Split(data, ',');
    // Fields beyond the twelfth are ignored.
    if (f.size() < 12) return fail(fmt::format("{} fields, 12 needed", f.size()));

    IUser user;
    // The null pointer marks field 2, which is skipped without being parsed, so whatever it holds
    // cannot fail the record.
    int32_t* ints[] = {&user.Level, &user.Exp, nullptr, &user.Music, &user.Diamond};
    for (size_t i = 0; i < 5; ++i) {
        if (!ints[i]) continue;
        auto v = JsonMyUtil::GetValue<int32_t>(f[i]);
        if (!v) return fail(fmt::format("field {} is not an integer: \"{}\"", i, f[i]));
        *ints[i] = *v;
    }
    user.LastSongID = ValidUtf8(f[5]);
    double* decimals[] = {&user.BestScore, &user.BestBeginnerChallenge, &user.BestSkilledChallenge,
                          &user.BestMasterChallenge};
    for (size_t i = 0; i < 4; ++i) {
        auto v = JsonMyUtil::GetValue<double>(f[6 + i]);
        // JSON has no infinity or NaN: nlohmann would write null, which reads back as an absent
        // value.
        if (!v || !std::isfinite(*v)) return fail(fmt::format("field {} is not a number: \"{}\"", 6 + i, f[6 + i]));
        *decimals[i] = RoundToThreeDecimals(*v);
    }

    if (!f[10].empty()) {
        LCDataManager* catalogue = LCDataManager::Instance();
        // The shared pointer keeps this table alive for the whole loop. A record with no played
        // songs never gets here and needs no catalogue.
        std::shared_ptr<const SongTable> table = catalogue ? catalogue->SongTable() : nullptr;
        if (!table) return fail("no song catalogue");
        for (const std::string& entry : Split(f[10], '|')) {
            std::vector<std::string> parts = Split(entry, '-');
            if (parts.size() < 3) return fail(fmt::format("played song \"{}\" is not id-level-score", entry));
            auto level = JsonMyUtil::GetValue<int32_t>(parts[1]);
            auto score = JsonMyUtil::GetValue<int32_t>(parts[2]);
            if (!level || !score) return fail(fmt::format("played song \"{}\" has a bad level or score", entry));
            // Looked up by the raw id; the cleaned copy made below is what enters the record.
            SongTable::RowPtr row = table->FindByID(parts[0]);
            if (!row) return fail(fmt::format("played song \"{}\" is not in the catalogue", parts[0]));
            std::string id = ValidUtf8(parts[0]);
            // A paid song with a result was bought: it stays unlocked.
            if (row->LevelToUnlock <= 0) AppendOnce(user.UnlockSongs, id);
            // A paid song played as "id-0-0" is unlocked above but gets no record here, since it
            // has no result to keep.
            if (*level > 0 || *score > 0) user.SongRecords.push_back({id, *level, *score});
        }
    }
    if (!f[11].empty())
        for (const std::string& id : Split(f[11], '|'))
            if (!id.empty()) AppendOnce(user.FavouriteSongIDs, ValidUtf8(id));
    return user;
}

}  // namespace kf
