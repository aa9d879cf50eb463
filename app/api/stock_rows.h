#pragma once

#include "util/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// A product found by the stock search, with its stock in the warehouses asked about.
struct StockHit {
    qint64 id = 0; // 0: none, the card opens nothing
    QString name;  // empty when absent; the card then says "-"
    QString spec;  // empty when absent
    QString unit;  // empty when absent
    double totalStock = 0;
    double safetyQty = 0; // shown only when above 0
    bool belowSafety = false;

    static StockHit fromJson(const Json& row);
};

// One warehouse's share of a product's stock.
struct WarehouseStock {
    // Its name, else "仓库#" and its id.
    QString title;
    double onHand = 0;
    double locked = 0;
    double available = 0;

    static WarehouseStock fromJson(const Json& row);
};

// One batch of a product, with what the service says of its expiry.
struct StockBatch {
    QString batchNo;    // "-" when absent
    QString expiryDate; // as sent: a date or a date and time; empty when absent
    std::optional<qint64> daysToExpiry;
    bool expired = false;
    double quantity = 0;

    static StockBatch fromJson(const Json& row);
};

// A product's stock per warehouse and its batches, earliest expiry first as
// the service orders them. Empty when the service had nothing (or failed).
struct StockDetail {
    std::vector<WarehouseStock> warehouses;
    std::vector<StockBatch> batches;

    static StockDetail fromJson(const Json& detail);
};

// A batch that expires soon or has expired, with its product.
struct ExpiringBatch {
    QString name;       // "-" when absent
    QString batchNo;    // empty when absent
    QString expiryDate; // empty when absent
    qint64 daysToExpiry = 0;
    bool expired = false;
    double quantity = 0;
    QString unit; // empty when absent

    static ExpiringBatch fromJson(const Json& row);
};

// How a batch's expiry is said: the sentence and how loudly.
struct ExpiryText {
    // grey: far off or unknown; soon: within the warning window (orange);
    // expired: red and bold.
    enum class Tone { far, soon, expired };

    QString text;
    Tone tone = Tone::far;
};

// Days left at or below which an expiry is a warning.
inline constexpr qint64 kExpiryWarningDays = 30;

// "效期 2024-06-30（还剩 12 天）", "效期 2024-06-30（已过期）", "效期 2024-06-30" or
// "无到期日"; a date and time is cut to its date.
ExpiryText expiryText(const QString& date, std::optional<qint64> daysLeft, bool expired);
