/*
 * Converts between service answers, local product rows and stored count bodies. Downloaded answers
 * are split into count lines and each line becomes a row; a catalogue search result can supply a
 * further row. In the other direction, counted products become a body for local storage, which is
 * later parsed back and reduced to the items an upload sends. The functions share no mutable
 * state.
 */
#include "state/stocktake_rows.h"

#include "api/api_client.h"
#include "util/json_bounded.h"
#include "util/json_num.h"

#include <initializer_list>
#include <string_view>

using namespace Qt::StringLiterals;

namespace stocktake_rows {

namespace {

// The first of `keys` that `object` holds with a non-null value.
const Json& firstPresent(const Json& object, std::initializer_list<std::string_view> keys) {
    // Order in `keys` is preference: a key that is present but null is passed over for the next
    // one.
    for (std::string_view key : keys) {
        const Json& value = jsonAt(object, key);
        if (!value.is_null())
            return value;
    }
    // Static because the result is a reference, which must stay valid after the call returns.
    static const Json none;
    return none;
}

QVariant textOrNull(const Json& value) {
    return value.is_null() ? QVariant() : QVariant(jsonText(value));
}

QVariant integerOrNull(const Json& value) {
    const std::optional<qint64> number = jsonIntTruncOrNull(value);
    return number ? QVariant(qlonglong(*number)) : QVariant();
}

QString textOr(const Json& value, const QString& fallback) {
    return value.is_null() ? fallback : jsonText(value);
}

} // namespace

std::vector<Json> countLines(Json answer) {
    std::vector<Json> lines;
    // Each level is checked with contains() before it is indexed, since operator[] on a mutable
    // object would insert a missing key as null.
    Json* data = answer.is_object() && answer.contains("data") ? &answer["data"] : nullptr;
    Json* check = data && data->is_object() && data->contains("check") ? &(*data)["check"] : nullptr;
    Json* items = check && check->is_object() && check->contains("items") ? &(*check)["items"] : nullptr;
    if (items && items->is_array())
        for (Json& item : *items)
            if (item.is_object())
                lines.push_back(std::move(item));
    // An empty result means no item was moved out, so `answer` is still intact for this second
    // reading. It also covers an "items" array that is empty or holds no objects.
    if (lines.empty())
        lines = ErpApiClient::extractList(answer);
    return lines;
}

ProductRow rowOfCountLine(const Json& line) {
    const Json* nested = jsonMap(jsonAt(line, "product"));
    // With no nested object both names refer to the same line, so the product fields are read from
    // the line's own keys.
    const Json& product = nested ? *nested : line;
    ProductRow row;
    const Json& productId = jsonAt(line, "product_id");
    // The line's own "product_id" wins over the product's "id".
    row.id = integerOrNull(productId.is_null() ? jsonAt(product, "id") : productId);
    const Json& name = jsonAt(product, "name");
    row.name = textOr(name.is_null() ? jsonAt(line, "product_name") : name, QString());
    row.sku = textOrNull(firstPresent(product, {"product_code", "sku"}));
    row.barcode = textOrNull(jsonAt(product, "barcode"));
    const Json& unit = jsonAt(product, "unit");
    row.unit = textOr(unit.is_null() ? jsonAt(line, "unit") : unit, u"件"_s);
    // Unknown stays unknown: a blind count sends no book quantity, and a 0
    // here would show a difference the clerk never had.
    const Json& book = firstPresent(line, {"system_qty", "book_qty", "expected_qty"});
    row.systemQty = book.is_null() ? QVariant() : QVariant(jsonDouble(book));
    row.itemId = integerOrNull(jsonAt(line, "id"));
    row.actualQty = jsonDouble(jsonAt(line, "actual_qty"));
    return row;
}

ProductRow rowOfCatalogueProduct(const Json& product, qint64 id) {
    // The book quantity and count line id stay null and the counted quantity stays 0, as a
    // catalogue product has none of them.
    ProductRow row;
    row.id = qlonglong(id);
    row.name = textOr(jsonAt(product, "name"), QString());
    row.sku = textOrNull(firstPresent(product, {"product_code", "sku"}));
    row.barcode = textOrNull(jsonAt(product, "barcode"));
    row.unit = textOr(jsonAt(product, "unit"), u"件"_s);
    return row;
}

std::optional<Json> findCatalogueMatch(const std::vector<Json>& rows, const QString& code) {
    const QString wanted = code.trimmed().toLower();
    for (const Json& row : rows) {
        const Json& barcode = jsonAt(row, "barcode");
        const Json& productCode = firstPresent(row, {"product_code", "sku"});
        // Null codes are excluded before the comparison, so a row lacking one code can still match
        // on the other. The first matching row in list order wins.
        if ((!barcode.is_null() && jsonText(barcode).toLower() == wanted) ||
            (!productCode.is_null() && jsonText(productCode).toLower() == wanted))
            return row;
    }
    return std::nullopt;
}

Json submitBody(qint64 taskId, std::optional<qint64> warehouseId, const std::vector<CountedProduct>& items) {
    Json body = Json::object();
    body["task_id"] = taskId;
    // A missing warehouse is written as an explicit null, so the key is present in every body;
    // "item_id" below follows the same rule.
    body["warehouse_id"] = warehouseId ? Json(*warehouseId) : Json();
    Json list = Json::array();
    for (const CountedProduct& item : items) {
        Json entry = Json::object();
        entry["item_id"] = item.itemId ? Json(*item.itemId) : Json();
        entry["product_id"] = item.productId;
        entry["actual_qty"] = item.quantity;
        list.push_back(std::move(entry));
    }
    body["items"] = std::move(list);
    return body;
}

std::optional<Json> storedPayload(const QString& text) {
    // Read as outside text: the database file may have been damaged.
    std::optional<Json> payload = parseJsonBounded(text.toUtf8());
    // Valid JSON of another shape, such as an array or a bare number, is refused too, so callers
    // can rely on getting an object.
    if (!payload || !payload->is_object())
        return std::nullopt;
    return payload;
}

Json uploadItemsOf(const Json& payload) {
    Json items = Json::array();
    const Json& stored = jsonAt(payload, "items");
    if (!stored.is_array())
        return items;
    for (const Json& element : stored) {
        // Products stored with a null "item_id" have no count line to update and are left out of
        // the upload.
        if (!element.is_object() || jsonAt(element, "item_id").is_null())
            continue;
        Json entry = Json::object();
        // The key changes name here: {"item_id": 7, "product_id": 3, "actual_qty": 2} is sent as
        // {"id": 7, "actual_qty": 2}.
        entry["id"] = jsonAt(element, "item_id");
        entry["actual_qty"] = jsonAt(element, "actual_qty");
        items.push_back(std::move(entry));
    }
    return items;
}

} // namespace stocktake_rows
