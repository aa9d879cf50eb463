#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class ApiRequest;
class Database;

// The "Idempotency-Key" a creation was sent with and the store it was sent in:
// a client that lost the answer sends the same key again and must get the
// document the first request made, never a second one.
struct CreationKey {
    std::int64_t storeId = 0;
    std::string key;

    // The request's key; nothing when it sent none, a 422 when it is too long.
    static std::optional<CreationKey> fromRequest(const ApiRequest& request);
};

// The keys one kind of document was created with, in a table of its own
// (store_id, idempotency_key, <document>_id).
class CreationKeys {
public:
    // `table` and `idColumn` are the service's own names, never input.
    CreationKeys(const char* table, const char* idColumn);

    // The document an earlier creation with `key` made; locks the database itself.
    std::optional<std::int64_t> earlier(Database& db, const std::optional<CreationKey>& key) const;
    // Runs `make` in a transaction and remembers the key with the document it
    // gives; a repeat that arrived while the first was being made gets the
    // first one's document instead. Gives the document's id.
    std::int64_t createOnce(Database& db, const std::optional<CreationKey>& key,
                            const std::function<std::int64_t(Database&)>& make) const;

private:
    std::optional<std::int64_t> find(Database& db, const CreationKey& key) const;

    std::string m_table;
    std::string m_idColumn;
};
