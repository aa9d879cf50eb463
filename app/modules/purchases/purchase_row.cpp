/*
 * Reads an order from the service's JSON and derives the texts and status tests that the list, the
 * summary and the dialog use. Nothing derived is cached: each text is computed from the fields on
 * every call.
 */
#include "modules/purchases/purchase_row.h"

#include "modules/common/module_json.h"
#include "util/json_num.h"
#include "util/number_format.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
struct StatusLabel {
    const char16_t* status;
    const char16_t* text;
};

constexpr StatusLabel kStatusLabels[] = {
    {u"draft", u"草稿"},       {u"pending", u"待入库"},   {u"approved", u"已审核"}, {u"received", u"已入库"},
    {u"completed", u"已完成"}, {u"cancelled", u"已取消"}, {u"void", u"已作废"},
};
} // namespace

PurchaseRow PurchaseRow::fromJson(const Json& row) {
    PurchaseRow out;
    out.orderNo = jsonText(jsonAt(row, "order_no"));
    const Json& supplier = jsonAt(row, "supplier");
    // The nested supplier name wins, then the row's own supplier_name, then the dash.
    out.supplierName =
        jsonFirstText(supplier, {"name"}).value_or(jsonFirstText(row, {"supplier_name"}, u"—"_s));
    out.totalAmount = numOrZero(jsonAt(row, "total_amount"));
    out.paidAmount = numOrZero(jsonAt(row, "paid_amount"));
    out.debtAmount = numOrZero(jsonAt(row, "debt_amount"));
    out.status = jsonText(jsonAt(row, "status"));
    out.createdAt = jsonText(jsonAt(row, "created_at"));
    const Json& count = jsonAt(row, "item_count");
    const Json& items = jsonAt(row, "items");
    // A numeric item_count wins over the array: 3 with two items listed gives 3. Without either
    // the count stays 0.
    if (count.is_number())
        out.itemCount = int(jsonIntTruncOrNull(count).value_or(0));
    else if (items.is_array())
        out.itemCount = int(items.size());
    return out;
}

QString PurchaseRow::statusTextOf(const QString& status) {
    for (const StatusLabel& label : kStatusLabels)
        if (status == QStringView(label.status))
            return QString::fromUtf16(label.text);
    // An empty status comes back empty, which makes the row delegate leave out the pill.
    return status;
}

bool PurchaseRow::isDraft() const {
    return status == u"draft"_s;
}

bool PurchaseRow::isCompleted() const {
    return status == u"completed"_s || status == u"received"_s || status == u"done"_s;
}

QString PurchaseRow::metaLine() const {
    QStringList parts;
    if (!orderNo.isEmpty())
        parts.append(orderNo);
    parts.append(QString::number(itemCount) + u" 项"_s);
    // Keeps the first ten characters, the day of an ISO timestamp; a shorter text is left out
    // altogether.
    if (createdAt.size() >= 10)
        parts.append(createdAt.left(10));
    return parts.join(u" · "_s);
}

QString PurchaseRow::totalText() const {
    return formatMoney(totalAmount);
}

QString PurchaseRow::debtText() const {
    // The margin hides rounding residue: 0.003 gives an empty text, 0.01 a debt. Negative amounts
    // give none either.
    return debtAmount > 0.004 ? u"欠 "_s + formatMoney(debtAmount) : QString();
}

QList<QPair<QString, QString>> PurchaseRow::details() const {
    // Unlike metaLine this gives the whole creation text, and unlike debtText it states a debt of
    // zero too.
    return {
        {u"供应商"_s, supplierName},
        {u"状态"_s, statusText()},
        {u"商品项数"_s, QString::number(itemCount)},
        {u"采购金额"_s, formatMoney(totalAmount)},
        {u"已付金额"_s, formatMoney(paidAmount)},
        {u"欠款"_s, formatMoney(debtAmount)},
        {u"创建时间"_s, createdAt},
    };
}
