/*
 * Formats the current local time, shifted back by whole minutes, and builds document numbers from
 * it.
 */
#include "service_clock.h"

#include "database.h"

#include <QDateTime>

#include <cstdio>

namespace {
QDateTime at(std::int64_t minutesAgo) {
    return QDateTime::currentDateTime().addSecs(-minutesAgo * 60);
}
} // namespace

std::string ServiceClock::localTime(std::int64_t minutesAgo) {
    return at(minutesAgo).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::string ServiceClock::compactDate(std::int64_t minutesAgo) {
    return at(minutesAgo).toString(QStringLiteral("yyyyMMdd")).toStdString();
}

std::string ServiceClock::nextNumber(Database& db, const char* table, const std::string& prefix) {
    // A table name cannot be bound as a parameter, hence the concatenation. The running number
    // follows the highest id and does not restart daily: 42 gives "-0043".
    auto st = db.prepare(std::string("SELECT COALESCE(MAX(id), 0) + 1 FROM ") + table);
    const std::int64_t next = st.step() ? st.integer(0) : 1;
    char running[24];
    std::snprintf(running, sizeof running, "-%04lld", static_cast<long long>(next));
    return prefix + compactDate() + running;
}
