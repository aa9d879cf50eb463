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

// The one statement that finds a product by a scanned code, every form of the
// code through an index: ?1 the trimmed code (barcode or product code as
// stored), ?2 the same in lower case (against the stored codes trimmed and in
// lower case), ?3 the code without its leading zeros (null when that is empty
// or the same). The first form that matches wins; at most one row.
QString findByCodeSql();

} // namespace stocktake_schema
