#pragma once

#include <chrono>
#include <string>

// Calendar helpers for the seed: dates are relative to the day the data
// folder is created, so near-expiry batches stay near expiry in a fresh folder.
class SeedClock {
public:
    SeedClock();
    // "YYYY-MM-DD", `days` after (or before, when negative) the seeding day.
    std::string date(int days) const;
    // "YYYY-MM-DDTHH:MM:SSZ" at the given hour of that day.
    std::string timestamp(int days, int hour) const;
    // "YYYYMMDD", for batch numbers.
    std::string compactDate(int days) const;

private:
    std::chrono::sys_days m_today;
};
