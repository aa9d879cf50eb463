#pragma once

#include "api/document_line.h"
#include "util/json.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// A pick order (拣货单) as the picking list shows it.
struct PickSummary {
    qint64 id = 0;  // 0: none, the card opens nothing
    QString pickNo; // "-" when absent
    QString status;
    qint64 itemCount = 0;
    // "created_at" read as a date and time; invalid when absent or unreadable.
    QDateTime createdAt;
    QString customerName;

    static PickSummary fromJson(const Json& pick);
};

// How long an order has waited, as its card says it.
struct PickAge {
    // Whole minutes since it was made; 0 when its time is unknown.
    qint64 minutes = 0;
    // Waited more than an hour and still to be picked.
    bool urgent = false;
    // "25分钟前", "1小时前"; empty when no minute has passed.
    QString text;
};

PickAge pickAge(const PickSummary& pick, const QDateTime& now);

// One line of a pick order.
struct PickLine : DocumentLine {
    double requiredQty = 0;
    double pickedQty = 0;
    QString batchNo;
    QString expiryDate;

    static PickLine fromJson(const Json& line);
};

// A pick order with its lines, as the pick detail shows it.
struct PickOrder {
    QString pickNo; // empty when absent
    QString status;
    std::vector<PickLine> lines;

    // Only an order in "pending" or "picking" may be picked, saved or completed.
    bool isEditable() const;

    static PickOrder fromJson(const Json& pick);
};

// The service's answer to a scanned code: the line it matched and where that
// line stands on the service.
struct PickScan {
    qint64 itemId = 0; // 0: no line to count on
    double requiredQty = 0;
    double pickedQty = 0;
    double remainQty = 0;
    double boxInner = 0; // > 0: the code was a carton of that many
    QString productName;

    // The line's picked quantity after this scan, counted from `picked`: one
    // carton when it fits in what is left, else all that is left; never above
    // the required quantity, and unchanged when nothing is left.
    double pickedAfter(double picked) const;

    static PickScan fromJson(const Json& answer);
};
