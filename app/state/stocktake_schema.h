#pragma once

#include "platform/sqlite_client.h"

#include <QList>
#include <QString>

// The layout of "countwell.db", the stocktake store's database: the products of
// the task in progress and the counts waiting for upload.
namespace stocktake_schema {

inline constexpr auto kFileName = "countwell.db";
inline constexpr int kVersion = 3;

// The steps that bring a file of `fromVersion` to kVersion (run with the
// version change in one transaction).
QList<platform::SqlStatement> migrationSteps(int fromVersion);

// Run on every opening, after the migration. Only additions that any file of
// this version accepts and that earlier builds ignore, so the version number
// stays and an older build can still open the file.
QList<platform::SqlStatement> openingSteps();

// The "products" columns a lookup gives, in this order.
QString productColumns();

// A code as the code indexes hold it: spaces trimmed at both ends and ASCII
// letters in lower case, as SQLite's TRIM and LOWER make it.
QString codeKey(const QString& code);

// The candidates for a scanned code, each form of it one search of the code
// indexes: the rows whose barcode or product code, as an index key, is ?1,
// ?2 or ?3 (a null argument matches nothing). The caller picks among them.
QString findByCodeSql();

} // namespace stocktake_schema
