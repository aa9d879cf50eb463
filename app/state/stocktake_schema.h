#pragma once

#include "platform/sqlite_client.h"

#include <QList>
#include <QString>

// The layout of "countwell.db", the stocktake store's database: the products of
// the task in progress and the counts waiting for upload.
namespace stocktake_schema {

inline constexpr auto kFileName = "countwell.db";
inline constexpr int kVersion = 2;

// The steps that bring a file of `fromVersion` to kVersion (run with the
// version change in one transaction).
QList<platform::SqlStatement> migrationSteps(int fromVersion);

// Run on every opening, after the migration. Only additions that any file of
// this version accepts and that earlier builds ignore, so the version number
// stays and an older build can still open the file.
QList<platform::SqlStatement> openingSteps();

} // namespace stocktake_schema
