#pragma once

#include "json.h"

#include <cstdint>
#include <string>
#include <vector>

class Database;
class ListQuery;

// Every warehouse document in one list for the documents centre: receipts,
// pick orders, adjustments and count tasks, newest first.
class DocumentIndex {
public:
    DocumentIndex(Database& db, std::vector<std::int64_t> visibleWarehouses);

    // `type` "" (all), "receipt", "pick", "adjust", "check"; any other type
    // has no documents here. The keyword matches number, customer or supplier.
    Json list(const std::string& type, const ListQuery& query) const;
    // One document with its lines and its warehouse; 404 when unknown.
    Json detail(const std::string& type, std::int64_t id) const;

private:
    Database& m_db;
    std::vector<std::int64_t> m_visible;
};
