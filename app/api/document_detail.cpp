/*
 * Decodes a document of any kind into one common shape by trying the keys of the different kinds
 * in turn. DocumentDetail reads the header and hands the object entries of "items" to
 * DocumentDetailLine, which builds on DocumentLine for the product part.
 */
#include "api/document_detail.h"

#include "util/json_num.h"

DocumentDetailLine DocumentDetailLine::fromJson(const Json& line) {
    DocumentDetailLine out;
    // Fills only the base part, so the fields added by DocumentDetailLine keep their defaults
    // until they are read below.
    static_cast<DocumentLine&>(out) = DocumentLine::fromJson(line);
    // Each kind names its quantity differently; a line never carries two
    // meaning the same thing, so the first one there is the one.
    for (const std::string_view key :
         {"received_qty", "picked_qty", "request_qty", "quantity", "actual_qty"}) {
        // Only null moves the search on: a "received_qty" of 0 is taken as 0, even if "quantity"
        // says 5.
        if (const Json& value = jsonAt(line, key); !value.is_null()) {
            out.quantity = jsonDouble(value);
            break;
        }
    }
    out.batchNo = jsonText(jsonAt(line, "batch_no"));
    out.expiryDate = jsonText(jsonAt(line, "expiry_date"));
    return out;
}

DocumentDetail DocumentDetail::fromJson(const Json& document) {
    DocumentDetail out;
    out.number = jsonFirstText(
        document, {"receipt_no", "pick_no", "request_no", "adjust_no", "check_no", "transfer_no"});
    out.status = jsonText(jsonAt(document, "status"));
    out.sourceNo = jsonText(jsonAt(document, "source_no"));
    out.supplierName = jsonText(jsonAt(document, "supplier_name"));
    out.customerName = jsonText(jsonAt(document, "customer_name"));
    out.warehouseName = jsonText(jsonAt(jsonAt(document, "warehouse"), "name"));
    out.totalAmount = jsonDoubleOrNull(jsonAt(document, "total_amount"));
    out.reason = jsonText(jsonAt(document, "reason"));
    out.remark = jsonText(jsonAt(document, "remark"));
    out.createdAt = jsonText(jsonAt(document, "created_at"));
    out.finishedAt = jsonFirstText(document, {"received_at", "picked_at", "confirmed_at"}, QString());
    const Json& items = jsonAt(document, "items");
    // Without an "items" array the document has no lines, but its header is still returned.
    if (items.is_array()) {
        for (const Json& line : items)
            if (line.is_object())
                out.lines.push_back(DocumentDetailLine::fromJson(line));
    }
    return out;
}
