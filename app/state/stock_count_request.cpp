/*
 * Turns a warehouse's stock rows into the JSON body for a full count task. Each row passes through
 * two tolerant readers, one for the product id and one for the book quantity, which accept numbers
 * or numeric text. A row without a usable id is left out, while an unusable quantity becomes 0.
 */
#include "state/stock_count_request.h"

#include "util/json_num.h"

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

std::optional<qint64> productIdOf(const Json& line) {
    const Json& id = jsonAt(line, "product_id");
    if (id.is_number())
        return jsonIntTruncOrNull(id);
    if (id.is_string()) {
        // The whole text must be an integer: " 42 " gives 42, but "42.5" or an empty text gives no
        // id.
        bool ok = false;
        const qint64 parsed = QString::fromStdString(id.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

// The book quantity as the service wants it: numbers as sent (negative stock
// included), texts only when they read as a finite quantity of at least 0.
Json openQuantityOf(const Json& line) {
    const Json& quantity = jsonAt(line, "quantity");
    if (quantity.is_number())
        return quantity;
    if (quantity.is_string()) {
        const std::optional<double> parsed = jsonDoubleOrNull(quantity);
        // Rejects text such as "-3", which then falls through to 0, although the number -3 was
        // already returned unchanged above.
        if (parsed && std::isfinite(*parsed) && *parsed >= 0)
            return *parsed;
    }
    return 0;
}

} // namespace

Json buildStockCountBody(bool byBatch, const QString& countMode, const std::vector<Json>& lines,
                         qint64 warehouseId) {
    const bool blind = countMode == u"blind"_s;
    Json items = Json::array();
    for (const Json& line : lines) {
        const std::optional<qint64> productId = productIdOf(line);
        // Skipped rows leave no trace in the body, so "items" can be shorter than `lines`, or
        // empty.
        if (!productId || *productId <= 0)
            continue;
        Json item = Json::object();
        item["product_id"] = *productId;
        item["actual_quantity"] = blind ? Json(0) : openQuantityOf(line);
        items.push_back(std::move(item));
    }
    Json body = Json::object();
    body["warehouse_id"] = warehouseId;
    body["status"] = "pending";
    body["check_mode"] = "full";
    body["count_mode"] = blind ? "blind" : "open";
    if (byBatch)
        body["by_batch"] = true;
    body["items"] = std::move(items);
    return body;
}
