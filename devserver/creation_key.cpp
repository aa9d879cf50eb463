/*
 * Makes creation requests repeatable by storing which document a store's key produced. A caller
 * can ask for an earlier document first, then create through createOnce, which repeats the lookup
 * in its transaction. Keys are kept per store, so the same key in two stores gives two documents.
 */
#include "creation_key.h"

#include "api_error.h"
#include "api_request.h"
#include "database.h"

namespace {
constexpr std::size_t kMaxKeyLength = 255;
} // namespace

std::optional<CreationKey> CreationKey::fromRequest(const ApiRequest& request) {
    const std::string header = request.header("Idempotency-Key");
    if (header.size() > kMaxKeyLength)
        throw ApiError::validation("Idempotency-Key", "Idempotency-Key 过长");
    if (header.empty())
        return std::nullopt;
    return CreationKey{request.caller().storeId, header};
}

// Both names are joined into the SQL text, so they must be constants from the code; the key itself
// is bound as a value.
CreationKeys::CreationKeys(const char* table, const char* idColumn)
    : m_table(table)
    , m_idColumn(idColumn) {}

std::optional<std::int64_t> CreationKeys::find(Database& db, const CreationKey& key) const {
    auto st = db.prepare("SELECT " + m_idColumn + " FROM " + m_table +
                         " WHERE store_id = ? AND idempotency_key = ?");
    st.bindAll({key.storeId, key.key});
    if (!st.step())
        return std::nullopt;
    return st.integer(0);
}

std::optional<std::int64_t> CreationKeys::earlier(Database& db, const std::optional<CreationKey>& key) const {
    if (!key)
        return std::nullopt;
    return db.run([&](Database& locked) { return find(locked, *key); });
}

std::int64_t CreationKeys::createOnce(Database& db, const std::optional<CreationKey>& key,
                                      const std::function<std::int64_t(Database&)>& make) const {
    std::int64_t id = 0;
    // Lookup, creation and key record share one transaction, so a key is not stored without its
    // document. Without a key, make runs on each call.
    db.transaction([&](Database& tx) {
        if (key)
            if (const auto first = find(tx, *key)) {
                id = *first;
                return;
            }
        id = make(tx);
        if (key)
            tx.execute("INSERT INTO " + m_table + " (store_id, idempotency_key, " + m_idColumn +
                           ") VALUES (?, ?, ?)",
                       {key->storeId, key->key, id});
    });
    return id;
}
