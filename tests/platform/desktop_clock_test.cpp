/*
 * Checks the date type and the system clock behind it. A date is one count of ticks from the first
 * day of year 1, and parts, custom formats, ISO text and year arithmetic are views of that count.
 * The tests therefore compare ticks wherever exactness matters, and send dates out to text and
 * back to show that nothing is lost. The real clock can only be held to plausible bounds.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/clock.h"
#include "platform/desktop/desktop.h"

namespace {
using engine::DateTime;

TEST(DesktopDateTime, TicksOfKnownDates) {
    EXPECT_EQ(DateTime::FromParts(1, 1, 1).ticks(), 0);
    EXPECT_EQ(DateTime::FromParts(2024, 6, 30).ticks(), 638553024000000000LL);
    // 719162 days lie between the first day of year 1 and the first day of 1970, which ties the
    // count to the Unix epoch.
    EXPECT_EQ(DateTime::FromParts(1970, 1, 1).ticks(), 719162LL * DateTime::kTicksPerDay);
    // 13:05:09 is 47109 seconds, and the 250 milliseconds add 2,500,000 ticks, so a second holds
    // ten million ticks of 100 nanoseconds.
    EXPECT_EQ(
        DateTime::FromParts(2024, 6, 30, 13, 5, 9, 250).ticks(),
        638553024000000000LL + (13LL * 3600 + 5 * 60 + 9) * DateTime::kTicksPerSecond + 2'500'000);
}

TEST(DesktopDateTime, PartsReadBack) {
    const DateTime t = DateTime::FromParts(2000, 2, 29, 23, 59, 58, 999);
    EXPECT_EQ(t.year(), 2000);
    EXPECT_EQ(t.month(), 2);
    EXPECT_EQ(t.day(), 29);
    EXPECT_EQ(t.hour(), 23);
    EXPECT_EQ(t.minute(), 59);
    EXPECT_EQ(t.second(), 58);
    EXPECT_EQ(t.millisecond(), 999);
}

TEST(DesktopDateTime, Format) {
    const DateTime t = DateTime::FromParts(2024, 3, 7, 8, 9, 5);
    // Case tells the month (MM) from the minutes (mm), and single digits are padded with a zero.
    EXPECT_EQ(t.Format("yyyy-MM-dd-HHmmss"), "2024-03-07-080905");
    // Characters that are not part of a pattern, here the prefix and the extension, pass through
    // unchanged.
    EXPECT_EQ(t.Format("SKN-yyyyMMdd.png"), "SKN-20240307.png");
    EXPECT_EQ(DateTime::FromParts(5, 1, 1).Format("yyyy"), "0005");
}

TEST(DesktopDateTime, IsoRoundTripIsExact) {
    // Dates across leap days, century rules, both ends of the range and
    // sub-second ticks that milliseconds cannot express.
    const DateTime samples[] = {
        DateTime::FromParts(1, 1, 1),
        DateTime::FromParts(1, 12, 31, 23, 59, 59, 999),
        DateTime::FromParts(1600, 2, 29, 12),
        DateTime::FromParts(1900, 2, 28, 6, 30),
        DateTime::FromParts(1999, 12, 31, 23, 59, 59),
        DateTime::FromParts(2000, 2, 29),
        DateTime::FromParts(2004, 6, 30),
        DateTime::FromParts(2024, 6, 30, 0, 0, 0, 1),
        DateTime(DateTime::FromParts(2024, 11, 3, 1, 2, 3).ticks() + 1234567),
        DateTime(DateTime::FromParts(9999, 12, 31, 23, 59, 59).ticks() + DateTime::kTicksPerSecond -
                 1),
    };
    for (const DateTime& t : samples) {
        const std::string text = t.ToIso();
        SCOPED_TRACE(text);
        const auto back = DateTime::ParseIso(text);
        ASSERT_TRUE(back.has_value());
        // Ticks show that the value survived and the text shows that writing it again gives the
        // same form; either check alone could miss a slip in the other direction.
        EXPECT_EQ(back->ticks(), t.ticks());
        EXPECT_EQ(back->ToIso(), text);
    }
    // A sweep over every day of a few leap-cycle years catches month-boundary slips.
    for (int64_t day = DateTime::FromParts(1999, 1, 1).ticks() / DateTime::kTicksPerDay,
                 end = DateTime::FromParts(2005, 1, 1).ticks() / DateTime::kTicksPerDay;
         day < end; ++day) {
        // Seven in the morning keeps a time of day in play while the date moves. The range holds
        // 2192 days with two leap days, in 2000 and 2004.
        const DateTime t(day * DateTime::kTicksPerDay + 7 * 3600 * DateTime::kTicksPerSecond);
        const auto back = DateTime::ParseIso(t.ToIso());
        ASSERT_TRUE(back.has_value()) << t.ToIso();
        // An assertion that stops the test, so one wrong rule does not report hundreds of days.
        ASSERT_EQ(back->ticks(), t.ticks()) << t.ToIso();
    }
}

TEST(DesktopDateTime, IsoForm) {
    EXPECT_EQ(DateTime::FromParts(2004, 6, 30).ToIso(), "2004-06-30T00:00:00.0000000");
    auto noFraction = DateTime::ParseIso("2004-06-30T10:20:30");
    ASSERT_TRUE(noFraction.has_value());
    // The fraction is optional when reading, though ToIso writes seven digits even for a whole
    // second.
    EXPECT_EQ(*noFraction, DateTime::FromParts(2004, 6, 30, 10, 20, 30));
    // A shorter fraction is still a decimal fraction of a second.
    auto half = DateTime::ParseIso("2004-06-30T10:20:30.5");
    ASSERT_TRUE(half.has_value());
    EXPECT_EQ(*half, DateTime::FromParts(2004, 6, 30, 10, 20, 30, 500));
}

TEST(DesktopDateTime, InvalidIsoTextsAreRejected) {
    // Reading is strict: fields out of range, a 29 February in a common year, year zero, a date
    // without a time, a point with no digits, a sign in the fraction and anything trailing, a zone
    // letter included, give no value instead of a corrected one.
    const char* bad[] = {
        "",
        "garbage",
        "2024-13-01T00:00:00",
        "2024-00-10T00:00:00",
        "2023-02-29T00:00:00",
        "2024-04-31T00:00:00",
        "2024-06-30T24:00:00",
        "2024-06-30T12:60:00",
        "2024-06-30T12:00:60",
        "0000-01-01T00:00:00",
        "2024-06-30",
        "2024-06-30T00:00:00.",
        "2024-06-30T00:00:00.0000000Z",
        "2024-06-30T00:00:00x",
        "2024-06-30T00:00:00.-1",
    };
    for (const char* text : bad)
        EXPECT_FALSE(DateTime::ParseIso(text).has_value()) << '"' << text << '"';
}

TEST(DesktopDateTime, AddYears) {
    const DateTime leap = DateTime::FromParts(2024, 2, 29, 15, 30);
    // A 29 February moved to a common year becomes the 28th and keeps its time of day; twelve
    // years back is again a leap year, so the day stays.
    EXPECT_EQ(leap.AddYears(1), DateTime::FromParts(2025, 2, 28, 15, 30));
    EXPECT_EQ(leap.AddYears(-12), DateTime::FromParts(2012, 2, 29, 15, 30));
    EXPECT_EQ(leap.AddYears(-1), DateTime::FromParts(2023, 2, 28, 15, 30));
    // 2100 divides by four but is no leap year, so a plain test for multiples of four would go
    // wrong here.
    EXPECT_EQ(leap.AddYears(76), DateTime::FromParts(2100, 2, 28, 15, 30));
    EXPECT_EQ(DateTime::FromParts(2024, 6, 30).AddYears(-20), DateTime::FromParts(2004, 6, 30));
}

TEST(DesktopSystemClock, NowIsAPlausibleLocalTime) {
    const DateTime now = desktop::SystemClock().Now();
    EXPECT_GE(now.year(), 2024);
    EXPECT_LT(now.year(), 2200);
    const DateTime later = desktop::SystemClock().Now();
    // Local time may step back at a clock change, but never by more than a day.
    EXPECT_GT(later.ticks(), now.ticks() - DateTime::kTicksPerDay);
}

}  // namespace
