/*
 * Turns day offsets into calendar text. The current UTC day is taken once, at construction, so
 * dates from one object agree even when a run passes midnight.
 */
#include "seed_clock.h"

#include <cstdio>

namespace {
std::chrono::year_month_day ymd(std::chrono::sys_days day) {
    return std::chrono::year_month_day(day);
}
} // namespace

SeedClock::SeedClock()
    : m_today(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())) {}

std::string SeedClock::date(int days) const {
    const auto d = ymd(m_today + std::chrono::days(days));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
    return buf;
}

std::string SeedClock::timestamp(int days, int hour) const {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", hour);
    return date(days) + "T" + buf + ":00:00Z";
}

std::string SeedClock::compactDate(int days) const {
    std::string d = date(days);
    // The later dash goes first; removing index 4 first would move it to 6.
    d.erase(7, 1);
    d.erase(4, 1);
    return d;
}
