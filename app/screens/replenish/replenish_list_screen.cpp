/*
 * Connects the list state to the list view: both the view and its delegate read the state's model,
 * so a reload reaches them without further wiring here. The first load starts at the end of the
 * constructor, once the delegate, skeleton and empty state are in place.
 */
#include "screens/replenish/replenish_list_screen.h"

#include "controls/pda_empty_state.h"
#include "screens/replenish/replenish_delegate.h"
#include "screens/replenish/replenish_list_state.h"
#include "toolkit/async_list_view.h"
#include "toolkit/pull_to_refresh.h"
#include "util/fire_and_forget.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
constexpr int kSkeletonRows = 4;
constexpr int kSkeletonRowHeight = 64;
} // namespace

ReplenishListScreen::ReplenishListScreen(const AppScope& scope, QWidget* parent)
    : Page(parent)
    , m_state(new ReplenishListState(scope, this))
    , m_list(new AsyncListView(m_state->requests())) {
    setObjectName(u"replenishListScreen"_s);
    setTitle(u"补货申请记录"_s);
    m_list->setObjectName(u"replenishList"_s);
    m_list->setContentMargins({16, 12, 16, 16});
    m_list->setDelegate(new ReplenishDelegate(m_state->requests()));
    m_list->setSkeleton(kSkeletonRows, kSkeletonRowHeight);
    m_list->setEmptyState(new PdaEmptyState(u"还没有补货申请"_s, u"inbox"_s));
    // The QPointer turns a pull into a no-op once the state is destroyed.
    m_list->pullToRefresh()->setRefreshAction(
        [state = QPointer<ReplenishListState>(m_state)]() -> QCoro::Task<void> {
            if (state)
                co_await state->load();
        });
    setBody(m_list);
    fireAndForget(m_state->load());
}
