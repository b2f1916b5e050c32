// Dates as the server writes them. The server-date function answers with a
// text; these are the forms read (case aside, spaces around allowed):
//
//   2024-05-01T13:45:07.250Z   ISO 8601: "T" or a space between date and
//   2024-05-01 13:45:07+07:00  time, "/" may separate the date, seconds and
//   2024-05-01                 fractions optional, a zone "Z", ±HH, ±HHMM or
//                              ±HH:MM
//   5/1/2024 1:45:07 PM        month/day/year, an optional time (24-hour or
//                              with AM/PM)
//   Wed, 01 May 2024 13:45:07 GMT   the HTTP form (weekday optional; GMT,
//                              UTC, Z or ±HHMM)
//
// A text without a zone is UTC. Anything else reads as the minimum date.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace kf {

using ServerDate = std::chrono::sys_time<std::chrono::microseconds>;

// 0001-01-01T00:00:00Z: no date known.
inline constexpr ServerDate kMinServerDate{std::chrono::sys_days{std::chrono::year{1} / 1 / 1}};

ServerDate ParseServerDate(std::string_view text);

// "2024-05-01T13:45:07Z", with the fraction of a second when there is one
// ("…07.25Z").
std::string FormatServerDate(ServerDate date);

}  // namespace kf
