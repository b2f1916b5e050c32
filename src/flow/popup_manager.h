// The persisted clock that spaces out popups the game offers by itself
// (the lucky spin): when each was last shown. A time is stored as ISO 8601
// local time with its UTC offset, to the second ("2026-12-23T09:45:28+01:00"),
// so reading it does not depend on the device's culture or zone; a missing
// or unreadable value counts as long ago.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "flow/singleton.h"

namespace kf {

class PopupManager : public Singleton<PopupManager> {
public:
    using Time = std::chrono::sys_seconds;

    static inline const std::string LUCKY_SPIN_LastTime_KEY = "LUCKY_SPIN_LastTime";
    static inline const std::string RATING_POPUP_LastTime_KEY = "RATING_POPUP_LastTime";

    Time LUCKY_SPIN_LastTime() const { return Read(LUCKY_SPIN_LastTime_KEY); }
    void SetLUCKY_SPIN_LastTime(Time t) { Write(LUCKY_SPIN_LastTime_KEY, t); }
    Time RATING_POPUP_LastTime() const { return Read(RATING_POPUP_LastTime_KEY); }
    void SetRATING_POPUP_LastTime(Time t) { Write(RATING_POPUP_LastTime_KEY, t); }

    void Init() {}

    // The earliest time there is (0001-01-01T00:00:00Z): what a missing or
    // unreadable value reads as.
    static Time LongAgo();
    static Time Now();
    // The device's local time with its offset.
    static std::string FormatTime(Time t);
    // "YYYY-MM-DDTHH:MM:SS" followed by "Z" or "+HH:MM" / "-HH:MM"; anything
    // else gives nothing.
    static std::optional<Time> ParseTime(std::string_view text);

private:
    Time Read(const std::string& key) const;
    void Write(const std::string& key, Time t);
};

}  // namespace kf
