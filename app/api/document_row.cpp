/*
 * Decodes one list row, keeping absence apart from zero for the id and the amount.
 */
#include "api/document_row.h"

#include "util/json_num.h"

using namespace Qt::StringLiterals;

DocumentRow DocumentRow::fromJson(const Json& row) {
    DocumentRow out;
    out.type = jsonText(jsonAt(row, "type"));
    out.id = jsonIntTruncOrNull(jsonAt(row, "id"));
    // The dash is a display placeholder, so it must not be used as a document number.
    out.no = jsonFirstText(row, {"no"}, u"-"_s);
    out.typeName = jsonText(jsonAt(row, "type_name"));
    out.amount = jsonDoubleOrNull(jsonAt(row, "amount"));
    out.createdAt = jsonText(jsonAt(row, "created_at"));
    out.status = jsonText(jsonAt(row, "status"));
    out.statusText = jsonText(jsonAt(row, "status_text"));
    return out;
}
