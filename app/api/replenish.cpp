/*
 * Decodes replenishment suggestions and history entries from the service's JSON and encodes the
 * lines of a new request. Decoding and encoding use separate structs, so a line is only ever
 * written and a suggestion only read.
 */
#include "api/replenish.h"

#include "util/json_num.h"

ReplenishSuggestion ReplenishSuggestion::fromJson(const Json& suggestion) {
    ReplenishSuggestion out;
    out.stockQty = jsonDouble(jsonAt(suggestion, "stock_qty"));
    out.safetyQty = jsonDouble(jsonAt(suggestion, "safety_qty"));
    out.suggestQty = jsonDouble(jsonAt(suggestion, "suggest_qty"));
    return out;
}

ReplenishSummary ReplenishSummary::fromJson(const Json& request) {
    ReplenishSummary out;
    out.id = jsonId(jsonAt(request, "id"));
    out.requestNo = jsonText(jsonAt(request, "request_no"));
    out.itemsCount = jsonIntTruncOrNull(jsonAt(request, "items_count")).value_or(0);
    out.status = jsonText(jsonAt(request, "status"));
    return out;
}

// Writes the values as they stand, without checking them: a product id or quantity still at its
// default goes out as 0.
Json ReplenishRequestLine::toJson() const {
    Json line = Json::object();
    line["product_id"] = productId;
    line["request_qty"] = requestQty;
    line["cost_price"] = costPrice;
    return line;
}
