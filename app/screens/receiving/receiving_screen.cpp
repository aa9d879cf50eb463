/*
 * Lays out the receiving page and ties it to its state object, which holds the lists and does the
 * work. Taps go to the state as calls; the state answers with changed(), and render() then sets
 * the filter, the visible list and the create button from it. The rows don't pass through
 * render(): each list view works directly on its model in the state. The constructor ends by
 * drawing the first state and starting the first load.
 */
#include "screens/receiving/receiving_screen.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_filter_bar.h"
#include "controls/pda_primary_button.h"
#include "screens/receiving/pending_source_delegate.h"
#include "screens/receiving/receipt_summary_delegate.h"
#include "toolkit/async_list_view.h"
#include "toolkit/icon_button.h"
#include "toolkit/pull_to_refresh.h"
#include "util/fire_and_forget.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int kSkeletonRows = 4;
constexpr int kSkeletonRowHeight = 72;

// These values tie the filter's entries to the tabs: the filter callback reads them and render()
// writes them back, so both must know the same two.
const QString kPendingValue = u"pending"_s;
const QString kReceiptsValue = u"list"_s;
} // namespace

// The page is both host and parent of the state: the state opens further pages through it and is
// deleted with it.
ReceivingScreen::ReceivingScreen(AppScope scope, ReceiptPageFactory detailScreen, QWidget* parent)
    : Page(parent)
    , m_state(new ReceivingScreenState(scope, *this, std::move(detailScreen), this)) {
    setObjectName(u"receivingScreen"_s);
    setTitle(u"库房验收"_s);
    IconButton* refresh = addAction(u"refresh"_s, u"刷新"_s, u"refreshButton"_s);
    connect(refresh, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->load()); });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A tap only changes the state's tab; the list is switched by render() after changed(). When
    // render() sets the filter back, the tab is already the same, and setTab() then does nothing,
    // so the two cannot chase each other.
    m_filter =
        new PdaFilterBar({{u"待验收"_s, kPendingValue}, {u"验收单"_s, kReceiptsValue}}, kPendingValue,
                         [this](const QString& value) {
                             m_state->setTab(value == kReceiptsValue ? ReceivingScreenState::Tab::receipts
                                                                     : ReceivingScreenState::Tab::pending);
                         });
    auto* filterRow = new QVBoxLayout;
    filterRow->setContentsMargins(16, 12, 16, 0);
    filterRow->addWidget(m_filter);
    column->addLayout(filterRow);

    const auto load = [this] {
        fireAndForget(m_state->load());
    };
    auto* noSources = new PdaEmptyState(u"暂无待验收单据"_s, u"inventory_2"_s, u"刷新"_s, load);
    noSources->setDescription(u"采购单、调拨单到货后会出现在这里"_s);
    m_sources = buildList(m_state->sources(), new PendingSourceDelegate(m_state->sources()), noSources);
    m_sources->setObjectName(u"sourceList"_s);
    // The row number counts only at the moment of the tap, so the arrival is looked up at once.
    // createFromSource() takes it by value and keeps its own copy while a reload may replace the
    // rows.
    connect(m_sources, &AsyncListView::rowActivated, this,
            [this](int row) { fireAndForget(m_state->createFromSource(m_state->sources().at(row))); });
    m_receipts = buildList(m_state->receipts(), new ReceiptSummaryDelegate(m_state->receipts()),
                           new PdaEmptyState(u"还没有验收单"_s, u"inventory_2"_s, u"刷新"_s, load));
    m_receipts->setObjectName(u"receiptList"_s);
    connect(m_receipts, &AsyncListView::rowActivated, this,
            [this](int row) { fireAndForget(m_state->openReceipt(m_state->receipts().at(row).id)); });
    m_stack = new QStackedWidget;
    m_stack->addWidget(m_sources);
    m_stack->addWidget(m_receipts);
    column->addWidget(m_stack, 1);
    setBody(content);

    m_createBlank = new PdaPrimaryButton(
        u"手工新建验收单（无来源单）"_s, [this] { fireAndForget(m_state->createBlank()); }, u"add_box"_s);
    m_createBlank->setObjectName(u"createBlankButton"_s);
    setBottomBar(m_createBlank);

    // Connected before the first load, so no change is missed. Nothing has emitted changed() yet,
    // so render() is called once by hand to show the starting tab.
    connect(m_state, &ReceivingScreenState::changed, this, &ReceivingScreen::render);
    render();
    fireAndForget(m_state->load());
}

// Gives both lists the same margins, skeleton, error state and pull action; the caller supplies
// what differs. The list comes back without a parent and gets one when it is added to m_stack.
AsyncListView* ReceivingScreen::buildList(PagedListModelBase& model, QAbstractItemDelegate* delegate,
                                          PdaEmptyState* empty) {
    auto* list = new AsyncListView(model);
    list->setContentMargins({16, 12, 16, 16});
    list->setDelegate(delegate);
    list->setSkeleton(kSkeletonRows, kSkeletonRowHeight);
    list->setEmptyState(empty);
    const auto load = [this] {
        fireAndForget(m_state->load());
    };
    list->setErrorState(new PdaEmptyState(QString(), u"wifi_off"_s, u"重试"_s, load));
    // Both lists load together, whichever one is pulled.
    list->pullToRefresh()->setRefreshAction(
        [state = QPointer<ReceivingScreenState>(m_state)]() -> QCoro::Task<void> {
            if (state)
                co_await state->load();
        });
    return list;
}

// Sets everything from the state rather than from what changed, so it can be called at any time
// and any number of times.
void ReceivingScreen::render() {
    const bool receipts = m_state->tab() == ReceivingScreenState::Tab::receipts;
    m_filter->setCurrent(receipts ? kReceiptsValue : kPendingValue);
    m_stack->setCurrentWidget(receipts ? m_receipts : m_sources);
    m_createBlank->setBusy(m_state->creating());
}
