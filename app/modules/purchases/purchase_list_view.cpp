/*
 * Wires the order list page: a controller reads the service's rows into PurchaseRow values, the
 * delegate paints them, and each change signal recomputes the summary chips from the loaded items.
 * The create button and the row taps each launch a coroutine, which ends early if the shared
 * m_opening yields no action.
 */
#include "modules/purchases/purchase_list_view.h"

#include "modules/purchases/purchase_api.h"
#include "modules/purchases/purchase_create_view.h"
#include "modules/purchases/purchase_detail_dialog.h"
#include "modules/purchases/purchase_row_delegate.h"
#include "modules/purchases/purchase_summary_chips.h"
#include "toolkit/app_bar.h"
#include "toolkit/button.h"
#include "util/fire_and_forget.h"

#include <QPointer>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
// What a screen reader says of a row: what it shows.
QString rowText(const PurchaseRow& row) {
    QStringList parts{row.supplierName, row.metaLine(), row.statusText(), row.totalText(), row.debtText()};
    // Parts with no text, such as the debt of a paid order, are dropped so that no doubled
    // separator is left.
    parts.removeAll(QString());
    return parts.join(u"  "_s);
}
} // namespace

const ModuleListTexts& PurchaseListView::pageTexts() {
    static const ModuleListTexts texts{
        .title = u"采购管理"_s,
        .subtitle = u"采购单"_s,
        .breadcrumbs = {u"首页"_s, u"采购管理"_s},
        .searchHint = u"搜索单号 / 供应商"_s,
        .emptyTitle = u"还没有采购单"_s,
        .emptyDescription = u"新建采购单，到货后入库会增加库存"_s,
        .emptyIcon = u"local_shipping"_s,
    };
    return texts;
}

// Creates the controller here and delegates, because the scaffold, the row delegate and this class
// must all receive the same object.
PurchaseListView::PurchaseListView(const AppScope& scope, QWidget* parent)
    : PurchaseListView(scope,
                       new Controller(
                           scope.api, QString::fromLatin1(PurchaseApi::kListPath),
                           [](const Json& row, int) { return PurchaseRow::fromJson(row); }, &rowText),
                       parent) {}

PurchaseListView::PurchaseListView(const AppScope& scope, Controller* controller, QWidget* parent)
    : ModuleListScaffold(pageTexts(), controller, new PurchaseRowDelegate(*controller), parent)
    , m_scope(scope)
    , m_controller(*controller)
    , m_summary(new PurchaseSummaryChips)
    , m_create(new ErpButton(u"新建采购单"_s))
    , m_opening(*this, *this) {
    setObjectName(u"purchaseListView"_s);
    setFiltersArea(m_summary);
    connect(&m_controller, &ModuleListControllerBase::changed, m_summary,
            [this] { m_summary->setRows(m_controller.items()); });
    m_create->setObjectName(u"createPurchaseButton"_s);
    m_create->setIconName(u"add"_s);
    m_create->setCompact(true);
    m_create->setAction([this] { fireAndForget(openCreate()); });
    appBar()->addTrailingWidget(m_create);
    connect(this, &ModuleListScaffold::rowTapped, this, [this](int row) { fireAndForget(showDetail(row)); });
}

QCoro::Task<void> PurchaseListView::openCreate() {
    std::optional<ScreenAction> action = m_opening.start();
    if (!action)
        co_return;
    // The page factory captures its own copy of the scope and so does not depend on this view.
    const AppScope scope = m_scope;
    const QVariant saved = co_await openPage([scope] { return std::make_unique<PurchaseCreateView>(scope); });
    // An invalid QVariant converts to false, so a missing result counts as not saved.
    if (!action->shown() || !saved.toBool())
        co_return;
    toast(ToastKind::success, u"采购单已保存"_s);
    // The reload is not awaited, so this coroutine ends without waiting for the service.
    fireAndForget(m_controller.refresh());
}

QCoro::Task<void> PurchaseListView::showDetail(int row) {
    if (row < 0 || size_t(row) >= m_controller.items().size())
        co_return;
    std::optional<ScreenAction> action = m_opening.start();
    if (!action)
        co_return;
    // The dialog is owned by the coroutine frame, so it stays alive while run is awaited.
    auto dialog = std::make_unique<PurchaseDetailDialog>(this, m_controller.items().at(size_t(row)));
    co_await dialog->run();
}
