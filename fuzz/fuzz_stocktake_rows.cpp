// The stocktake store's readers: the count lines of a task answer and the
// rows they give, the catalogue match, the body kept for a submit and the
// upload read back from it, and the body that creates a count from stock rows.
//
// Input: a code on the first line (what the clerk scanned), an answer body
// after it. The body is also read as a stored submit, as a damaged database
// row could hold anything.

#include "fuzz_check.h"

#include "api/api_client.h"
#include "state/stock_count_request.h"
#include "state/stocktake_rows.h"

#include <algorithm>

using namespace stocktake_rows;

namespace {

// The store saves rows through SQLite: a count line must give values it can bind.
void checkRow(const ProductRow& row) {
    FUZZ_CHECK(row.id.isNull() || row.id.canConvert<qlonglong>());
    FUZZ_CHECK(row.itemId.isNull() || row.itemId.canConvert<qlonglong>());
}

void checkUpload(const Json& payload) {
    const Json items = uploadItemsOf(payload);
    FUZZ_CHECK(items.is_array());
    for (const Json& item : items) {
        FUZZ_CHECK(item.is_object() && item.size() == 2);
        FUZZ_CHECK(!item.at("id").is_null());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzLine codeLine = takeLine(inputView(data, size));
    const QString code = QString::fromUtf8(codeLine.line.data(), qsizetype(codeLine.line.size()));
    const QString body = QString::fromUtf8(codeLine.rest.data(), qsizetype(codeLine.rest.size()));

    // A stored submit as the upload reads it back.
    if (const std::optional<Json> stored = storedPayload(body)) {
        FUZZ_CHECK(stored->is_object());
        checkUpload(*stored);
    }

    const ApiResult<Json> answer = ErpApiClient::decodeAnswer(200, body);
    if (answer.isFailure())
        return 0;

    const std::vector<Json> lines = countLines(answer.data());
    std::vector<CountedProduct> counted;
    qint64 nextId = 1;
    for (const Json& line : lines) {
        FUZZ_CHECK(line.is_object());
        const ProductRow row = rowOfCountLine(line);
        checkRow(row);
        checkRow(rowOfCatalogueProduct(line, nextId));
        CountedProduct product;
        product.productId = row.id.isNull() ? nextId : row.id.toLongLong();
        if (!row.itemId.isNull())
            product.itemId = row.itemId.toLongLong();
        product.quantity = row.actualQty;
        counted.push_back(product);
        ++nextId;
    }

    if (const std::optional<Json> match = findCatalogueMatch(lines, code))
        FUZZ_CHECK(match->is_object());

    // The submit is kept as text and read back by the upload; every counted
    // line that names its service line goes up, no other.
    const Json submit = submitBody(42, std::nullopt, counted);
    const std::optional<Json> kept = storedPayload(QString::fromStdString(submit.dump()));
    FUZZ_CHECK(kept.has_value());
    const Json upload = uploadItemsOf(*kept);
    const auto withLine = std::count_if(counted.begin(), counted.end(), [](const CountedProduct& product) {
        return product.itemId.has_value();
    });
    FUZZ_CHECK(upload.size() == std::size_t(withLine));

    for (const QString& mode : {QStringLiteral("blind"), QStringLiteral("open")}) {
        const Json create = buildStockCountBody(true, mode, lines, 7);
        for (const Json& item : create.at("items")) {
            FUZZ_CHECK(item.at("product_id").get<qint64>() > 0);
            const Json& quantity = item.at("actual_quantity");
            FUZZ_CHECK(quantity.is_number());
            if (mode == QStringLiteral("blind"))
                FUZZ_CHECK(quantity == Json(0));
        }
        (void)create.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return 0;
}
