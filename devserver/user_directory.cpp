/*
 * Reads users and what hangs on them: stores, department, enterprise, permissions and plugins.
 * Apart from setPassword, the methods only query, each by its own statement, and hand back plain
 * values or JSON ready for a reply. Missing records are reported by value and not by exception,
 * but the form differs: nullopt for an account, an empty object for a user, JSON null for an
 * enterprise or store, and an empty list elsewhere.
 */
#include "user_directory.h"

#include "database.h"
#include "sql_values.h"

UserDirectory::UserDirectory(Database& db)
    : m_db(db) {}

std::optional<UserAccount> UserDirectory::findAccount(const std::string& accountOrEmail) const {
    return m_db.run([&](Database& db) -> std::optional<UserAccount> {
        // The numbered ?1 lets one bound value serve both comparisons.
        auto st = db.prepare(
            "SELECT id, password_hash, active FROM users WHERE account = ?1 OR email = ?1 LIMIT 1");
        st.bind(1, accountOrEmail);
        if (!st.step())
            return std::nullopt;
        // Inactive accounts are returned too, so the caller has to look at the active flag.
        return UserAccount{st.integer(0), st.text(1), st.integer(2) != 0};
    });
}

void UserDirectory::setPassword(const std::string& account, const std::string& passwordHash) const {
    // Matches the account name only, not the e-mail address, and stores the hash exactly as given.
    // An unknown account changes no row and is not reported.
    m_db.execute("UPDATE users SET password_hash = ? WHERE account = ?", {passwordHash, account});
}

std::vector<std::int64_t> UserDirectory::storeIds(std::int64_t userId) const {
    return m_db.run([&](Database& db) {
        std::vector<std::int64_t> ids;
        // Stores with the same sort value are ordered by id, which keeps the first one stable
        // between calls.
        auto st = db.prepare("SELECT store_id FROM user_stores WHERE user_id = ? ORDER BY sort, store_id");
        st.bind(1, userId);
        while (st.step())
            ids.push_back(st.integer(0));
        return ids;
    });
}

Json UserDirectory::userJson(std::int64_t userId) const {
    return m_db.run([&](Database& db) {
        // The LEFT JOIN keeps users without a department; an inner join would make them look like
        // unknown users.
        auto st =
            db.prepare("SELECT u.id, u.name, u.account, u.email, u.phone, u.avatar, u.position, d.id, d.name "
                       "FROM users u LEFT JOIN departments d ON d.id = u.department_id WHERE u.id = ?");
        st.bind(1, userId);
        Json user = Json::object();
        if (!st.step())
            return user;
        user["id"] = st.integer(0);
        user["name"] = st.text(1);
        user["username"] = st.text(2);
        user["email"] = SqlValues::text(st, 3);
        user["phone"] = SqlValues::text(st, 4);
        user["avatar"] = SqlValues::text(st, 5);
        user["position"] = SqlValues::text(st, 6);
        // Column 7 is the department's own id, so it is NULL both for a user without a department
        // and for one whose department row is gone. Both keys are still written, as null.
        if (st.isNull(7)) {
            user["department"] = Json();
            user["department_name"] = Json();
        } else {
            user["department"] = {{"id", st.integer(7)}, {"name", st.text(8)}};
            user["department_name"] = st.text(8);
        }
        return user;
    });
}

Json UserDirectory::enterpriseJson(std::int64_t userId) const {
    return m_db.run([&](Database& db) {
        // Goes from the user to the enterprise, so an unknown user and a user without an
        // enterprise both give null.
        auto st = db.prepare("SELECT e.id, e.name, e.industry FROM enterprises e "
                             "JOIN users u ON u.enterprise_id = e.id WHERE u.id = ?");
        st.bind(1, userId);
        if (!st.step())
            return Json();
        return Json{{"id", st.integer(0)}, {"name", st.text(1)}, {"industry", st.text(2)}};
    });
}

Json UserDirectory::storeJson(std::int64_t storeId) const {
    return m_db.run([&](Database& db) {
        auto st = db.prepare("SELECT id, code, name, address, phone FROM stores WHERE id = ?");
        st.bind(1, storeId);
        if (!st.step())
            return Json();
        return Json{{"id", st.integer(0)},
                    {"code", st.text(1)},
                    {"name", st.text(2)},
                    {"address", SqlValues::text(st, 3)},
                    {"phone", SqlValues::text(st, 4)}};
    });
}

Json UserDirectory::storesJson(std::int64_t userId) const {
    Json stores = Json::array();
    // Keeps the order of storeIds and runs one query per store. An assigned id with no store row
    // puts a null into the array.
    for (const std::int64_t id : storeIds(userId))
        stores.push_back(storeJson(id));
    return stores;
}

std::vector<std::string> UserDirectory::permissions(std::int64_t userId) const {
    return m_db.run([&](Database& db) {
        std::vector<std::string> names;
        // Ordering by rowid normally gives the order in which the permissions were inserted.
        auto st = db.prepare("SELECT permission FROM user_permissions WHERE user_id = ? ORDER BY rowid");
        st.bind(1, userId);
        while (st.step())
            names.push_back(st.text(0));
        return names;
    });
}

std::vector<std::string> UserDirectory::industryPlugins(std::int64_t userId) const {
    return m_db.run([&](Database& db) {
        std::vector<std::string> plugins;
        // Plugins belong to the enterprise, so its users all get the same list, and a user without
        // one gets an empty list.
        auto st = db.prepare("SELECT p.plugin FROM enterprise_plugins p JOIN users u ON u.enterprise_id = "
                             "p.enterprise_id WHERE u.id = ? ORDER BY p.rowid");
        st.bind(1, userId);
        while (st.step())
            plugins.push_back(st.text(0));
        return plugins;
    });
}
