/*
 * Reads dates in three families of text form and writes them in one. ParseServerDate tries Iso,
 * MonthDayYear and HttpForm in turn; each walks a Cursor over the text and fills a Parts, then
 * Assemble checks the ranges and takes off the zone's offset to get a UTC time. A form must use up
 * the whole text to count, so a date followed by other words is refused. FormatServerDate goes the
 * other way.
 */
#include "services/server_date.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <optional>

namespace kf {

namespace {

using namespace std::chrono;

// A cursor over the text; every reader leaves it where it stopped on
// success and says false otherwise (the caller gives up on the form).
struct Cursor {
    std::string_view text;
    size_t at = 0;

    bool End() const { return at >= text.size(); }
    // Gives '\0' at the end, so callers can test the next character without a bounds check of
    // their own.
    char Peek() const { return End() ? '\0' : text[at]; }
    bool Eat(char c) {
        if (Peek() != c) return false;
        ++at;
        return true;
    }
    // `word` must be in lower case, as only the text's side is lowered.
    bool EatNoCase(std::string_view word) {
        if (text.size() - at < word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
        at += word.size();
        return true;
    }
    void Spaces() {
        while (!End() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    }
    // Between min and max digits.
    std::optional<int> Number(size_t min, size_t max) {
        size_t start = at;
        int value = 0;
        while (!End() && at - start < max && std::isdigit(static_cast<unsigned char>(text[at])))
            value = value * 10 + (text[at++] - '0');
        if (at - start < min) {
            // Too few digits: the cursor goes back, so the caller can try something else at the
            // same place.
            at = start;
            return std::nullopt;
        }
        return value;
    }
};

struct Parts {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    int64_t micros = 0;
    int offsetMinutes = 0;  // the zone's offset from UTC
};

// ":SS" and ".ffffff" after "HH:MM".
bool SecondsAndFraction(Cursor& c, Parts& p) {
    // Seconds are optional, and no colon leaves them at 0. Once the colon is there, two digits
    // must follow.
    if (!c.Eat(':')) return true;
    auto s = c.Number(2, 2);
    if (!s) return false;
    p.second = *s;
    if (c.Eat('.') || c.Eat(',')) {
        size_t start = c.at;
        // The first digit is worth 100000 microseconds: ".25" gives 200000 + 50000 = 250000. After
        // six digits the scale is 0, so further ones are read but add nothing.
        int64_t scale = 100000;
        while (!c.End() && std::isdigit(static_cast<unsigned char>(c.Peek()))) {
            p.micros += (c.Peek() - '0') * scale;
            scale /= 10;
            ++c.at;
        }
        if (c.at == start) return false;
    }
    return true;
}

// "Z", "±HH", "±HHMM" or "±HH:MM"; nothing (UTC) when none follows.
bool Zone(Cursor& c, Parts& p) {
    if (c.Eat('Z') || c.Eat('z')) return true;
    int sign = c.Eat('+') ? 1 : c.Eat('-') ? -1 : 0;
    if (!sign) return true;
    auto h = c.Number(2, 2);
    if (!h) return false;
    int m = 0;
    if (c.Eat(':')) {
        auto mm = c.Number(2, 2);
        if (!mm) return false;
        m = *mm;
    } else if (auto mm = c.Number(2, 2)) {
        m = *mm;
    }
    if (*h > 23 || m > 59) return false;
    // The sign covers the minutes too: "-05:30" gives -(5 * 60 + 30) = -330.
    p.offsetMinutes = sign * (*h * 60 + m);
    return true;
}

// "H:MM[:SS[.fff]]".
bool HourMinuteSeconds(Cursor& c, Parts& p) {
    auto h = c.Number(1, 2);
    if (!h || !c.Eat(':')) return false;
    auto mi = c.Number(2, 2);
    if (!mi) return false;
    p.hour = *h, p.minute = *mi;
    return SecondsAndFraction(c, p);
}

// The cursor is taken by value, here and in the other two forms, so a failed attempt does not move
// the caller's.
bool Iso(Cursor c, Parts& p) {
    auto y = c.Number(4, 4);
    if (!y) return false;
    char sep = c.Peek();
    if (sep != '-' && sep != '/') return false;
    ++c.at;
    auto mo = c.Number(1, 2);
    // The second separator must equal the first: "2024-05/01" is refused.
    if (!mo || !c.Eat(sep)) return false;
    auto d = c.Number(1, 2);
    if (!d) return false;
    p.year = *y, p.month = *mo, p.day = *d;
    // After a space a time is demanded only if something follows, so a bare date with trailing
    // spaces still passes.
    if (c.Eat('T') || c.Eat('t') || (c.Peek() == ' ' && (c.Spaces(), !c.End()))) {
        if (!HourMinuteSeconds(c, p)) return false;
        c.Spaces();
        if (!Zone(c, p)) return false;
    }
    c.Spaces();
    return c.End();
}

// "H:MM[:SS] [AM|PM]" after a date; nothing at the end of the text.
bool ClockTime(Cursor& c, Parts& p) {
    c.Spaces();
    if (c.End()) return true;
    if (!HourMinuteSeconds(c, p)) return false;
    c.Spaces();
    bool am = c.EatNoCase("am"), pm = !am && c.EatNoCase("pm");
    if (am || pm) {
        if (p.hour < 1 || p.hour > 12) return false;
        // Twelve counts as zero before the half day is added: 12 AM is 0, 12 PM is 12 and 1 PM is
        // 13.
        p.hour = p.hour % 12 + (pm ? 12 : 0);
    }
    return true;
}

bool MonthDayYear(Cursor c, Parts& p) {
    auto mo = c.Number(1, 2);
    if (!mo || !c.Eat('/')) return false;
    auto d = c.Number(1, 2);
    if (!d || !c.Eat('/')) return false;
    auto y = c.Number(4, 4);
    if (!y) return false;
    p.year = *y, p.month = *mo, p.day = *d;
    if (!ClockTime(c, p)) return false;
    c.Spaces();
    return c.End();
}

bool HttpForm(Cursor c, Parts& p) {
    static constexpr std::array<std::string_view, 7> days{"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    static constexpr std::array<std::string_view, 12> months{"jan", "feb", "mar", "apr", "may", "jun",
                                                             "jul", "aug", "sep", "oct", "nov", "dec"};
    // The weekday may be absent, and it is not checked against the date.
    for (std::string_view day : days)
        if (c.EatNoCase(day)) {
            c.Eat(',');
            c.Spaces();
            break;
        }
    auto d = c.Number(1, 2);
    if (!d) return false;
    c.Spaces();
    int month = 0;
    for (size_t i = 0; i < months.size() && !month; ++i)
        if (c.EatNoCase(months[i])) month = static_cast<int>(i) + 1;
    if (!month) return false;
    c.Spaces();
    auto y = c.Number(4, 4);
    if (!y) return false;
    p.year = *y, p.month = month, p.day = *d;
    c.Spaces();
    if (!c.End()) {
        auto h = c.Number(2, 2);
        if (!h || !c.Eat(':')) return false;
        auto mi = c.Number(2, 2);
        if (!mi) return false;
        p.hour = *h, p.minute = *mi;
        if (!SecondsAndFraction(c, p)) return false;
        c.Spaces();
        // Either name means an offset of 0. Otherwise Zone reads a numeric offset, or accepts none
        // at all as UTC.
        if (!(c.EatNoCase("gmt") || c.EatNoCase("utc")) && !Zone(c, p)) return false;
    }
    c.Spaces();
    return c.End();
}

std::optional<ServerDate> Assemble(const Parts& p) {
    year_month_day ymd{year{p.year}, month{static_cast<unsigned>(p.month)}, day{static_cast<unsigned>(p.day)}};
    // ok() refuses days the month lacks, such as 30 February. Hour 24 and second 60 are refused as
    // well.
    if (p.year < 1 || !ymd.ok() || p.hour > 23 || p.minute > 59 || p.second > 59) return std::nullopt;
    // The offset is subtracted to reach UTC: 10:00 at +02:00 becomes 08:00. This can change the
    // day, so the range is tested on the result.
    ServerDate date = sys_days{ymd} + hours{p.hour} + minutes{p.minute} + seconds{p.second} + microseconds{p.micros} -
                      minutes{p.offsetMinutes};
    static constexpr ServerDate kMax = sys_days{year{9999} / 12 / 31} + days{1} - microseconds{1};
    if (date < kMinServerDate || date > kMax) return std::nullopt;
    return date;
}

}  // namespace

ServerDate ParseServerDate(std::string_view text) {
    Cursor c{text};
    c.Spaces();
    // Each form gets fresh Parts, so values left by a failed one cannot leak into the next. A text
    // that fits a form but fails in Assemble moves on to the next form; when none succeeds, the
    // result is kMinServerDate.
    for (auto form : {&Iso, &MonthDayYear, &HttpForm}) {
        Parts parts;
        if (form(c, parts))
            if (auto date = Assemble(parts)) return *date;
    }
    return kMinServerDate;
}

std::string FormatServerDate(ServerDate date) {
    // floor rounds towards the earlier day even before 1970, so the time of day is never negative.
    sys_days day = floor<days>(date);
    year_month_day ymd{day};
    hh_mm_ss<microseconds> time{date - day};
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                   static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                   time.hours().count(), time.minutes().count(), time.seconds().count());
    // Whole seconds get no fraction. Otherwise trailing zeros go, 250000 giving ".25"; the loop
    // stops at a digit because the value is not zero.
    if (auto us = time.subseconds().count()) {
        std::string fraction = fmt::format(".{:06}", us);
        while (fraction.back() == '0') fraction.pop_back();
        text += fraction;
    }
    return text + "Z";
}

}  // namespace kf
