#pragma once

#include "util/json.h"

#include <QList>
#include <QPair>
#include <QString>

// One purchase order as the order list shows it.
struct PurchaseRow {
    QString orderNo;
    QString supplierName; // "—" when the service names none
    double totalAmount = 0;
    double paidAmount = 0;
    double debtAmount = 0;
    QString status;
    QString createdAt;
    int itemCount = 0;

    static PurchaseRow fromJson(const Json& row);
    // The label of a status; a status the terminal does not know shows itself.
    static QString statusTextOf(const QString& status);

    bool isDraft() const;
    // Received goods count as completed: nothing of the order is still on the way.
    bool isCompleted() const;
    QString statusText() const { return statusTextOf(status); }

    // The line under the supplier: number, item count and the day it was made.
    QString metaLine() const;
    // "¥1,200.00"
    QString totalText() const;
    // What is still owed, as "欠 ¥…"; empty when nothing is (below half a cent).
    QString debtText() const;
    // The order's facts as label and value, in the order the detail shows them.
    QList<QPair<QString, QString>> details() const;
};
