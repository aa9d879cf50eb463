#pragma once

#include "api/document_line.h"
#include "util/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// An arrival (purchase order, transfer, cloud-market order) whose goods wait
// for a receipt.
struct PendingSource {
    // "purchase", "transfer", "cloud" or another value; sent back as it came
    // when a receipt is made from it (empty when absent).
    QString sourceType;
    std::optional<qint64> sourceId;
    QString sourceNo; // "-" when absent
    // The warehouse the receipt is made in; without it the current one.
    std::optional<qint64> warehouseId;
    QString supplierName;
    double totalAmount = 0;

    static PendingSource fromJson(const Json& source);
};

// A receipt (验收单) as the receiving list shows it.
struct ReceiptSummary {
    qint64 id = 0;     // 0: none, the card opens nothing
    QString receiptNo; // "-" when absent
    QString status;
    qint64 itemCount = 0;
    double totalAmount = 0;
    // The date part of "created_at" (before its first space); empty when absent.
    QString createdDate;
    QString sourceNo;

    static ReceiptSummary fromJson(const Json& receipt);
};

// One line of a receipt as the service has it.
struct ReceiptLine : DocumentLine {
    double expectedQty = 0;
    std::optional<double> receivedQty;
    std::optional<QString> batchNo;
    std::optional<QString> productionDate;
    std::optional<QString> expiryDate;
    // The product keeps expiry dates: the service books it only with a batch
    // number and an expiry date.
    bool needsBatch = false;

    static ReceiptLine fromJson(const Json& line);
};

// A receipt with its lines, as the receipt detail shows it.
struct Receipt {
    qint64 id = 0;
    QString receiptNo; // empty when absent
    QString status;
    double totalAmount = 0;
    QString sourceNo;
    QString supplierName;
    QString receivedAt;
    QString remark;
    std::vector<ReceiptLine> lines;

    // Only a receipt in "draft" or "receiving" may be edited, completed or rejected.
    bool isEditable() const;

    static Receipt fromJson(const Json& receipt);
};
