#pragma once

#include "api/document_line.h"
#include "util/json.h"

#include <QString>

#include <optional>
#include <vector>

// One line of a document opened read-only in the documents centre.
struct DocumentDetailLine : DocumentLine {
    // The kind's own quantity (received, picked, requested, adjusted or
    // counted); 0 when the line has none.
    double quantity = 0;
    QString batchNo;
    QString expiryDate;

    static DocumentDetailLine fromJson(const Json& line);
};

// Any kind of warehouse document with its header and lines, read-only. The
// header values are the service's, as text; empty when it sent none.
struct DocumentDetail {
    // The document's number, from the key of its kind; nothing when it has none.
    std::optional<QString> number;
    QString status;
    QString sourceNo;
    QString supplierName;
    QString customerName;
    QString warehouseName;
    std::optional<double> totalAmount;
    QString reason;
    QString remark;
    QString createdAt;
    // When it was received, picked or confirmed.
    QString finishedAt;
    std::vector<DocumentDetailLine> lines;

    static DocumentDetail fromJson(const Json& document);
};
