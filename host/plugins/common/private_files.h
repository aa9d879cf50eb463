#pragma once

#include <QString>

// The clerk's folders and files (preferences with the profile, databases,
// the fallback secret file) are for the user alone: folders 0700, files 0600.
// New ones are created so; ones an earlier build or a copy left wider are
// narrowed when a service starts or opens them.
namespace private_files {

// Creates `path` with any missing parents (each 0700) and narrows `path`
// itself to 0700. False when the folder cannot be made.
bool ensureFolder(const QString& path);

// Creates an empty file 0600 when there is none; narrows an existing one to
// 0600. False when it cannot be created.
bool ensureFile(const QString& path);

// Narrows `path` to 0600 if it exists and others may read or write it.
void narrowFile(const QString& path);

// Flushes a folder's entries (a rename into it) to disk, so the rename
// survives a power cut.
void syncFolder(const QString& path);

} // namespace private_files
