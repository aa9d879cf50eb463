#pragma once

#include "util/json.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <optional>
#include <vector>

// How service answers become "products" rows and counted rows become the
// submit body. Readers only: nothing here touches the database or throws.
namespace stocktake_rows {

// The column values of one "products" row as read from the service. Nulls are
// null QVariants, so they bind as SQL NULL.
struct ProductRow {
    QVariant id; // null: the line names no product id
    QString name;
    QVariant sku;
    QVariant barcode;
    QString unit;
    QVariant systemQty;   // the book quantity; null when the service does not give one (a blind count)
    QVariant itemId;      // the count line's id on the service; null for local additions
    double actualQty = 0; // what the service already holds as counted
};

// The count lines of a task answer: "data"."check"."items" when that holds
// any, else the rows of the list envelope. Takes the answer to move the
// lines out instead of copying thousands of them.
std::vector<Json> countLines(Json answer);

// The row a count line gives; the product is the line's "product" object or
// the line itself.
ProductRow rowOfCountLine(const Json& line);

// The row of a catalogue product added outside the task's list.
ProductRow rowOfCatalogueProduct(const Json& product, qint64 id);

// The catalogue row whose barcode or product code equals `code` (trimmed,
// compared in lower case), if any.
std::optional<Json> findCatalogueMatch(const std::vector<Json>& rows, const QString& code);

// One counted product as stored locally.
struct CountedProduct {
    qint64 productId = 0;
    std::optional<qint64> itemId;
    double quantity = 0;
};

// The body kept in "pending"."payload".
Json submitBody(qint64 taskId, std::optional<qint64> warehouseId, const std::vector<CountedProduct>& items);

// A body kept in "pending"."payload", read back; nothing when the text is no
// JSON object (a row this build cannot read, or a damaged one).
std::optional<Json> storedPayload(const QString& text);

// The items an upload sends for a stored body: {"id", "actual_qty"} for each
// element of "items" that names its count line.
Json uploadItemsOf(const Json& payload);

} // namespace stocktake_rows
