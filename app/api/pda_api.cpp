/*
 * Turns each terminal operation into one HTTP request through the shared client. Small helpers add
 * the optional query parameters, encode path segments and build item lists; asObject and asRows
 * then unwrap the answer through dataOf and itemsOf. The paged lists work on the whole answer
 * instead, because they return its paging along with the rows. The object itself holds nothing but
 * the client reference, so calls share no state here.
 */
#include "api/pda_api.h"

#include <QUrl>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
using Query = QList<QPair<QString, QString>>;

// An absent id leaves the parameter out altogether, but an id of 0 is still sent as "0".
void addId(Query& query, const QString& key, std::optional<qint64> id) {
    if (id)
        query.append({key, QString::number(*id)});
}

// An empty text means no filter, so the parameter is left out instead of being sent empty.
void addText(Query& query, const QString& key, const QString& text) {
    if (!text.isEmpty())
        query.append({key, text});
}

// A path segment that comes from data: encoded so that "/", "?" or "#"
// cannot reach another endpoint. Dot segments are refused before (isPathSegment):
// the URL parser decodes "%2E" again and resolves them.
QString segment(const QString& text) {
    // Percent-encoded output is pure ASCII, so Latin-1 loses nothing: "A/1" becomes "A%2F1" and
    // stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString id(qint64 value) {
    return QString::number(value);
}

// Starts from an explicit array so that no rows are sent as an empty list and not as null.
Json listBody(const PdaApi::Rows& rows) {
    Json list = Json::array();
    for (const Json& row : rows)
        list.push_back(row);
    return list;
}

// Unwraps a successful answer with dataOf; an answer without a "data" object still succeeds, as an
// empty object.
ApiResult<Json> asObject(const ApiResult<Json>& result) {
    return result.map([](const Json& answer) { return PdaApi::dataOf(answer); });
}

ApiResult<PdaApi::Rows> asRows(const ApiResult<Json>& result) {
    return result.map([](const Json& answer) { return PdaApi::itemsOf(answer); });
}
} // namespace

// Only a reference is kept, so the client must outlive this object and every operation still
// waiting on it.
PdaApi::PdaApi(ErpApiClient& client)
    : m_client(client) {}

// Returns a copy that is always an object, so callers can search it without checking its type:
// {"data": [1]} and a bare list both give {}.
Json PdaApi::dataOf(const Json& answer) {
    if (answer.is_object()) {
        const auto data = answer.find("data");
        if (data != answer.end() && data->is_object())
            return *data;
    }
    return Json::object();
}

PdaApi::Rows PdaApi::itemsOf(const Json& answer) {
    Rows rows;
    // The copy must stay in a local, because the iterator below points into it and is compared
    // with its end.
    const Json envelope = dataOf(answer);
    const auto items = envelope.find("items");
    if (items == envelope.end() || !items->is_array())
        return rows;
    // Entries that are not objects are skipped: [{"id": 1}, null, 5] gives one row, so the result
    // can be shorter than "items".
    for (const Json& item : *items)
        if (item.is_object())
            rows.push_back(item);
    return rows;
}

// Each call gives a different key. To repeat a creation, keep the first key and send it again; a
// new one would mark the repeat as a separate creation.
QString PdaApi::newIdempotencyKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Percent-encoding leaves dots as they are, so "." and ".." have to be refused here, before
// segment() is used. Only these two are special: "..." passes.
bool PdaApi::isPathSegment(const QString& text) {
    return !text.isEmpty() && text != u"."_s && text != u".."_s;
}

QString PdaApi::receiptCompletePath(qint64 receiptId) {
    return u"/pda/receipts/"_s + id(receiptId) + u"/complete"_s;
}

QString PdaApi::adjustsPath() {
    return u"/pda/adjusts"_s;
}

QString PdaApi::adjustConfirmPath(qint64 adjustId) {
    return u"/pda/adjusts/"_s + id(adjustId) + u"/confirm"_s;
}

// Takes the id as text and encodes it; the numeric ids passed by updatePickItems and completePick
// come through unchanged.
QString PdaApi::pickPickPath(const QString& pickId) {
    return u"/pda/picks/"_s + segment(pickId) + u"/pick"_s;
}

QString PdaApi::pickCompletePath(const QString& pickId) {
    return u"/pda/picks/"_s + segment(pickId) + u"/complete"_s;
}

// Every operation: build the request, await the client, unwrap. The query and
// body are built in locals before the co_await (g++ 12 and braced temporaries).

QCoro::Task<ApiResult<PdaApi::Rows>> PdaApi::receipts(std::optional<qint64> warehouseId) {
    // Shares the request with receiptPage and drops the paging, so a caller cannot tell from this
    // result whether more pages follow.
    const ApiResult<ListPage<Json>> page = co_await receiptPage(warehouseId, 1);
    co_return page.map([](const ListPage<Json>& first) { return first.rows; });
}

