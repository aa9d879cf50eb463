/*
 * Runs a stock search on a snapshot of its inputs. search() copies the trimmed keyword, the check
 * box and the current warehouse into the m_searched fields, and the loader given to m_hits reads
 * just those, so typing later does not change what further pages ask for. Each state change of the
 * model goes out again as changed(), which leaves the view one signal to follow.
 */
#include "screens/stock/stock_query_screen_state.h"

#include "state/current_warehouse.h"
#include "util/number_format.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString stockText(const StockHit& hit) {
    return u"库存 "_s + formatQuantity(hit.totalStock) + u" "_s + hit.unit;
}

QString safetyText(const StockHit& hit) {
    return hit.safetyQty > 0 ? u"安全 "_s + formatQuantity(hit.safetyQty) : QString();
}

namespace {
QString hitRowText(const StockHit& hit) {
    QStringList parts{hit.name.isEmpty() ? u"-"_s : hit.name, hit.belowSafety ? u"低于安全库存"_s : QString(),
                      hit.spec, stockText(hit).trimmed(), safetyText(hit)};
    // Empty parts go before joining, so a hit without spec or safety stock leaves no double gap.
    parts.removeAll(QString());
    return parts.join(u"  "_s);
}
} // namespace

StockQueryScreenState::StockQueryScreenState(const AppScope& scope, ScreenHost& host,
                                             StockDetailFactory detailScreen, QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_host(host)
    , m_detailScreen(std::move(detailScreen))
    , m_api(m_scope.api)
    , m_hits(
          [this](int) { return m_api.search(m_searchedBelowSafety, m_searchedKeyword, m_searchedWarehouse); },
          &hitRowText) {
    connect(&m_hits, &PagedListModelBase::stateChanged, this, &StockQueryScreenState::changed);
}

QCoro::Task<void> StockQueryScreenState::search(std::optional<QString> code) {
    // The box keeps the code as scanned; trimming applies to the searched copy, so " A1 " stays in
    // the box while "A1" is searched.
    if (code)
        m_keyword = *code;
    m_searchedKeyword = m_keyword.trimmed();
    m_searchedBelowSafety = m_belowSafety;
    const std::optional<Warehouse> warehouse = m_scope.warehouse.current();
    m_searchedWarehouse = warehouse ? std::optional(warehouse->id) : std::nullopt;
    // Set before changed(), so a listener already sees searched() as true.
    m_searched = true;
    Q_EMIT changed();
    co_await m_hits.refresh();
}

QCoro::Task<void> StockQueryScreenState::setBelowSafety(bool belowSafety) {
    m_belowSafety = belowSafety;
    co_await search();
}

QCoro::Task<void> StockQueryScreenState::openHit(int row) {
    if (row < 0 || row >= m_hits.rowCount())
        co_return;
    const StockHit& hit = m_hits.at(row);
    if (hit.id <= 0)
        co_return;
    co_await m_host.openPage(m_detailScreen(hit.id, hit.name));
}
