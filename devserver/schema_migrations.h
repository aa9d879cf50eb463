#pragma once

#include <string>

class Database;

struct SeedOptions {
    std::string demoAccount;
    std::string demoPasswordHash;
};

// Brings the database file to the current schema. Each step creates its tables
// and seeds their demo data in one transaction and bumps PRAGMA user_version, so
// a data folder made by an older build gains the newer tables on its next start.
// New resources add a step at the end of the list.
class SchemaMigrations {
public:
    // Gives true when the file was new (the demo data was seeded now).
    static bool apply(Database& db, const SeedOptions& seed);
    static int latestVersion();
};