QCoro::Task<ApiResult<ListPage<Json>>> PdaApi::receiptPage(std::optional<qint64> warehouseId, int page) {
    Query query;
    addId(query, u"warehouse_id"_s, warehouseId);
    query.append({u"page"_s, QString::number(page)});
    const ApiResult<Json> answer = co_await m_client.get(u"/pda/receipts"_s, query);
    // Passes the whole answer to readListPage, not just the object under "data".
    co_return answer.map([](const Json& body) { return readListPage(body); });
}

QCoro::Task<ApiResult<PdaApi::Rows>> PdaApi::pendingSources(std::optional<qint64> warehouseId) {
    Query query;
    addId(query, u"warehouse_id"_s, warehouseId);
    co_return asRows(co_await m_client.get(u"/pda/receipts/pending-sources"_s, query));
}

QCoro::Task<ApiResult<Json>> PdaApi::createReceipt(QString sourceType, qint64 warehouseId,
                                                   std::optional<qint64> sourceId) {
    Json body = Json::object();
    body["warehouse_id"] = warehouseId;
    body["source_type"] = sourceType.toStdString();
    // Without a source the key is missing from the body, not present as null.
    if (sourceId)
        body["source_id"] = *sourceId;
    co_return asObject(co_await m_client.post(u"/pda/receipts"_s, body));
}

QCoro::Task<ApiResult<Json>> PdaApi::receiptDetail(qint64 receiptId) {
    co_return asObject(co_await m_client.get(u"/pda/receipts/"_s + id(receiptId)));
}

// Sends just the rows given, under "items"; the receipt is named by the path alone.
QCoro::Task<ApiResult<Json>> PdaApi::updateReceiptItems(qint64 receiptId, Rows items) {
    Json body = Json::object();
    body["items"] = listBody(items);
    co_return asObject(co_await m_client.put(u"/pda/receipts/"_s + id(receiptId) + u"/items"_s, body));
}

QCoro::Task<ApiResult<Json>> PdaApi::completeReceipt(qint64 receiptId) {
    // Uses the shared path helper so that a direct completion and one replayed from the offline
    // queue reach the same endpoint.
    co_return asObject(co_await m_client.post(receiptCompletePath(receiptId)));
}

QCoro::Task<ApiResult<Json>> PdaApi::rejectReceipt(qint64 receiptId, QString reason) {
    Json body = Json::object();
    body["reason"] = reason.toStdString();
    co_return asObject(co_await m_client.post(u"/pda/receipts/"_s + id(receiptId) + u"/reject"_s, body));
}

QCoro::Task<ApiResult<PdaApi::Rows>> PdaApi::pickList(QString status, std::optional<qint64> warehouseId) {
    Query query;
    addId(query, u"warehouse_id"_s, warehouseId);
    // An empty status lists picks without a status filter.
    addText(query, u"status"_s, status);
    co_return asRows(co_await m_client.get(u"/pda/picks"_s, query));
}

QCoro::Task<ApiResult<Json>> PdaApi::pickDetail(qint64 pickId) {
    co_return asObject(co_await m_client.get(u"/pda/picks/"_s + id(pickId)));
}

QCoro::Task<ApiResult<Json>> PdaApi::scanPickItem(qint64 pickId, QString barcode) {
    Json body = Json::object();
    body["barcode"] = barcode.toStdString();
    co_return asObject(co_await m_client.post(u"/pda/picks/"_s + id(pickId) + u"/scan"_s, body));
}

QCoro::Task<ApiResult<Json>> PdaApi::updatePickItems(qint64 pickId, Rows items) {
    Json body = Json::object();
    body["items"] = listBody(items);
    // Unlike the receipt's items, these go out by POST, so the client does not repeat the request
    // after a transient failure.
    co_return asObject(co_await m_client.post(pickPickPath(id(pickId)), body));
}

QCoro::Task<ApiResult<Json>> PdaApi::completePick(qint64 pickId) {
    co_return asObject(co_await m_client.post(pickCompletePath(id(pickId))));
}

QCoro::Task<ApiResult<PdaApi::Rows>> PdaApi::adjustList(std::optional<qint64> warehouseId) {
    Query query;
    addId(query, u"warehouse_id"_s, warehouseId);
    co_return asRows(co_await m_client.get(adjustsPath(), query));
}

QCoro::Task<ApiResult<Json>> PdaApi::createAdjust(QString adjustType, Rows items, QString reason,
                                                  qint64 warehouseId, QString idempotencyKey) {
    Json body = Json::object();
    body["warehouse_id"] = warehouseId;
    body["adjust_type"] = adjustType.toStdString();
    body["reason"] = reason.toStdString();
    body["items"] = listBody(items);
    // With an empty key the options stay at their defaults and no header is sent, so a repeated
    // call looks like a new creation to the service.
    ApiPostOptions once;
    if (!idempotencyKey.isEmpty())
        once.headers.append({kIdempotencyKeyHeader, idempotencyKey.toUtf8()});
    co_return asObject(co_await m_client.post(adjustsPath(), body, once));
}

QCoro::Task<ApiResult<Json>> PdaApi::confirmAdjust(qint64 adjustId) {
    // A separate step from createAdjust: it needs the id of a document that already exists.
    co_return asObject(co_await m_client.post(adjustConfirmPath(adjustId)));
}

