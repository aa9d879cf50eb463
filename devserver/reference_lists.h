#pragma once

#include "json.h"

#include <cstdint>
#include <utility>

class Database;
class ListQuery;

// The lists the product and purchase forms choose from: product categories
// and suppliers. They are the enterprise's, the same in every store.
class ReferenceLists {
public:
    explicit ReferenceLists(Database& db);

    // Every category, in its sort order.
    Json categories() const;
    // One page of suppliers by code; the search covers code, name and contact.
    std::pair<Json, std::int64_t> suppliers(const ListQuery& query) const;

private:
    Database& m_db;
};
