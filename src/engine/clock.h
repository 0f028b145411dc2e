#pragma once
// Local date and time. Ticks are 100-nanosecond units since 1 January of year 1,
// 00:00, in the proleptic Gregorian calendar.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class DateTime {
  public:
    static constexpr int64_t kTicksPerSecond = 10'000'000;
    static constexpr int64_t kTicksPerDay = kTicksPerSecond * 86400;

    DateTime() = default;
    explicit DateTime(int64_t ticks) : ticks_(ticks) {}
    static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                              int second = 0, int millisecond = 0);

    int64_t ticks() const { return ticks_; }
    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const;

    // Calendar years; 29 February becomes 28 February in a common year.
    DateTime AddYears(int years) const;
    DateTime AddSeconds(double s) const { return DateTime(ticks_ + int64_t(s * kTicksPerSecond)); }

    // Custom format with the patterns yyyy, MM, dd, HH, mm, ss; other text is copied.
    std::string Format(std::string_view pattern) const;
    // The culture-invariant stored form: "2004-06-30T00:00:00.0000000".
    std::string ToIso() const;
    static std::optional<DateTime> ParseIso(std::string_view text);

    bool operator==(const DateTime&) const = default;
    auto operator<=>(const DateTime&) const = default;

  private:
    int64_t ticks_ = 0;
};

class IClock {
  public:
    virtual ~IClock() = default;
    virtual DateTime Now() const = 0;  // local time
    // Universal time, for dates that travel to the scores service.
    virtual DateTime UtcNow() const { return Now(); }
};

}  // namespace engine
