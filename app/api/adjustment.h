#pragma once

#include "util/json.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// One kind of stock adjustment the terminal books: goods out (damage, other
// uses) or goods in that arrive outside purchasing.
struct AdjustmentType {
    QString code;  // "damage", "other_out", …: what the service is sent
    QString label; // "报损"
    QString hint;  // what the reason field suggests
    bool outbound = true;
};

// The adjustment types, in the order the chips show them.
const QList<AdjustmentType>& adjustmentTypes();
// The type of `code`; a code the terminal does not know books goods out, with
// the code as its label.
AdjustmentType adjustmentType(const QString& code);

// An adjustment document as the history list shows it.
struct AdjustmentSummary {
    qint64 id = 0;
    QString adjustNo; // empty when absent
    QString adjustType;
    QString status;
    double totalQty = 0;
    double totalAmount = 0;

    static AdjustmentSummary fromJson(const Json& adjustment);
};
