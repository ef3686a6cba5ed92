#pragma once
// Local clock readings and the fixed-width date, time and number texts built from them.

#include <cstdint>
#include <string>

namespace tw {

struct LocalTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
};

// The local clock; tests replace it with a clock they set.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() = 0;
};

// Reads the system's local time.
class SystemClock final : public Clock {
public:
    LocalTime now() override;
};

// MM-DD-YYYY, zero-padded ("03-07-2024").
std::string dateText(const LocalTime& t);

// hh:mm:ss, 24-hour, zero-padded ("09:05:03").
std::string timeText(const LocalTime& t);

// Decimal digits with a leading "-" when negative, no spaces ("12", "-8").
std::string numberText(std::int64_t n);

// The "##,###" mask: digits with a comma between groups of three ("12,345").
std::string groupedCount(std::int64_t n);

}  // namespace tw
