/*
 * Turns the system clock into local calendar fields, and fields or integers into text. Dates and
 * times start from a template whose separators stay put while digit pairs are overwritten at fixed
 * offsets, which keeps the width constant.
 */
#include "common/local_time.h"

#include <ctime>

namespace tw {

LocalTime SystemClock::now() {
    const std::time_t secs = std::time(nullptr);
    std::tm parts{};
    localtime_r(&secs, &parts);
    // tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

namespace {

// Two decimal digits of a value 0..99 into `out`.
void put2(char* out, int value) {
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string dateText(const LocalTime& t) {
    std::string s = "00-00-0000";
    put2(&s[0], t.month);
    put2(&s[3], t.day);
    // The year goes in as two pairs: 2024 gives 20, then 24.
    put2(&s[6], t.year / 100 % 100);
    put2(&s[8], t.year % 100);
    return s;
}

std::string timeText(const LocalTime& t) {
    std::string s = "00:00:00";
    put2(&s[0], t.hour);
    put2(&s[3], t.minute);
    put2(&s[6], t.second);
    return s;
}

std::string numberText(std::int64_t n) {
    return std::to_string(n);
}

std::string groupedCount(std::int64_t n) {
    // Work on the magnitude as unsigned so the most negative value needs no special case.
    std::uint64_t magnitude =
        n < 0 ? ~static_cast<std::uint64_t>(n) + 1 : static_cast<std::uint64_t>(n);
    // The longest result takes 26 characters: 19 digits, 6 commas and a sign.
    char buf[32];
    char* end = buf + sizeof buf;
    char* p = end;
    int digits = 0;
    do {
        // Digits come out last first: for 12345 the comma is placed after 5, 4 and 3, giving
        // "12,345".
        if (digits > 0 && digits % 3 == 0) {
            *--p = ',';
        }
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0);
    if (n < 0) {
        *--p = '-';
    }
    return std::string(p, end);
}

}  // namespace tw
