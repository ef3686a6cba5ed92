#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>

#include "common/local_time.h"

namespace tw {
namespace {

TEST(LocalTimeText, DateAndTime) {
    struct Case {
        LocalTime t;
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {{2024, 3, 7, 9, 5, 3}, "03-07-2024", "09:05:03"},
        {{2024, 12, 31, 23, 59, 59}, "12-31-2024", "23:59:59"},
        {{1999, 1, 1, 0, 0, 0}, "01-01-1999", "00:00:00"},
        {{2038, 10, 10, 12, 30, 45}, "10-10-2038", "12:30:45"},
        {{987, 2, 28, 1, 2, 3}, "02-28-0987", "01:02:03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(dateText(c.t), c.date);
        EXPECT_EQ(timeText(c.t), c.time);
    }
}

TEST(LocalTimeText, NumberText) {
    struct Case {
        std::int64_t n;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {12, "12"},
        {-8, "-8"},
        {1000, "1000"},
        {2147483647, "2147483647"},
        {-2147483648LL, "-2147483648"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numberText(c.n), c.text);
    }
}

TEST(LocalTimeText, GroupedCount) {
    struct Case {
        std::int64_t n;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {1, "1"},
        {2, "2"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {100000, "100,000"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {1234567, "1,234,567"},
        {-1, "-1"},
        {-1000, "-1,000"},
        {-12345, "-12,345"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(groupedCount(c.n), c.text);
    }
}

TEST(SystemClockTest, ReadsTheLocalClock) {
    // Take the system's own reading on both sides, so a second boundary cannot fail the test.
    auto reading = [](std::time_t secs) {
        std::tm parts{};
        localtime_r(&secs, &parts);
        return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                         parts.tm_hour,        parts.tm_min,     parts.tm_sec};
    };
    auto same = [](const LocalTime& a, const LocalTime& b) {
        return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
               a.minute == b.minute && a.second == b.second;
    };
    SystemClock clock;
    const std::time_t before = std::time(nullptr);
    const LocalTime now = clock.now();
    const std::time_t after = std::time(nullptr);
    bool matched = false;
    for (std::time_t s = before; s <= after; ++s) {
        matched = matched || same(now, reading(s));
    }
    EXPECT_TRUE(matched) << dateText(now) << " " << timeText(now);
}

}  // namespace
}  // namespace tw
