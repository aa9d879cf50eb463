#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// A value bound to a statement parameter.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Database;

// One prepared statement. Only valid while the Database lock is held, which
// Database::run() and Database::transaction() guarantee.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const SqlValue& value);
    Statement& bindAll(const std::vector<SqlValue>& values);
    // True while a row is available.
    bool step();
    void reset();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// The service's one SQLite connection. Requests arrive on several threads; all
// access goes through a single lock so statements never interleave.
class Database {
public:
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs fn with the connection locked.
    template <typename Fn> auto run(Fn&& fn) {
        std::lock_guard lock(m_mutex);
        return fn(*this);
    }
    // Runs fn inside BEGIN IMMEDIATE / COMMIT; rolls back when fn throws.
    void transaction(const std::function<void(Database&)>& fn);

    // Helpers for use inside run()/transaction().
    void exec(const std::string& sql);
    Statement prepare(const std::string& sql);
    std::int64_t lastInsertId() const;
    int changes() const;
    int userVersion();
    void setUserVersion(int version);

    // Executes one statement with parameters under the lock.
    void execute(const std::string& sql, const std::vector<SqlValue>& params = {});

private:
    sqlite3* m_db = nullptr;
    std::recursive_mutex m_mutex;
};
