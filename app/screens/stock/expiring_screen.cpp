/*
 * Puts a period filter above a list of expiring batches and leaves the data to
 * ExpiringScreenState. A chip goes to chooseDays() and a pull to load(); both refresh the model
 * that the list view was given. The state's changed signal then runs render(), which updates only
 * the filter and the empty text.
 */
#include "screens/stock/expiring_screen.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_filter_bar.h"
#include "screens/stock/expiring_batch_delegate.h"
#include "toolkit/async_list_view.h"
#include "toolkit/pull_to_refresh.h"
#include "util/fire_and_forget.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int kSkeletonRows = 5;
constexpr int kSkeletonRowHeight = 72;
} // namespace

ExpiringScreen::ExpiringScreen(const AppScope& scope, QWidget* parent)
    : Page(parent)
    , m_state(new ExpiringScreenState(scope, this)) {
    setObjectName(u"expiringScreen"_s);
    setTitle(u"临期预警"_s);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The second string of a chip is the value handed to chooseDays(), and it has to match
    // QString::number(days()) for the chip to be shown as current.
    m_filter = new PdaFilterBar({{u"30天"_s, u"30"_s}, {u"60天"_s, u"60"_s}, {u"90天"_s, u"90"_s}},
                                QString::number(m_state->days()),
                                [this](const QString& value) { fireAndForget(m_state->chooseDays(value)); });
    auto* filterRow = new QVBoxLayout;
    filterRow->setContentsMargins(16, 12, 16, 0);
    filterRow->addWidget(m_filter);
    column->addLayout(filterRow);

    m_list = new AsyncListView(m_state->batches());
    m_list->setObjectName(u"expiringBatches"_s);
    m_list->setContentMargins({16, 12, 16, 16});
    m_list->setDelegate(new ExpiringBatchDelegate(*m_state));
    m_list->setSkeleton(kSkeletonRows, kSkeletonRowHeight);
    m_empty = new PdaEmptyState(m_state->emptyText(), u"check_circle"_s);
    m_list->setEmptyState(m_empty);
    // The action holds a QPointer, so a pull that runs after the state is gone does nothing.
    m_list->pullToRefresh()->setRefreshAction(
        [state = QPointer<ExpiringScreenState>(m_state)]() -> QCoro::Task<void> {
            if (state)
                co_await state->load();
        });
    column->addWidget(m_list, 1);
    setBody(content);

    connect(m_state, &ExpiringScreenState::changed, this, &ExpiringScreen::render);
    render();
    // Loading comes last, because it can signal a change at once and render() needs the filter and
    // the empty state to exist.
    fireAndForget(m_state->load());
}

void ExpiringScreen::render() {
    m_filter->setCurrent(QString::number(m_state->days()));
    m_empty->setTitle(m_state->emptyText());
}
