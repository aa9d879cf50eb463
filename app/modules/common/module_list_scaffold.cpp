/*
 * Builds a list page around a controller: a search line, an optional filter area and the paged
 * list below. Typing, clearing, refreshing and retrying go to the controller, while the rows reach
 * the list straight from the controller's model. The changed() signal brings back only what
 * render() needs, the refresh button's state and the choice of empty state. The first load waits
 * until the page is first shown.
 */
#include "modules/common/module_list_scaffold.h"

#include "components/feedback.h"
#include "controls/pda_search_field.h"
#include "modules/common/module_list_controller.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/async_list_view.h"
#include "toolkit/icon_button.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/text_label.h"
#include "util/fire_and_forget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int kSkeletonRows = 8;
constexpr int kSkeletonRowHeight = 44;
constexpr int kLoadMoreDistance = 240;
constexpr int kSearchWidth = 300;
constexpr int kGap = 12;
} // namespace

ModuleListScaffold::ModuleListScaffold(const ModuleListTexts& texts, ModuleListControllerBase* controller,
                                       QAbstractItemDelegate* delegate, QWidget* parent)
    : Page(parent)
    , m_texts(texts)
    , m_controller(controller) {
    // The page takes ownership, so the controller must not be deleted elsewhere or shared with
    // another page.
    m_controller->setParent(this);
    setTitle(texts.title);
    setSubtitle(texts.subtitle);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(16, 8, 16, 12);
    header->setSpacing(8);
    m_breadcrumbs = new TextLabel(texts.breadcrumbs.join(u" / "_s));
    m_breadcrumbs->setObjectName(u"breadcrumbs"_s);
    m_breadcrumbs->setAccessibleName(m_breadcrumbs->text());
    ErpText::caption().withColor(ErpThemeContext::erp().textSubtle).applyTo(m_breadcrumbs);
    m_breadcrumbs->setVisible(!texts.breadcrumbs.isEmpty());
    header->addWidget(m_breadcrumbs);

    // The search and the refresh button on one line; the module's area under
    // them, since a handheld's width leaves it no room beside the field.
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(kGap);
    m_search = new PdaSearchField(texts.searchHint);
    // The field takes the line's spare width but stops at 300, however wide the page is.
    m_search->setMaximumWidth(kSearchWidth);
    searchRow->addWidget(m_search, 1);
    searchRow->addStretch(0);
    m_refresh = new IconButton(u"refresh"_s, u"刷新"_s);
    m_refresh->setObjectName(u"refreshButton"_s);
    searchRow->addWidget(m_refresh);
    header->addLayout(searchRow);
    m_filtersRow = new QHBoxLayout;
    m_filtersRow->setContentsMargins(0, 0, 0, 0);
    header->addLayout(m_filtersRow);
    column->addLayout(header);

    auto* divider = new QFrame;
    divider->setObjectName(u"headerDivider"_s);
    divider->setProperty("divider", true);
    divider->setFrameShape(QFrame::NoFrame);
    column->addWidget(divider);

    m_list = new AsyncListView(m_controller->model());
    m_list->setObjectName(u"moduleList"_s);
    m_list->setDelegate(delegate);
    m_list->setSkeleton(kSkeletonRows, kSkeletonRowHeight);
    m_list->setSkeletonOnEveryLoad(true);
    m_list->setLoadMoreDistance(kLoadMoreDistance);
    m_list->setMoreEntry(true);
    m_list->setErrorState(u"加载失败"_s, u"cloud_off"_s);
    m_list->setEmptyState(texts.emptyTitle, texts.emptyIcon, texts.emptyDescription);
    // Pull-to-refresh and "重试" go through the controller's own refresh.
    m_list->pullToRefresh()->setRefreshAction(
        [controller = QPointer<ModuleListControllerBase>(m_controller)]() -> QCoro::Task<void> {
            // The list keeps this action, so it checks that the controller still exists; once it
            // is gone, a pull ends without loading anything.
            if (controller)
                co_await controller->refresh();
        });
    column->addWidget(m_list, 1);
    setBody(content);

    // Each edit restarts the wait for a pause in typing, while Enter and clearing, connected
    // below, load at once and cancel that wait.
    connect(m_search, &PdaSearchField::textChanged, m_controller, &ModuleListControllerBase::search);
    connect(m_search, &PdaSearchField::searchRequested, this,
            [this] { fireAndForget(m_controller->searchNow(m_search->text())); });
    connect(m_search, &PdaSearchField::cleared, this,
            [this] { fireAndForget(m_controller->clearFilters()); });
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { fireAndForget(m_controller->refresh()); });
    connect(m_list, &AsyncListView::rowActivated, this, &ModuleListScaffold::rowTapped);
    connect(m_controller, &ModuleListControllerBase::changed, this, &ModuleListScaffold::render);
    // No changed() has arrived yet, so the first state of the refresh button is set by hand.
    render();
}

ModuleListScaffold::~ModuleListScaffold() {
    // The controller is a child, deleted only after this body has run, so it can still be called
    // here. A typed search that is waiting will not start a load for a page that is going.
    m_controller->dispose();
}

// Replaces the module's area under the search line; null only removes the old one. The old area is
// deleted from the event loop, so it may ask for its own replacement from one of its signals.
void ModuleListScaffold::setFiltersArea(QWidget* area) {
    if (m_filters)
        m_filters->deleteLater();
    m_filters = area;
    if (area)
        m_filtersRow->addWidget(area, 1);
}

void ModuleListScaffold::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    if (m_started)
        return;
    // Set before the timer fires, so a second show event starts no second load. Coming back to the
    // page later keeps the rows already loaded.
    m_started = true;
    // After the first frame: the page shows its skeleton at once.
    QTimer::singleShot(0, this, [this] { fireAndForget(m_controller->refresh()); });
}

// The field is emptied first: if that starts a typed search with the empty text, clearFilters()
// then cancels it and one reload remains.
void ModuleListScaffold::clearSearch() {
    m_search->edit()->clear();
    fireAndForget(m_controller->clearFilters());
}

void ModuleListScaffold::render() {
    // Off while page 1 is loading, so a second tap cannot start the same load again; loading a
    // further page leaves it on.
    m_refresh->setEnabled(!m_controller->loading());
    // The empty list is either the module's or a search's that found nothing.
    const bool noMatch = m_controller->hasFilter();
    // This runs on every changed(), but the empty state is rebuilt only when a filter appears or
    // goes. Typing "a", "ab", "abc" builds it once, at "a". The flag says that a filter is set,
    // not that nothing was found: the state is prepared ahead for a list that turns out empty.
    if (noMatch == m_noMatchShown)
        return;
    m_noMatchShown = noMatch;
    if (noMatch) {
        auto* state = new ErpEmptyState(u"没有匹配的记录"_s, u"search_off"_s);
        state->setDescription(u"换个关键字试试，或清除筛选条件"_s);
        // Later: clearing swaps this state out, which must not happen inside its own button's click.
        state->setAction(u"清除筛选"_s, [this] { QTimer::singleShot(0, this, [this] { clearSearch(); }); });
        m_list->setEmptyState(state);
    } else {
        m_list->setEmptyState(m_texts.emptyTitle, m_texts.emptyIcon, m_texts.emptyDescription);
    }
}
