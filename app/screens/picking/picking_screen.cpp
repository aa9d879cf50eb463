/*
 * Builds the page that lists pick orders under three filter tabs. The state object owns the chosen
 * tab and the list of orders; the list view and the delegate read from it, while the filter, the
 * refresh controls and row taps call back into it. Its coroutines are started without waiting, so
 * the handlers return at once. A tap opens the detail page through a factory handed to the state,
 * which therefore need not know that page's class.
 */
#include "screens/picking/picking_screen.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_filter_bar.h"
#include "screens/picking/pick_detail_screen.h"
#include "screens/picking/pick_order_delegate.h"
#include "toolkit/async_list_view.h"
#include "toolkit/icon_button.h"
#include "toolkit/pull_to_refresh.h"
#include "util/fire_and_forget.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int kSkeletonRows = 4;
constexpr int kSkeletonRowHeight = 72;

const QString kPending = u"pending"_s;
const QString kPicking = u"picking"_s;
const QString kAll = u"all"_s;

PickingScreenState::Tab tabOf(const QString& value) {
    if (value == kPicking)
        return PickingScreenState::Tab::picking;
    if (value == kAll)
        return PickingScreenState::Tab::all;
    // Any value other than "picking" and "all" falls back to the pending tab, which is also the
    // filter's initial choice.
    return PickingScreenState::Tab::pending;
}

// The inverse of tabOf(); the two must be extended together when a tab is added, or the bar would
// mark a different tab from the one loaded.
QString valueOf(PickingScreenState::Tab tab) {
    switch (tab) {
    case PickingScreenState::Tab::pending:
        return kPending;
    case PickingScreenState::Tab::picking:
        return kPicking;
    case PickingScreenState::Tab::all:
        break;
    }
    return kAll;
}
} // namespace

PickingScreen::PickingScreen(const AppScope& scope, QWidget* parent)
    : Page(parent)
    , m_state(new PickingScreenState(
          scope, *this,
          [scope](qint64 pickId) -> PageFactory {
              // Scope and id are captured by copy, because the factory may run long after the
              // constructor's reference has gone; the detail page is built only when it is called.
              return [scope, pickId] {
                  return std::make_unique<PickDetailScreen>(scope, pickId);
              };
          },
          this)) {
    setObjectName(u"pickingScreen"_s);
    setTitle(u"出库拣货"_s);
    IconButton* refresh = addAction(u"refresh"_s, u"刷新"_s, u"refreshButton"_s);
    connect(refresh, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->load()); });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_filter =
        new PdaFilterBar({{u"待拣货"_s, kPending}, {u"拣货中"_s, kPicking}, {u"全部"_s, kAll}}, kPending,
                         [this](const QString& value) { fireAndForget(m_state->setTab(tabOf(value))); });
    auto* filterRow = new QVBoxLayout;
    filterRow->setContentsMargins(16, 12, 16, 0);
    filterRow->addWidget(m_filter);
    column->addLayout(filterRow);

    // Shared by the buttons of the empty and the error state, so both retry exactly as the refresh
    // button does.
    const auto load = [this] {
        fireAndForget(m_state->load());
    };
    m_list = new AsyncListView(m_state->picks());
    m_list->setObjectName(u"pickList"_s);
    m_list->setContentMargins({16, 12, 16, 16});
    m_list->setDelegate(new PickOrderDelegate(*m_state));
    m_list->setSkeleton(kSkeletonRows, kSkeletonRowHeight);
    auto* empty = new PdaEmptyState(u"暂无拣货任务"_s, u"outbox"_s, u"刷新"_s, load);
    empty->setDescription(u"销售单、云市场订单确认后会生成拣货单"_s);
    m_list->setEmptyState(empty);
    m_list->setErrorState(new PdaEmptyState(QString(), u"wifi_off"_s, u"重试"_s, load));
    m_list->pullToRefresh()->setRefreshAction(
        [state = QPointer<PickingScreenState>(m_state)]() -> QCoro::Task<void> {
            // The guarded pointer turns null once the state is destroyed, so a pull arriving after
            // that finishes without doing anything.
            if (state)
                co_await state->load();
        });
    // The row is turned into an order id at the moment of the tap, so it refers to the list as it
    // then stands.
    connect(m_list, &AsyncListView::rowActivated, this,
            [this](int row) { fireAndForget(m_state->openPick(m_state->picks().at(row).id)); });
    column->addWidget(m_list, 1);
    setBody(content);

    // Connected before the first load starts, so no change signalled during it is missed; the
    // direct render() sets the filter until then.
    connect(m_state, &PickingScreenState::changed, this, &PickingScreen::render);
    render();
    fireAndForget(m_state->load());
}

void PickingScreen::render() {
    // Only the filter needs setting here, as the list view was given the state's own picks().
    m_filter->setCurrent(valueOf(m_state->tab()));
}
