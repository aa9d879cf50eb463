#pragma once

#include "api/api_client.h"
#include "api/api_result.h"
#include "api/list_page.h"
#include "util/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

// The typed facade over the service's terminal endpoints under "/pda". Each
// operation sends one request through the shared client and unwraps the
// service's envelope: object operations give the object under "data", list
// operations the object rows of "data"."items". An answer of another shape is
// an empty object or list, not a failure; failures pass through unchanged.
//
// Screens never build "/pda" paths themselves; the offline queue replays some
// of these requests and uses the same paths (see pdaPath helpers below).
// GET and PUT are repeated by the client after transient failures; every POST
// is sent once, because completing or confirming twice would book stock twice.
class PdaApi {
public:
    using Rows = std::vector<Json>;

    explicit PdaApi(ErpApiClient& client);

    // Receiving.
    // The first page of the receipts; receiptPage() gives any page with its paging.
    QCoro::Task<ApiResult<Rows>> receipts(std::optional<qint64> warehouseId);
    QCoro::Task<ApiResult<ListPage<Json>>> receiptPage(std::optional<qint64> warehouseId, int page);
    QCoro::Task<ApiResult<Rows>> pendingSources(std::optional<qint64> warehouseId);
    QCoro::Task<ApiResult<Json>> createReceipt(QString sourceType, qint64 warehouseId,
                                               std::optional<qint64> sourceId = std::nullopt);
    QCoro::Task<ApiResult<Json>> receiptDetail(qint64 id);
    QCoro::Task<ApiResult<Json>> updateReceiptItems(qint64 id, Rows items);
    QCoro::Task<ApiResult<Json>> completeReceipt(qint64 id);
    QCoro::Task<ApiResult<Json>> rejectReceipt(qint64 id, QString reason);

    // Picking.
    QCoro::Task<ApiResult<Rows>> pickList(QString status, std::optional<qint64> warehouseId);
    QCoro::Task<ApiResult<Json>> pickDetail(qint64 id);
    QCoro::Task<ApiResult<Json>> scanPickItem(qint64 id, QString barcode);
    QCoro::Task<ApiResult<Json>> updatePickItems(qint64 id, Rows items);
    QCoro::Task<ApiResult<Json>> completePick(qint64 id);

    // Damage-out and other adjustments.
    QCoro::Task<ApiResult<Rows>> adjustList(std::optional<qint64> warehouseId);
    // `idempotencyKey`, when given, goes out as the "Idempotency-Key" header: a
    // service that honours it answers a repeat with the document it already made.
    // The damage-out screen sends the same key with its queued row.
    QCoro::Task<ApiResult<Json>> createAdjust(QString adjustType, Rows items, QString reason,
                                              qint64 warehouseId, QString idempotencyKey = {});
    QCoro::Task<ApiResult<Json>> confirmAdjust(qint64 id);

    // Replenishment.
    QCoro::Task<ApiResult<Rows>> replenishList(std::optional<qint64> warehouseId);
    QCoro::Task<ApiResult<Json>> replenishSuggest(qint64 productId, std::optional<qint64> variantId,
                                                  qint64 warehouseId);
    QCoro::Task<ApiResult<Json>> createReplenish(Rows items, qint64 warehouseId);

    // Storage locations.
    QCoro::Task<ApiResult<Rows>> locations(std::optional<qint64> warehouseId);
    QCoro::Task<ApiResult<Json>> saveLocation(Json location);
    QCoro::Task<ApiResult<Json>> scanLocation(QString barcode);

    // Stock queries.
    QCoro::Task<ApiResult<Rows>> stockSearch(bool belowSafety, QString keyword,
                                             std::optional<qint64> warehouseId);
    QCoro::Task<ApiResult<Json>> stockDetail(qint64 productId);
    QCoro::Task<ApiResult<Rows>> expiringBatches(int days, std::optional<qint64> warehouseId);

    // Documents centre.
    QCoro::Task<ApiResult<Json>> documents(QString keyword, QString type);
    // Any page of the same list: the object rows of "data"."items" with the
    // answer's paging.
    QCoro::Task<ApiResult<ListPage<Json>>> documentPage(QString keyword, QString type, int page);
    QCoro::Task<ApiResult<Json>> documentDetail(QString type, qint64 id);

    // The object under "data", or an empty object.
    static Json dataOf(const Json& answer);
    // The object rows of "data"."items", or none.
    static Rows itemsOf(const Json& answer);

    // The header that carries a creation's idempotency key, and a new key (a UUID).
    static constexpr auto kIdempotencyKeyHeader = "Idempotency-Key";
    static QString newIdempotencyKey();

    // Whether `text` may stand as one path segment once encoded: not empty and
    // not a dot segment, which URL handling would resolve into another path.
    static bool isPathSegment(const QString& text);

    // Paths shared with the offline queue's replay. The pick id must pass
    // isPathSegment.
    static QString receiptCompletePath(qint64 id);
    static QString adjustsPath();
    static QString adjustConfirmPath(qint64 id);
    static QString pickPickPath(const QString& pickId);
    static QString pickCompletePath(const QString& pickId);

private:
    ErpApiClient& m_client;
};
