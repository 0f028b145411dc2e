/*
 * Turns calendar dates into ticks and back, and writes and reads them as text. Everything rests on
 * a count of days since 0001-01-01: dividing the ticks by a day's length gives that count, and the
 * remainder is the time of day. Dates are worked out anew at each call, as only the ticks are
 * stored. FromParts checks no ranges; ParseIso does so before calling it.
 */
#include "engine/clock.h"

#include <cstdio>

namespace engine {
namespace {
// Days from 0001-01-01 for a civil date (H. Hinnant's algorithm, shifted).
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    // January and February count as the last months of the year before, which puts a leap day at
    // the year's end, where it shifts no other month.
    y -= m <= 2;
    // An era is 400 years, or 146097 days; taking off 399 first makes the division round down for
    // negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months are numbered from March as 0, and the formula gives the days before each: 31 for
    // April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 0001-01-01 the year has become 0 and doe is 306, so the sum is 306 - 719468 + 719162 =
    // 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468 +
           719162;  // 719162: 0001-01-01 .. 1970-01-01
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z -= 719162;
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days, so that a cycle's last day stays in its own year:
    // for 146096 this is (146096 - 100 + 4 - 1) / 365 = 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}
}  // namespace

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                             int millisecond) {
    int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    int64_t t = days * kTicksPerDay +
                (int64_t(hour) * 3600 + minute * 60 + second) * kTicksPerSecond +
                int64_t(millisecond) * 10'000;
    return DateTime(t);
}

int DateTime::year() const {
    int y, m, d;
    CivilFromDays(ticks_ / kTicksPerDay, y, m, d);
    return y;
}
int DateTime::month() const {
    int y, m, d;
    CivilFromDays(ticks_ / kTicksPerDay, y, m, d);
    return m;
}
int DateTime::day() const {
    int y, m, d;
    CivilFromDays(ticks_ / kTicksPerDay, y, m, d);
    return d;
}
int DateTime::hour() const {
    return int((ticks_ % kTicksPerDay) / (kTicksPerSecond * 3600));
}
int DateTime::minute() const {
    return int((ticks_ % (kTicksPerSecond * 3600)) / (kTicksPerSecond * 60));
}
int DateTime::second() const {
    return int((ticks_ % (kTicksPerSecond * 60)) / kTicksPerSecond);
}
int DateTime::millisecond() const {
    return int((ticks_ % kTicksPerSecond) / 10'000);
}

DateTime DateTime::AddYears(int years) const {
    int y, m, d;
    CivilFromDays(ticks_ / kTicksPerDay, y, m, d);
    int ny = y + years;
    if (d > DaysInMonth(ny, m)) d = DaysInMonth(ny, m);
    int64_t timeOfDay = ticks_ % kTicksPerDay;
    return DateTime(DaysFromCivil(ny, unsigned(m), unsigned(d)) * kTicksPerDay + timeOfDay);
}

std::string DateTime::Format(std::string_view p) const {
    int y, mo, d;
    CivilFromDays(ticks_ / kTicksPerDay, y, mo, d);
    std::string out;
    char buf[16];
    for (size_t i = 0; i < p.size();) {
        // Near the end substr returns a shorter piece, which cannot equal the pattern, so nothing
        // is read past the text. Case matters: MM is the month, mm the minute.
        auto starts = [&](std::string_view s) { return p.substr(i, s.size()) == s; };
        if (starts("yyyy")) {
            std::snprintf(buf, sizeof buf, "%04d", y);
            out += buf;
            i += 4;
        } else if (starts("MM")) {
            std::snprintf(buf, sizeof buf, "%02d", mo);
            out += buf;
            i += 2;
        } else if (starts("dd")) {
            std::snprintf(buf, sizeof buf, "%02d", d);
            out += buf;
            i += 2;
        } else if (starts("HH")) {
            std::snprintf(buf, sizeof buf, "%02d", hour());
            out += buf;
            i += 2;
        } else if (starts("mm")) {
            std::snprintf(buf, sizeof buf, "%02d", minute());
            out += buf;
            i += 2;
        } else if (starts("ss")) {
            std::snprintf(buf, sizeof buf, "%02d", second());
            out += buf;
            i += 2;
        } else {
            out += p[i];
            ++i;
        }
    }
    return out;
}

std::string DateTime::ToIso() const {
    char buf[40];
    // Seven digits hold a second's 10,000,000 ticks exactly; 5 ticks are written as .0000005.
    std::snprintf(buf, sizeof buf, "%s.%07lld", Format("yyyy-MM-ddTHH:mm:ss").c_str(),
                  static_cast<long long>(ticks_ % kTicksPerSecond));
    return buf;
}

std::optional<DateTime> DateTime::ParseIso(std::string_view text) {
    int y, mo, d, h, mi, s;
    long long frac = 0;
    char tail = 0;
    std::string t(text);
    int fracStart = -1, fracEnd = -1;
    // The two positions do not add to n, so 7 means six parts and a fraction with nothing after
    // it. An eighth digit or other trailing text lands in tail and makes n 8; the second pattern
    // then stops at the point and rejects the text too.
    int n = std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%n%7lld%n%c", &y, &mo, &d, &h, &mi, &s,
                        &fracStart, &frac, &fracEnd, &tail);
    if (n == 7) {
        // The fraction is a decimal fraction of a second, whatever its number of digits.
        const int digits = fracEnd - fracStart;
        // The number conversion would accept leading spaces or a sign, so each character is
        // checked here.
        for (int i = fracStart; i < fracEnd; ++i)
            if (t[size_t(i)] < '0' || t[size_t(i)] > '9') return std::nullopt;
        // Padding to seven digits turns the fraction into ticks: ".5" is read as 5 and becomes
        // 5,000,000.
        for (int i = digits; i < 7; ++i) frac *= 10;
    } else {
        n = std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
        if (n != 6) return std::nullopt;
        frac = 0;
    }
    // The month is tested before DaysInMonth, which uses it as a table index.
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h < 0 ||
        h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || frac < 0 || frac >= kTicksPerSecond)
        return std::nullopt;
    return DateTime(FromParts(y, mo, d, h, mi, s).ticks() + frac);
}

}  // namespace engine
