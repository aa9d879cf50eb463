#pragma once

#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace testsupport {

// One row of a query on the development service's own SQLite file, each
// column as text (NULL reads as an empty text).
using BookRow = std::vector<QString>;

// Reads erp-devserver's SQLite file as it stands, without writing to it: what
// the service really booked, whatever it answered. Ends the program when the
// file cannot be read, since nothing could be judged then.
std::vector<BookRow> readServiceBooks(const QString& file, const QString& sql);

// The bulk products ("BULK-00001" …) of the central warehouse: code to product
// id and the quantity in stock there.
std::map<QString, std::pair<qint64, double>> bulkStock(const QString& file);

} // namespace testsupport
