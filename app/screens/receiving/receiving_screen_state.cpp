/*
 * Holds the data and actions behind the receiving page: two paged lists, the chosen tab and the
 * making of receipts. load() fixes the warehouse and refreshes both lists, whose loaders read that
 * stored warehouse each time they run. Both ways of making a receipt settle on a warehouse, then
 * meet in create(), which sends the request and passes the new id to openReceipt(); that waits for
 * the receipt page to close and loads the lists again. The actions are coroutines, so after a wait
 * they check that the screen is still there before going on.
 */
#include "screens/receiving/receiving_screen_state.h"

#include "controls/pda_status_chip.h"
#include "screens/common/warehouse_sheet.h"
#include "state/current_warehouse.h"
#include "util/number_format.h"

#include <QPointer>
#include <QStringList>

using namespace Qt::StringLiterals;

SourceTypeLook sourceTypeLook(const QString& sourceType) {
    if (sourceType == u"purchase"_s)
        return {u"采购到货"_s, u"shopping_cart"_s};
    if (sourceType == u"transfer"_s)
        return {u"调拨到货"_s, u"swap_horiz"_s};
    if (sourceType == u"cloud"_s)
        return {u"云市场到货"_s, u"cloud"_s};
    return {u"其他"_s, u"inbox"_s};
}

// An amount of 0 or less counts as none: a purchase without one reads just 采购到货.
QString pendingSourceLine(const PendingSource& source) {
    const QString label = sourceTypeLook(source.sourceType).label;
    if (source.totalAmount > 0)
        return label + u" · 金额 "_s + formatNumber(source.totalAmount);
    return label;
}

QString receiptItemsText(const ReceiptSummary& receipt) {
    return QString::number(receipt.itemCount) + u" 项"_s;
}

namespace {
QString sourceRowText(const PendingSource& source) {
    return source.sourceNo + u"  "_s + pendingSourceLine(source);
}

QString receiptRowText(const ReceiptSummary& receipt) {
    QStringList parts{receipt.receiptNo, PdaStatusChip::entry(receipt.status).label,
                      receiptItemsText(receipt), formatMoney(receipt.totalAmount), receipt.createdDate};
    // The source is added only when there is one: its prefix alone is not empty, so the removal
    // below would not catch it.
    if (!receipt.sourceNo.isEmpty())
        parts << u"来源："_s + receipt.sourceNo;
    // Drops missing parts, such as an empty date, which would otherwise leave a double gap in the
    // joined text.
    parts.removeAll(QString());
    return parts.join(u"  "_s);
}

// The arrivals come in one answer: one page that is also the last.
QCoro::Task<ApiResult<ListPage<PendingSource>>>
asOnePage(QCoro::Task<ApiResult<std::vector<PendingSource>>> listing) {
    const ApiResult<std::vector<PendingSource>> listed = co_await std::move(listing);
    co_return listed.map([](const std::vector<PendingSource>& rows) {
        ListPage<PendingSource> page;
        page.total = qint64(rows.size());
        page.rows = rows;
        return page;
    });
}
} // namespace

// The loaders capture this object, not a warehouse, so a later page asks for whatever
// m_listedWarehouse holds then. The pending loader ignores its page number, since its one answer
// has all the rows.
ReceivingScreenState::ReceivingScreenState(const AppScope& scope, ScreenHost& host,
                                           ReceiptPageFactory detailScreen, QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_host(host)
    , m_detailScreen(std::move(detailScreen))
    , m_api(m_scope.api)
    , m_sources([this](int) { return asOnePage(m_api.pendingSources(m_listedWarehouse)); }, &sourceRowText)
    , m_receipts([this](int page) { return m_api.receipts(m_listedWarehouse, page); }, &receiptRowText)
    , m_creation(*this, host, [this] { Q_EMIT changed(); }) {}

// Choosing the current tab again emits nothing, which also ends the round trip from the filter
// through render() and back.
void ReceivingScreenState::setTab(Tab tab) {
    if (m_tab == tab)
        return;
    m_tab = tab;
    Q_EMIT changed();
}

QCoro::Task<void> ReceivingScreenState::load() {
    const std::optional<Warehouse> warehouse = m_scope.warehouse.current();
    // Must be set before the refreshes below, as their loaders read it. Without a current
    // warehouse it is cleared, so the one from an earlier load does not linger.
    m_listedWarehouse = warehouse ? std::optional(warehouse->id) : std::nullopt;
    // Both on their way at once; each list shows its own answer, so one that
    // fails does not hide the other.
    QCoro::Task<void> sources = m_sources.refresh();
    QCoro::Task<void> receipts = m_receipts.refresh();
    // Both requests are already running, so waiting for one after the other takes about as long as
    // the slower one, not the sum.
    co_await std::move(sources);
    co_await std::move(receipts);
}

QCoro::Task<void> ReceivingScreenState::openReceipt(qint64 receiptId) {
    if (receiptId <= 0)
        co_return;
    // The receipt page can stay open for long, and this object may be deleted meanwhile. The
    // guarded pointer is tested first after the wait, before any member is touched.
    QPointer<ReceivingScreenState> self(this);
    co_await m_host.openPage(m_detailScreen(receiptId));
    // The receipt may have been completed, rejected or changed there.
    if (!self || !m_host.isShown())
        co_return;
    co_await load();
}

QCoro::Task<std::optional<qint64>> ReceivingScreenState::requireWarehouseId() {
    const std::optional<Warehouse> warehouse = co_await requireWarehouse(m_scope, *this, m_host);
    co_return warehouse ? std::optional(warehouse->id) : std::nullopt;
}

QCoro::Task<void> ReceivingScreenState::createFromSource(PendingSource source) {
    // Started before the first wait, so the busy state also covers the time in which the clerk
    // chooses a warehouse. Without an action the call ends at once and sends nothing.
    std::optional<ScreenAction> action = m_creation.start();
    if (!action)
        co_return;
    // The arrival's own warehouse comes first. A missing id, 0 or a negative one counts as none
    // and leads to the current warehouse, or to asking for one.
    std::optional<qint64> warehouseId = source.warehouseId;
    if (!warehouseId || *warehouseId <= 0) {
        warehouseId = co_await requireWarehouseId();
        // The choice may have taken a while: if the screen is no longer shown or no warehouse was
        // chosen, no receipt is made.
        if (!action->shown() || !warehouseId)
            co_return;
    }
    co_await create(std::move(*action), source.sourceType, *warehouseId, source.sourceId);
}

QCoro::Task<void> ReceivingScreenState::createBlank() {
    std::optional<ScreenAction> action = m_creation.start();
    if (!action)
        co_return;
    const std::optional<qint64> warehouseId = co_await requireWarehouseId();
    if (!action->shown() || !warehouseId)
        co_return;
    // A receipt made by hand has the type "other" and no source id.
    co_await create(std::move(*action), u"other"_s, *warehouseId, std::nullopt);
}

// The action is moved in and the other arguments are taken by value, so the coroutine owns what it
// needs across its waits.
QCoro::Task<void> ReceivingScreenState::create(ScreenAction action, QString sourceType, qint64 warehouseId,
                                               std::optional<qint64> sourceId) {
    const ApiResult<std::optional<qint64>> created =
        co_await m_api.createReceipt(std::move(sourceType), warehouseId, sourceId);
    if (!action.succeeded(created))
        co_return;
    // Made: the screen is ready again while the receipt is open.
    action.finish();
    // openReceipt() loads the lists again after the page closes, which brings the new receipt into
    // them. An answer without an id opens nothing.
    if (const std::optional<qint64> id = created.data())
        co_await openReceipt(*id);
}
