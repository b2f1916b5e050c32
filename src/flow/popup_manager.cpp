/*
 * Stores points in time as text in the preferences and reads them back. Write goes through
 * FormatTime, and Read goes through ParseTime with LongAgo as the fallback. FormatTime writes
 * local time plus its offset and ParseTime takes that offset off again, so the two must agree on
 * the layout and on the sign of the offset.
 */
#include "flow/popup_manager.h"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>

#include "engine/prefs.h"

namespace kf {

namespace {

// Reads exactly `digits` decimal digits at text[at].
std::optional<int> Digits(std::string_view text, size_t at, size_t digits) {
    // Checked before the loop, so text[i] stays within the view.
    if (at + digits > text.size()) return std::nullopt;
    int v = 0;
    for (size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

}  // namespace

PopupManager::Time PopupManager::LongAgo() {
    using namespace std::chrono;
    return time_point_cast<seconds>(sys_days{year{1} / January / 1});
}

PopupManager::Time PopupManager::Now() {
    return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::string PopupManager::FormatTime(Time t) {
    std::time_t seconds = static_cast<std::time_t>(t.time_since_epoch().count());
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return "";
    long offset = local.tm_gmtoff / 60;  // minutes east of UTC
    // The sign is taken before labs so that / and % work on a positive number: -210 minutes become
    // "-", 210 / 60 = 3 and 210 % 60 = 30, written -03:30.
    char sign = offset < 0 ? '-' : '+';
    offset = std::labs(offset);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign, offset / 60, offset % 60);
}

std::optional<PopupManager::Time> PopupManager::ParseTime(std::string_view s) {
    using namespace std::chrono;
    // 2026-12-23T09:45:28 and then the zone.
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    // At least 20 characters are present here, so the fixed positions exist and the zone at index
    // 19 is not empty.
    auto y = Digits(s, 0, 4), mo = Digits(s, 5, 2), d = Digits(s, 8, 2);
    auto h = Digits(s, 11, 2), mi = Digits(s, 14, 2), se = Digits(s, 17, 2);
    // Second 60, a leap second, is refused too. Month and day ranges are left to date.ok() below.
    if (!y || !mo || !d || !h || !mi || !se || *y < 1 || *h > 23 || *mi > 59 || *se > 59) return std::nullopt;
    year_month_day date{year{*y}, month{unsigned(*mo)}, day{unsigned(*d)}};
    // Refuses days the month does not have, such as 2026-02-30.
    if (!date.ok()) return std::nullopt;
    int offsetMinutes = 0;
    std::string_view zone = s.substr(19);
    if (zone == "Z") {
        offsetMinutes = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        auto oh = Digits(zone, 1, 2), om = Digits(zone, 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
        offsetMinutes = (*oh * 60 + *om) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    Time local = time_point_cast<seconds>(sys_days{date}) + hours{*h} + minutes{*mi} + seconds{*se};
    // The offset counts minutes east of UTC, so it is subtracted: 09:45:28+01:00 is 08:45:28 UTC.
    Time utc = local - minutes{offsetMinutes};
    // An offset can push the result below the floor: 0001-01-01T00:00:00+01:00 lies an hour before
    // LongAgo and is raised to it.
    return utc < LongAgo() ? LongAgo() : utc;
}

PopupManager::Time PopupManager::Read(const std::string& key) const {
    std::string text = Engine::Get().prefs().GetString(key, "");
    return ParseTime(text).value_or(LongAgo());
}

void PopupManager::Write(const std::string& key, Time t) {
    Preferences& prefs = Engine::Get().prefs();
    prefs.SetString(key, FormatTime(t));
    // The spacing of the offers survives a relaunch.
    prefs.Flush();
}

}  // namespace kf
