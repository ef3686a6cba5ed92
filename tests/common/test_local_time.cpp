#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <limits>
#include <optional>
#include <string>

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

// Sets the time zone TZ of this process for one scope and puts the old one back.
class TimeZone {
public:
    explicit TimeZone(const std::string& tz) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", tz.c_str(), 1);
        tzset();
    }
    ~TimeZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

TEST(SystemClockTest, ReadsTheLocalClockInTheLocalTimeZone) {
    // A zone half an hour off UTC that puts the local clock after 3 p.m. now, so a clock in
    // UTC, on 12 hours or off by the zone's offset reads differently.
    const std::time_t utcNow = std::time(nullptr);
    const int utcHour = static_cast<int>(utcNow / 3600 % 24);
    const int offsetMinutes = (15 - utcHour) * 60 + 30;  // east of UTC; -7:30 .. 15:30
    const int east = offsetMinutes >= 0 ? offsetMinutes : -offsetMinutes;
    // POSIX zones count hours west of UTC: "XYZ-15:30" is 15:30 east.
    const TimeZone zone(std::string("XYZ") + (offsetMinutes >= 0 ? "-" : "+") +
                        std::to_string(east / 60) + ":" + std::to_string(east % 60));

    SystemClock clock;
    const std::time_t before = std::time(nullptr);
    const LocalTime now = clock.now();
    const std::time_t after = std::time(nullptr);

    // The reading is one of the seconds around the call, shifted by the offset by hand.
    bool matched = false;
    for (std::time_t s = before; s <= after; ++s) {
        const std::time_t local = s + offsetMinutes * 60;
        std::tm parts{};
        gmtime_r(&local, &parts);
        ASSERT_GE(parts.tm_hour, 15);
        matched = matched || (now.year == parts.tm_year + 1900 && now.month == parts.tm_mon + 1 &&
                              now.day == parts.tm_mday && now.hour == parts.tm_hour &&
                              now.minute == parts.tm_min && now.second == parts.tm_sec);
    }
    EXPECT_TRUE(matched) << dateText(now) << " " << timeText(now) << " for UTC "
                         << std::put_time(std::gmtime(&before), "%m-%d-%Y %H:%M:%S");
}

}  // namespace
}  // namespace tw
