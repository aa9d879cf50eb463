#pragma once

#include <cstdint>
#include <string>

class Database;

// Times and numbers of warehouse documents. Document times are the service's
// local wall-clock time "YYYY-MM-DD HH:MM:SS", which is how terminals show them
// and how they work out the age of a pick order.
class ServiceClock {
public:
    // Now, or `minutesAgo` minutes before now.
    static std::string localTime(std::int64_t minutesAgo = 0);
    // "YYYYMMDD" of `minutesAgo` minutes before now.
    static std::string compactDate(std::int64_t minutesAgo = 0);
    // The next number of a document kind: prefix, date and a running number,
    // e.g. "RK20240501-0007". `table` is one of the service's own table names.
    static std::string nextNumber(Database& db, const char* table, const std::string& prefix);
};