QCoro::Task<ApiResult<PdaApi::Rows>> PdaApi::replenishList(std::optional<qint64> warehouseId) {
    Query query;
    addId(query, u"warehouse_id"_s, warehouseId);
    co_return asRows(co_await m_client.get(u"/pda/replenish"_s, query));
}

QCoro::Task<ApiResult<Json>> PdaApi::replenishSuggest(qint64 productId, std::optional<qint64> variantId,
                                                      qint64 warehouseId) {
    Query query;
    // Product and warehouse are plain numbers that turn into filled optionals, so both are always
    // sent; only the variant can be left out.
    addId(query, u"product_id"_s, productId);
    addId(query, u"warehouse_id"_s, warehouseId);
    addId(query, u"variant_id"_s, variantId);
    co_return asObject(co_await m_client.get(u"/pda/replenish/suggest"_s, query));
}

QCoro::Task<ApiResult<Json>> PdaApi::createReplenish(Rows items, qint64 warehouseId) {
    Json body = Json::object();
    body["warehouse_id"] = warehouseId;
    body["items"] = listBody(items);
    co_return asObject(co_await m_client.post(u"/pda/replenish"_s, body));
}

QCoro::Task<ApiResult<PdaApi::Rows>> PdaApi::locations(std::optional<qint64> warehouseId) {
    Query query;
    addId(query, u"warehouse_id"_s, warehouseId);
    co_return asRows(co_await m_client.get(u"/pda/locations"_s, query));
}

QCoro::Task<ApiResult<Json>> PdaApi::saveLocation(Json location) {
    // Sends the object exactly as given; LocationApi::save builds it with Location::toSaveJson.
    co_return asObject(co_await m_client.post(u"/pda/locations"_s, location));
}

QCoro::Task<ApiResult<Json>> PdaApi::scanLocation(QString barcode) {
    Query query;
    // Appended directly and not through addText, so an empty barcode still goes out as an empty
    // parameter.
    query.append({u"barcode"_s, barcode});
    co_return asObject(co_await m_client.get(u"/pda/locations/scan"_s, query));
}

QCoro::Task<ApiResult<PdaApi::Rows>> PdaApi::stockSearch(bool belowSafety, QString keyword,
                                                         std::optional<qint64> warehouseId) {
    Query query;
    addText(query, u"keyword"_s, keyword);
    addId(query, u"warehouse_id"_s, warehouseId);
    // The parameter is sent only to switch the filter on; false leaves it out and does not send
    // "0".
    if (belowSafety)
        query.append({u"below_safety"_s, u"1"_s});
    co_return asRows(co_await m_client.get(u"/pda/stock/search"_s, query));
}

QCoro::Task<ApiResult<Json>> PdaApi::stockDetail(qint64 productId) {
    Query query;
    addId(query, u"product_id"_s, productId);
    co_return asObject(co_await m_client.get(u"/pda/stock/detail"_s, query));
}

QCoro::Task<ApiResult<PdaApi::Rows>> PdaApi::expiringBatches(int days, std::optional<qint64> warehouseId) {
    Query query;
    addId(query, u"warehouse_id"_s, warehouseId);
    // The number of days is always sent, with no range check or default applied here.
    query.append({u"days"_s, QString::number(days)});
    co_return asRows(co_await m_client.get(u"/pda/stock/expiring"_s, query));
}

// Gives the whole "data" object of the first page, where documentPage gives the rows and paging of
// any page.
QCoro::Task<ApiResult<Json>> PdaApi::documents(QString keyword, QString type) {
    Query query;
    addText(query, u"type"_s, type);
    addText(query, u"keyword"_s, keyword);
    query.append({u"page"_s, u"1"_s});
    co_return asObject(co_await m_client.get(u"/pda/documents"_s, query));
}

QCoro::Task<ApiResult<ListPage<Json>>> PdaApi::documentPage(QString keyword, QString type, int page) {
    Query query;
    addText(query, u"type"_s, type);
    addText(query, u"keyword"_s, keyword);
    query.append({u"page"_s, QString::number(page)});
    const ApiResult<Json> answer = co_await m_client.get(u"/pda/documents"_s, query);
    co_return answer.map([](const Json& body) {
        ListPage<Json> rows;
        // Sets only the paging part of the page; the rows are filled separately from the same
        // answer by itemsOf.
        static_cast<Pagination&>(rows) = ErpApiClient::extractPagination(body);
        rows.rows = itemsOf(body);
        return rows;
    });
}

// An unusable type ends in a notFound failure with an empty message before any request is sent, so
// callers handle it like a missing document.
QCoro::Task<ApiResult<Json>> PdaApi::documentDetail(QString type, qint64 documentId) {
    // No such document can exist, and the request would go elsewhere.
    if (!isPathSegment(type))
        co_return ApiResult<Json>::failure(ApiException(ApiErrorKind::notFound, QString()));
    // Type "pick" with id 12 asks for "/pda/documents/pick/12".
    co_return asObject(co_await m_client.get(u"/pda/documents/"_s + segment(type) + u"/"_s + id(documentId)));
}
