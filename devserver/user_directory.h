#pragma once

#include "json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Database;

struct UserAccount {
    std::int64_t id = 0;
    std::string passwordHash;
    bool active = true;
};

// Accounts, their stores and the profile the terminal keeps after signing in.
class UserDirectory {
public:
    explicit UserDirectory(Database& db);

    // By account name or e-mail address, case-insensitively.
    std::optional<UserAccount> findAccount(const std::string& accountOrEmail) const;
    void setPassword(const std::string& account, const std::string& passwordHash) const;

    // The user's stores in the order they are offered; the default store first.
    std::vector<std::int64_t> storeIds(std::int64_t userId) const;

    Json userJson(std::int64_t userId) const;
    Json enterpriseJson(std::int64_t userId) const;
    Json storesJson(std::int64_t userId) const;
    Json storeJson(std::int64_t storeId) const;
    std::vector<std::string> permissions(std::int64_t userId) const;
    std::vector<std::string> industryPlugins(std::int64_t userId) const;

private:
    Database& m_db;
};
