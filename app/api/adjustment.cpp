/*
 * Keeps the fixed table of adjustment types, looks codes up in it, and decodes a service document
 * into a summary that holds its type as the raw code.
 */
#include "api/adjustment.h"

#include "util/json_num.h"

using namespace Qt::StringLiterals;

const QList<AdjustmentType>& adjustmentTypes() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const QList<AdjustmentType> types{
        {u"damage"_s, u"报损"_s, u"破损、报废的货品"_s, true},
        {u"other_out"_s, u"其他出库"_s, u"领用、赠送等出库"_s, true},
        {u"gift"_s, u"赠品入库"_s, u"厂家赠送的货品"_s, false},
        {u"sample"_s, u"样品入库"_s, u"样品、试用装"_s, false},
        {u"other_in"_s, u"其他入库"_s, u"盘盈、退回等"_s, false},
    };
    return types;
}

// Searches the table in order and returns a copy: "gift" gives the inbound entry, while "xyz"
// matches nothing and becomes its own label.
AdjustmentType adjustmentType(const QString& code) {
    for (const AdjustmentType& type : adjustmentTypes())
        if (type.code == code)
            return type;
    // Counted as outbound: a reason is asked and the danger colour shown.
    return {code, code, QString(), true};
}

AdjustmentSummary AdjustmentSummary::fromJson(const Json& adjustment) {
    AdjustmentSummary summary;
    summary.id = jsonId(jsonAt(adjustment, "id"));
    summary.adjustNo = jsonText(jsonAt(adjustment, "adjust_no"));
    summary.adjustType = jsonText(jsonAt(adjustment, "adjust_type"));
    summary.status = jsonText(jsonAt(adjustment, "status"));
    summary.totalQty = jsonDouble(jsonAt(adjustment, "total_qty"));
    summary.totalAmount = jsonDouble(jsonAt(adjustment, "total_amount"));
    return summary;
}
