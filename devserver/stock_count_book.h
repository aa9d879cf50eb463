#pragma once

#include "json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Database;
class ListQuery;

// Count tasks (盘点单) and their lines. A task is "pending" while terminals
// count it and "submitted" once its counts were handed in; a submitted task
// takes no further counts.
class StockCountBook {
public:
    explicit StockCountBook(Database& db);

    struct Filter {
        std::vector<std::int64_t> warehouseIds; // what the caller's store may see
        std::string status;                     // empty: any
    };
    std::pair<Json, std::int64_t> list(const ListQuery& query, const Filter& filter) const;

    // The task row with its warehouse, or nothing when the caller may not see it.
    std::optional<Json> find(std::int64_t id, const std::vector<std::int64_t>& warehouseIds) const;
    // {"check": task with "items", "summary": {...}}; with `page`, only that
    // page of the lines, and "current_page", "last_page", "per_page" and
    // "total" (lines) next to "check".
    Json detail(std::int64_t id, const ListQuery* page = nullptr) const;

    // `body` as the terminal builds it; validated here (422). Gives the new task.
    Json create(const Json& body, std::int64_t userId, const std::vector<std::int64_t>& warehouseIds) const;
    // {"items": [{"id", "actual_qty"}]}; 409 once submitted.
    Json saveCounts(std::int64_t id, const Json& body) const;
    // 409 when submitted already, 422 when nothing was counted.
    Json submit(std::int64_t id) const;

private:
    Database& m_db;
};
