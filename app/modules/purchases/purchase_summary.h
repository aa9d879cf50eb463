#pragma once

#include "modules/purchases/purchase_row.h"

#include <QString>

#include <vector>

// What the order list says about the orders loaded so far.
struct PurchaseSummary {
    int count = 0;
    int drafts = 0;
    // The total of the orders still on their way: neither drafts nor completed.
    double inTransit = 0;

    static PurchaseSummary of(const std::vector<PurchaseRow>& rows);

    QString countText() const;
    // Empty when there are no drafts.
    QString draftsText() const;
    // Empty when nothing is in transit.
    QString inTransitText() const;
};
