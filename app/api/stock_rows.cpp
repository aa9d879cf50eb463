/*
 * Decodes the stock rows of the service and words the expiry of a batch. StockDetail::fromJson
 * fills its two lists through objectsOf, which calls the fromJson of the row type. expiryText
 * stands apart: it takes a date, a day count and a flag, so it serves StockBatch and ExpiringBatch
 * alike.
 */
#include "api/stock_rows.h"

#include "util/json_num.h"

using namespace Qt::StringLiterals;

namespace {
// Strict: only a JSON true counts. A missing value, the number 1 or the text "true" all give
// false.
bool isTrue(const Json& value) {
    return value.is_boolean() && value.get<bool>();
}

// Never fails on odd input: a value that is not an array gives an empty list, and elements that
// are not objects are skipped.
template <typename Row> std::vector<Row> objectsOf(const Json& list) {
    std::vector<Row> rows;
    if (!list.is_array())
        return rows;
    for (const Json& element : list)
        if (element.is_object())
            rows.push_back(Row::fromJson(element));
    return rows;
}
} // namespace

StockHit StockHit::fromJson(const Json& row) {
    StockHit out;
    out.id = jsonId(jsonAt(row, "id"));
    out.name = jsonText(jsonAt(row, "name"));
    out.spec = jsonText(jsonAt(row, "spec"));
    out.unit = jsonText(jsonAt(row, "unit"));
    out.totalStock = jsonDouble(jsonAt(row, "total_stock"));
    out.safetyQty = jsonDouble(jsonAt(row, "safety_qty"));
    out.belowSafety = isTrue(jsonAt(row, "below_safety"));
    return out;
}

WarehouseStock WarehouseStock::fromJson(const Json& row) {
    WarehouseStock out;
    const QString name = jsonText(jsonAt(row, "warehouse_name"));
    // The id is read only when the name is empty: warehouse 3 without a name is titled "仓库#3".
    out.title = name.isEmpty() ? u"仓库#"_s + jsonText(jsonAt(row, "warehouse_id")) : name;
    out.onHand = jsonDouble(jsonAt(row, "on_hand"));
    out.locked = jsonDouble(jsonAt(row, "locked"));
    out.available = jsonDouble(jsonAt(row, "available"));
    return out;
}

StockBatch StockBatch::fromJson(const Json& row) {
    StockBatch out;
    out.batchNo = jsonFirstText(row, {"batch_no"}, u"-"_s);
    out.expiryDate = jsonText(jsonAt(row, "expiry_date"));
    // Left empty when unknown, which expiryText treats as far off rather than as 0 days.
    out.daysToExpiry = jsonIntOrNull(jsonAt(row, "days_to_expiry"));
    out.expired = isTrue(jsonAt(row, "expired"));
    out.quantity = jsonDouble(jsonAt(row, "quantity"));
    return out;
}

StockDetail StockDetail::fromJson(const Json& detail) {
    StockDetail out;
    out.warehouses = objectsOf<WarehouseStock>(jsonAt(detail, "by_warehouse"));
    out.batches = objectsOf<StockBatch>(jsonAt(detail, "batches"));
    return out;
}

ExpiringBatch ExpiringBatch::fromJson(const Json& row) {
    ExpiringBatch out;
    out.name = jsonFirstText(row, {"name"}, u"-"_s);
    out.batchNo = jsonText(jsonAt(row, "batch_no"));
    out.expiryDate = jsonText(jsonAt(row, "expiry_date"));
    // Here a missing count becomes 0, unlike in StockBatch; expiryText would take that 0 as within
    // the warning window.
    out.daysToExpiry = jsonIntOrNull(jsonAt(row, "days_to_expiry")).value_or(0);
    out.expired = isTrue(jsonAt(row, "expired"));
    out.quantity = jsonDouble(jsonAt(row, "quantity"));
    out.unit = jsonText(jsonAt(row, "unit"));
    return out;
}

// `expired` wins over the day count in both the tone and the text. Otherwise 30 days left still
// gives the warning and 31 does not. The tone is set before the date is looked at, so an expired
// batch without a date keeps its red tone beside "无到期日".
ExpiryText expiryText(const QString& date, std::optional<qint64> daysLeft, bool expired) {
    ExpiryText out;
    if (expired)
        out.tone = ExpiryText::Tone::expired;
    else if (daysLeft && *daysLeft <= kExpiryWarningDays)
        out.tone = ExpiryText::Tone::soon;
    // The word "null" as text counts as no date too, so it is not shown as if it were one.
    if (date.isEmpty() || date == u"null"_s) {
        out.text = u"无到期日"_s;
        return out;
    }
    // The service may send a date and time; the day is what counts.
    const QString day = date.size() >= 10 ? date.left(10) : date;
    // These branches must split the cases as the tone does above, or wording and colour would
    // disagree. The last one may read daysLeft because the branch before it has taken the empty
    // case.
    if (expired)
        out.text = u"效期 "_s + day + u"（已过期）"_s;
    else if (!daysLeft || *daysLeft > kExpiryWarningDays)
        out.text = u"效期 "_s + day;
    else
        out.text = u"效期 "_s + day + u"（还剩 "_s + QString::number(*daysLeft) + u" 天）"_s;
    return out;
}
