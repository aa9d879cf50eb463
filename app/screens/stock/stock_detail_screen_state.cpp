/*
 * Loads one product's stock and signals changed twice, once when loading starts and once when the
 * result is stored.
 */
#include "screens/stock/stock_detail_screen_state.h"

#include <QPointer>

StockDetailScreenState::StockDetailScreenState(const AppScope& scope, ScreenHost& host, qint64 productId,
                                               QString productName, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_api(scope.api)
    , m_productId(productId)
    , m_productName(std::move(productName)) {}

QCoro::Task<void> StockDetailScreenState::load() {
    // The object may be destroyed while the request is pending, so the guard is checked before any
    // member is touched, m_host included.
    QPointer<StockDetailScreenState> self(this);
    m_loading = true;
    Q_EMIT changed();
    ApiResult<StockDetail> answer = co_await m_api.detail(m_productId);
    if (!self || !m_host.isShown())
        co_return;
    m_loading = false;
    // Nothing to say of a failure: the cards say there is no stock to show.
    m_detail = answer.isFailure() ? StockDetail() : std::move(answer).data();
    Q_EMIT changed();
}
