#pragma once

#include "json.h"

#include <cstdint>
#include <optional>

class Database;

// Creating and editing products from a terminal, in the caller's store: the
// body is checked the way the service checks it (every wrong field in one
// 422) and a product created here belongs to that store.
class ProductEditor {
public:
    ProductEditor(Database& db, std::int64_t storeId);

    // Gives the new product's id.
    std::int64_t create(const Json& body) const;
    // A product of another store, or none, is a 404.
    void update(std::int64_t productId, const Json& body) const;

private:
    std::int64_t save(std::optional<std::int64_t> productId, const Json& body) const;

    Database& m_db;
    std::int64_t m_storeId;
};
