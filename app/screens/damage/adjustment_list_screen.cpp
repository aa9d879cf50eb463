/*
 * Ties a list view to the paged model of AdjustmentListState. Opening the page, the retry button
 * and pulling the list down all end in the state's load(), and the view draws what the model then
 * holds.
 */
#include "screens/damage/adjustment_list_screen.h"

#include "controls/pda_empty_state.h"
#include "screens/damage/adjustment_delegate.h"
#include "screens/damage/adjustment_list_state.h"
#include "toolkit/async_list_view.h"
#include "toolkit/pull_to_refresh.h"
#include "util/fire_and_forget.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
constexpr int kSkeletonRows = 4;
constexpr int kSkeletonRowHeight = 64;
} // namespace

AdjustmentListScreen::AdjustmentListScreen(const AppScope& scope, QWidget* parent)
    : Page(parent)
    , m_state(new AdjustmentListState(scope, this))
    , m_list(new AsyncListView(m_state->adjustments())) {
    setObjectName(u"adjustmentListScreen"_s);
    setTitle(u"报损 / 出入库记录"_s);
    const auto load = [this] {
        fireAndForget(m_state->load());
    };
    m_list->setObjectName(u"adjustmentList"_s);
    m_list->setContentMargins({16, 12, 16, 16});
    m_list->setDelegate(new AdjustmentDelegate(m_state->adjustments()));
    m_list->setSkeleton(kSkeletonRows, kSkeletonRowHeight);
    m_list->setEmptyState(new PdaEmptyState(u"还没有相关单据"_s, u"inbox"_s));
    m_list->setErrorState(new PdaEmptyState(QString(), u"wifi_off"_s, u"重试"_s, load));
    // Returns the task so that the list can wait for the load to end. The QPointer sits in the
    // closure and not in the coroutine's frame, so it is read only before the wait.
    m_list->pullToRefresh()->setRefreshAction(
        [state = QPointer<AdjustmentListState>(m_state)]() -> QCoro::Task<void> {
            if (state)
                co_await state->load();
        });
    setBody(m_list);
    // Comes last, once the delegate and the loading, empty and error displays are in place.
    load();
}
