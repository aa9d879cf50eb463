// The list and paging readers: a list answer's rows and paging, and every
// row type the terminal decodes from list and detail answers.
//
// Input: the body of a 200 answer.

#include "fuzz_check.h"

#include "api/adjustment.h"
#include "api/api_client.h"
#include "api/count_task.h"
#include "api/document_detail.h"
#include "api/document_row.h"
#include "api/list_page.h"
#include "api/location.h"
#include "api/pick_order.h"
#include "api/receipt.h"
#include "api/replenish.h"
#include "api/stock_rows.h"
#include "api/warehouse.h"
#include "util/json_num.h"

#include <QDateTime>

namespace {

void decodeRow(const Json& row) {
    CountTask::fromJson(row);
    DocumentRow::fromJson(row);
    DocumentLine::fromJson(row).title();
    DocumentDetailLine::fromJson(row);
    Location::fromJson(row).toSaveJson();
    PickSummary::fromJson(row);
    pickAge(PickSummary::fromJson(row), QDateTime::fromMSecsSinceEpoch(1767225600000, Qt::UTC));
    PickLine::fromJson(row);
    PendingSource::fromJson(row);
    ReceiptSummary::fromJson(row);
    ReceiptLine::fromJson(row);
    ReplenishSuggestion::fromJson(row);
    ReplenishSummary::fromJson(row);
    AdjustmentSummary::fromJson(row);
    StockHit::fromJson(row);
    WarehouseStock::fromJson(row);
    const StockBatch batch = StockBatch::fromJson(row);
    expiryText(batch.expiryDate, batch.daysToExpiry, batch.expired);
    const ExpiringBatch expiring = ExpiringBatch::fromJson(row);
    expiryText(expiring.expiryDate, expiring.daysToExpiry, expiring.expired);

    // The chosen warehouse is kept as toJson writes it and read back on the
    // next start: it must come back the same.
    if (const std::optional<Warehouse> warehouse = Warehouse::fromJson(row)) {
        FUZZ_CHECK(warehouse->id > 0);
        FUZZ_CHECK(!warehouse->displayName().isEmpty());
        const std::optional<Warehouse> again = Warehouse::fromJson(warehouse->toJson());
        FUZZ_CHECK(again && *again == *warehouse);
    }
}

// A detail answer: the object under "data", or the answer itself.
void decodeDetail(const Json& detail) {
    const StockDetail stock = StockDetail::fromJson(detail);
    for (const StockBatch& batch : stock.batches)
        expiryText(batch.expiryDate, batch.daysToExpiry, batch.expired);
    DocumentDetail::fromJson(detail);
    const Receipt receipt = Receipt::fromJson(detail);
    receipt.isEditable();
    const PickOrder pick = PickOrder::fromJson(detail);
    pick.isEditable();
    const PickScan scan = PickScan::fromJson(detail);
    scan.pickedAfter(scan.pickedQty);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = inputView(data, size);
    const ApiResult<Json> result =
        ErpApiClient::decodeAnswer(200, QString::fromUtf8(input.data(), qsizetype(input.size())));
    if (result.isFailure())
        return 0;
    const Json& answer = result.data();

    const ListPage<Json> page = readListPage(answer);
    // What the paging read says is taken as it came, but the list and paging
    // readers agree with the page reader.
    const Pagination paging = ErpApiClient::extractPagination(answer);
    FUZZ_CHECK(page.currentPage == paging.currentPage && page.lastPage == paging.lastPage &&
               page.total == paging.total);
    FUZZ_CHECK(page.hasNextPage() == (page.currentPage < page.lastPage));
    for (const Json& row : page.rows) {
        FUZZ_CHECK(row.is_object());
        decodeRow(row);
    }
    const auto tasks = readListPage(answer, &CountTask::fromJson);
    FUZZ_CHECK(tasks.rows.size() == page.rows.size());

    decodeDetail(answer);
    decodeDetail(jsonAt(answer, "data"));
    return 0;
}
