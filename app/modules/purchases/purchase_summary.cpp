/*
 * Tallies the loaded orders in one pass and turns the figures into chip texts, where an empty text
 * means there is nothing to say.
 */
#include "modules/purchases/purchase_summary.h"

#include "util/number_format.h"

using namespace Qt::StringLiterals;

PurchaseSummary PurchaseSummary::of(const std::vector<PurchaseRow>& rows) {
    PurchaseSummary summary;
    summary.count = int(rows.size());
    for (const PurchaseRow& row : rows) {
        // A draft of 100, a pending order of 200 and a received one of 300 give one draft and 200
        // in transit.
        if (row.isDraft())
            ++summary.drafts;
        else if (!row.isCompleted())
            summary.inTransit += row.totalAmount;
    }
    return summary;
}

QString PurchaseSummary::countText() const {
    return u"当前页 "_s + QString::number(count) + u" 单"_s;
}

QString PurchaseSummary::draftsText() const {
    return drafts > 0 ? QString::number(drafts) + u" 单草稿未提交"_s : QString();
}

QString PurchaseSummary::inTransitText() const {
    return inTransit > 0 ? u"在途 "_s + formatMoney(inTransit) : QString();
}
