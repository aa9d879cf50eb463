/*
 * Decodes the JSON of the receiving side: arrivals waiting for a receipt, receipts in a list, and
 * one receipt with its lines. Receipt::fromJson builds each line through ReceiptLine::fromJson,
 * which starts from the shared DocumentLine part. Values whose absence matters are kept as
 * optionals, while the others fall back to a default.
 */
#include "api/receipt.h"

#include "util/json_num.h"

using namespace Qt::StringLiterals;

namespace {
// Keeps "not given" apart from "given but empty": null becomes nullopt, while any other value
// gives a filled optional, even if its text is empty.
std::optional<QString> textOrNone(const Json& object, std::string_view key) {
    const Json& value = jsonAt(object, key);
    if (value.is_null())
        return std::nullopt;
    return jsonText(value);
}
} // namespace

PendingSource PendingSource::fromJson(const Json& source) {
    PendingSource out;
    out.sourceType = jsonFirstText(source, {"source_type"}, QString());
    // Stays optional rather than falling back to 0, so a source without an id is not mistaken for
    // one with id 0.
    out.sourceId = jsonIntTruncOrNull(jsonAt(source, "source_id"));
    out.sourceNo = jsonFirstText(source, {"source_no"}, u"-"_s);
    out.warehouseId = jsonIntTruncOrNull(jsonAt(source, "warehouse_id"));
    out.supplierName = jsonFirstText(source, {"supplier_name"}, QString());
    out.totalAmount = jsonDouble(jsonAt(source, "total_amount"));
    return out;
}

ReceiptSummary ReceiptSummary::fromJson(const Json& receipt) {
    ReceiptSummary out;
    out.id = jsonId(jsonAt(receipt, "id"));
    out.receiptNo = jsonFirstText(receipt, {"receipt_no"}, u"-"_s);
    out.status = jsonFirstText(receipt, {"status"}, QString());
    out.itemCount = jsonIntTruncOrNull(jsonAt(receipt, "item_count")).value_or(0);
    out.totalAmount = jsonDouble(jsonAt(receipt, "total_amount"));
    // "2025-03-07 09:30:00" becomes "2025-03-07". A text with no space is kept whole, so a "T"
    // between date and time would not be cut.
    out.createdDate = jsonFirstText(receipt, {"created_at"}, QString()).section(u' ', 0, 0);
    out.sourceNo = jsonFirstText(receipt, {"source_no"}, QString());
    return out;
}

ReceiptLine ReceiptLine::fromJson(const Json& line) {
    ReceiptLine out;
    static_cast<DocumentLine&>(out) = DocumentLine::fromJson(line);
    out.expectedQty = jsonDouble(jsonAt(line, "expected_qty"));
    // Unlike the expected quantity this may stay empty, so a line with no received figure differs
    // from one where 0 was received.
    out.receivedQty = jsonDoubleOrNull(jsonAt(line, "received_qty"));
    out.batchNo = textOrNone(line, "batch_no");
    out.productionDate = textOrNone(line, "production_date");
    out.expiryDate = textOrNone(line, "expiry_date");
    const Json& needBatch = jsonAt(line, "need_batch");
    // The flag is accepted as a boolean or as a number: true and 1 both set it, false and 0 both
    // clear it.
    out.needsBatch = needBatch.is_boolean() ? needBatch.get<bool>() : jsonDouble(needBatch) != 0;
    return out;
}

// Compares the status exactly, so an absent status, which is decoded as empty, makes the receipt
// read-only.
bool Receipt::isEditable() const {
    return status == u"draft"_s || status == u"receiving"_s;
}

Receipt Receipt::fromJson(const Json& receipt) {
    Receipt out;
    out.id = jsonId(jsonAt(receipt, "id"));
    out.receiptNo = jsonFirstText(receipt, {"receipt_no"}, QString());
    out.status = jsonFirstText(receipt, {"status"}, QString());
    out.totalAmount = jsonDouble(jsonAt(receipt, "total_amount"));
    out.sourceNo = jsonFirstText(receipt, {"source_no"}, QString());
    out.supplierName = jsonFirstText(receipt, {"supplier_name"}, QString());
    out.receivedAt = jsonFirstText(receipt, {"received_at"}, QString());
    out.remark = jsonFirstText(receipt, {"remark"}, QString());
    // Anything but an array leaves the lines empty, and elements that are not objects are skipped,
    // so there may be fewer lines than elements.
    const Json& items = jsonAt(receipt, "items");
    if (items.is_array())
        for (const Json& item : items)
            if (item.is_object())
                out.lines.push_back(ReceiptLine::fromJson(item));
    return out;
}
