#pragma once

#include "json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Database;
class ListQuery;

// What a scanned code stands for.
struct CodeMatch {
    std::int64_t productId = 0;
    std::string kind; // "product", "box", "variant" or "code"
    std::string unitName;
    double unitRate = 1;
    std::optional<std::int64_t> boxInner;
    std::optional<std::int64_t> variantId;
};

// Products as the service shows them. Stock figures cover the warehouses given
// by the caller (the ones its store may see, or one chosen warehouse).
class ProductCatalog {
public:
    explicit ProductCatalog(Database& db);

    struct Filter {
        std::int64_t storeId = 0;
        std::optional<std::int64_t> categoryId;
        std::vector<std::int64_t> warehouseIds;
    };

    // One page of products and the number of products matching.
    std::pair<Json, std::int64_t> list(const ListQuery& query, const Filter& filter) const;
    std::optional<Json> find(std::int64_t productId, const Filter& filter) const;
    // A product barcode, a carton code, a variant code, or a product / variant code.
    std::optional<CodeMatch> match(const std::string& code, std::int64_t storeId) const;
    Json variant(std::int64_t variantId) const;

private:
    Database& m_db;
};
