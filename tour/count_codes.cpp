/*
 * Asks the service for barcodes through an API client of its own. lookUpCountCodes runs the
 * coroutine to its end and returns plain strings. A failed sign-in or an empty task list gives
 * empty fields, not an error, so callers have to check what they got before indexing.
 */
#include "count_codes.h"

#include "tour_support.h"

#include "api/api_client.h"
#include "util/json_num.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace tour {

namespace {
// The client is taken by reference, which holds because lookUpCountCodes keeps it alive until
// runTask has the result.
QCoro::Task<CountCodes> lookUp(ErpApiClient& api, QString account, QString password) {
    CountCodes codes;
    if (!co_await signIn(api, account, password))
        co_return codes;

    const QList<QPair<QString, QString>> pending{{u"status"_s, u"pending"_s}};
    const ApiResult<Json> tasks = co_await api.get(u"/stock-counts"_s, pending);
    const std::vector<Json> rows = ErpApiClient::extractList(tasks.data());
    if (rows.empty())
        co_return codes;
    // The first row of the list is taken as the newest task.
    const qint64 newest = jsonIntTruncOrNull(jsonAt(rows.front(), "id")).value_or(0);
    const ApiResult<Json> task = co_await api.get(u"/stock-counts/"_s + QString::number(newest));
    QSet<QString> inTask;
    for (const Json& line : jsonAt(jsonAt(jsonAt(task.data(), "data"), "check"), "items")) {
        const QString barcode = jsonText(jsonAt(jsonAt(line, "product"), "barcode"));
        if (!barcode.isEmpty()) {
            codes.listed << barcode;
            inTask.insert(barcode);
        }
    }
    const QList<QPair<QString, QString>> all{{u"per_page"_s, u"200"_s}};
    const ApiResult<Json> products = co_await api.get(u"/products"_s, all);
    for (const Json& product : ErpApiClient::extractList(products.data())) {
        const QString barcode = jsonText(jsonAt(product, "barcode"));
        // The first product with a barcode outside the task wins; unlisted stays empty if none of
        // the returned products qualifies.
        if (!barcode.isEmpty() && !inTask.contains(barcode)) {
            codes.unlisted = barcode;
            break;
        }
    }
    co_return codes;
}
} // namespace

CountCodes lookUpCountCodes(const QString& apiBaseUrl, const QString& account, const QString& password) {
    ErpApiClient api(apiBaseUrl);
    return runTask(lookUp(api, account, password));
}

} // namespace tour
