/*
 * Builds the landing page of stocktaking and keeps its widgets in step with TaskListScreenState.
 * The constructor creates the state, the action icons, the list with its header, and a dimming
 * overlay, then draws once and starts the first load. Taps are passed to the state as coroutines
 * that nobody waits for. Results come back through signals that end in render(), which reads the
 * session, the local store and the state afresh and sets the widgets from them. The page keeps no
 * copy of that data, so a new source of change needs a signal that reaches render().
 */
#include "screens/stocktake/task_list_screen.h"

#include "components/data_display.h"
#include "components/feedback.h"
#include "screens/screen_catalogue.h"
#include "screens/stocktake/big_action_button.h"
#include "screens/stocktake/count_task_delegate.h"
#include "screens/stocktake/scan_screen.h"
#include "screens/stocktake/task_list_screen_state.h"
#include "state/session.h"
#include "state/stocktake_session.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/async_list_view.h"
#include "toolkit/button.h"
#include "toolkit/circular_progress.h"
#include "toolkit/icon.h"
#include "toolkit/icon_button.h"
#include "toolkit/text_label.h"
#include "util/fire_and_forget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Both are 0xAARRGGBB. The leading FF is full opacity, which QColor::fromRgba() keeps, so dropping
// it would make the button colour transparent.
constexpr QRgb kNewTaskColor = 0xFF0E7C6B;
constexpr QRgb kSaleColor = 0xFF2563EB;
constexpr int kEmptyStateHeight = 320;
} // namespace

// The order matters: the list is built on the state's task model, and buildHeader() and the
// overlay set the pointers that render() uses unchecked, so the first render() comes after them.
TaskListScreen::TaskListScreen(AppScope scope, QWidget* parent)
    : Page(parent)
    , m_scope(scope) {
    setObjectName(u"taskListScreen"_s);
    // The factory captures its own copy of the scope instead of this page, so it needs nothing
    // from the page when it makes a ScanScreen.
    AppScope forScan = m_scope;
    // The page is passed twice: as the host the state asks its questions through, and as the
    // QObject parent that deletes the state.
    m_state = new TaskListScreenState(
        m_scope, *this, [forScan] { return std::make_unique<ScanScreen>(forScan); }, this);

    IconButton* refresh = addAction(u"refresh"_s, u"刷新"_s, u"refreshButton"_s);
    connect(refresh, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->load()); });
    // showMoreMenu() looks this button up by its object name to place the menu, so both places
    // must use the same name.
    IconButton* more = addAction(u"more_vert"_s, u"更多功能"_s, u"moreButton"_s);
    connect(more, &QAbstractButton::clicked, this, &TaskListScreen::showMoreMenu);
    IconButton* signOut = addAction(u"logout"_s, u"退出"_s, u"signOutButton"_s);
    connect(signOut, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->signOut()); });

    m_list = new AsyncListView(m_state->tasks());
    m_list->setObjectName(u"taskList"_s);
    m_list->setContentMargins({16, 16, 16, 24});
    m_list->setSpacing(14);
    m_list->setHeader(buildHeader());
    m_list->setDelegate(new CountTaskDelegate(m_state->tasks()));
    m_list->setSkeleton(4, 72);
    m_list->skeleton()->setObjectName(u"taskSkeleton"_s);
    ErpEmptyState* empty = m_list->setEmptyState(u"暂无待盘点任务"_s, u"assignment"_s,
                                                 u"点击上方「新建盘点」开始一次全库盘点"_s);
    empty->setObjectName(u"noTasks"_s);
    ErpEmptyState* error = m_list->setErrorState(u"无法获取任务"_s, u"cloud_off"_s);
    error->setObjectName(u"taskLoadError"_s);
    for (ErpEmptyState* state : {empty, error}) {
        state->setCompact(true);
        // Room for the icon, both lines and the button inside the scrolling page.
        state->setMinimumHeight(kEmptyStateHeight);
    }
    // startTask() takes the task by value, so its coroutine holds its own copy and a list refresh
    // during the question cannot change which task is started.
    connect(m_list, &AsyncListView::rowActivated, this,
            [this](int row) { fireAndForget(m_state->startTask(m_state->tasks().at(row))); });
    setBody(m_list);

    // A direct child of the page outside its layouts, so nothing sizes it but placeOverlay(). The
    // object name is set before the style, because box() is given that name.
    m_overlay = new QFrame(this);
    m_overlay->setObjectName(u"downloadOverlay"_s);
    // Black at alpha 90 of 255, about 35 %, so the list stays visible beneath.
    m_overlay->setStyleSheet(ErpWidgetStyle::box(m_overlay->objectName(), QColor(0, 0, 0, 90), 0));
    auto* overlayLayout = new QVBoxLayout(m_overlay);
    auto* box = new QFrame;
    box->setObjectName(u"downloadBox"_s);
    box->setStyleSheet(
        ErpWidgetStyle::box(box->objectName(), ErpThemeContext::theme().surface, ErpRadius::card));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(28, 22, 28, 22);
    boxLayout->setSpacing(12);
    boxLayout->addWidget(new CircularProgress(36, 3.5), 0, Qt::AlignHCenter);
    auto* downloading = new TextLabel(u"正在下载商品清单…"_s);
    downloading->setObjectName(u"downloadText"_s);
    downloading->setFont(ErpText::font(14));
    boxLayout->addWidget(downloading, 0, Qt::AlignHCenter);
    overlayLayout->addWidget(box, 0, Qt::AlignCenter);
    m_overlay->hide();

    // Back from a count: a submitted task leaves the pending list.
    connect(this, &Page::revealed, this, [this] { fireAndForget(m_state->load()); });
    connect(m_state, &TaskListScreenState::changed, this, &TaskListScreen::render);
    // Loading and row changes come from the model's own signal, not from the state's changed().
    // Without this connection the task count would go stale.
    connect(&m_state->tasks(), &PagedListModelBase::stateChanged, this, &TaskListScreen::render);
    // Fills the titles, banner and labels from what is known locally, before any answer from the
    // service.
    render();
    fireAndForget(m_state->load());
}

// Builds the part above the rows and sets m_newTask, m_taskCount and, through buildBanner(), the
// banner's pointers. It is handed to the list as its header.
QWidget* TaskListScreen::buildHeader() {
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(buildBanner());

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_newTask = new BigActionButton(u"add"_s, u"新建盘点"_s, QColor::fromRgba(kNewTaskColor));
    m_newTask->setObjectName(u"newTaskButton"_s);
    connect(m_newTask, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->newTask()); });
    auto* sale = new BigActionButton(u"shopping_basket"_s, u"扫码销售"_s, QColor::fromRgba(kSaleColor));
    sale->setObjectName(u"saleButton"_s);
    connect(sale, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->showSaleHint()); });
    actions->addWidget(m_newTask);
    actions->addWidget(sale);
    column->addLayout(actions);

    auto* heading = new QHBoxLayout;
    auto* title = new TextLabel(u"待执行任务"_s);
    title->setFont(ErpText::font(15, 600));
    heading->addWidget(title);
    heading->addStretch(1);
    m_taskCount = new TextLabel;
    m_taskCount->setObjectName(u"taskCount"_s);
    m_taskCount->setFont(ErpText::font(12));
    setTextColor(m_taskCount, ErpThemeContext::erp().textMuted);
    heading->addWidget(m_taskCount);
    column->addLayout(heading);
    return header;
}

// Creates the notice about stored counts but leaves its text and visibility to render(), which
// shows it only while records are pending.
QFrame* TaskListScreen::buildBanner() {
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    m_banner = new QFrame;
    m_banner->setObjectName(u"uploadBanner"_s);
    m_banner->setStyleSheet(ErpWidgetStyle::box(m_banner->objectName(), erp.warningSoft, ErpRadius::box,
                                                withAlpha(erp.warning, 0.35)));
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(new IconLabel(u"cloud_upload"_s, 20, erp.warning));
    m_bannerText = new TextLabel;
    m_bannerText->setObjectName(u"uploadBannerText"_s);
    m_bannerText->setWordWrap(true);
    m_bannerText->setFont(ErpText::font(13));
    setTextColor(m_bannerText, erp.warning);
    // The stretch of 1 gives the text the spare width, so a long message wraps there while the
    // icon and the button keep their size.
    row->addWidget(m_bannerText, 1);
    m_uploadButton = new ErpButton(u"立即上传"_s, ErpButton::Variant::text);
    m_uploadButton->setObjectName(u"uploadNowButton"_s);
    m_uploadButton->setFillColor(erp.warning);
    connect(m_uploadButton, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->uploadNow()); });
    row->addWidget(m_uploadButton);
    return m_banner;
}

// Makes a new menu for each tap from the entries of the screen catalogue and returns while it is
// still open.
void TaskListScreen::showMoreMenu() {
    // popup(), not exec(): no nested event loop.
    auto* menu = new QMenu(this);
    menu->setObjectName(u"moreMenu"_s);
    // The menu deletes itself when closed. Otherwise each tap would leave one more menu behind as
    // a child of the page.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ScreenEntry& entry : taskListMenuEntries()) {
        // The opener is copied into the action, because the loop's entry reference is gone by the
        // time the clerk picks something.
        menu->addAction(entry.title, this, [this, open = entry.open] {
            // The scope is copied out of the page so that the factory given to openPage() does not
            // refer to this object.
            const AppScope scope = m_scope;
            fireAndForget(openPage([scope, open] { return open(scope); }));
        });
    }
    // Opens at the lower left corner of the button. If the button is not found, the menu falls
    // back to the page's top left corner.
    QWidget* anchor = findChild<QWidget*>(u"moreButton"_s);
    menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : mapToGlobal(QPoint()));
}

// Redraws everything outside the rows from current values. It only reads state, so it may run
// repeatedly and for any of the connected signals.
void TaskListScreen::render() {
    const ErpSession& session = m_scope.session;
    const StocktakeSession& store = m_scope.stocktake;
    setTitle(session.enterpriseName().value_or(u"盘点机"_s));
    setSubtitle(session.currentStore() ? session.currentStore()->name : QString());

    m_banner->setVisible(store.pendingCount() > 0);
    m_bannerText->setText(u"有 "_s + QString::number(store.pendingCount()) + u" 条盘点记录待上传"_s);
    // A background upload started by the timer sets flushing() too, so the button is also disabled
    // while that one runs.
    m_uploadButton->setLabel(store.flushing() ? u"上传中…"_s : u"立即上传"_s);
    m_uploadButton->setEnabled(!store.flushing());

    // creating() turns true only after the warehouse and the mode are chosen. Until then the
    // button stays enabled, and newTask() itself turns away a second tap.
    const bool creating = m_state->creating();
    m_newTask->setContent(creating ? u"hourglass_empty"_s : u"add"_s,
                          creating ? u"建单中…"_s : u"新建盘点"_s);
    m_newTask->setEnabled(!creating);

    // All pending tasks, also those on pages not loaded yet.
    const TaskListScreenState::Tasks& tasks = m_state->tasks();
    // Takes the larger of the loaded rows and the reported total: 20 rows with a total of 57 give
    // 57, and 20 rows with a total of 0 still give 20.
    const qint64 count = std::max<qint64>(tasks.rowCount(), tasks.paging().total);
    m_taskCount->setVisible(!tasks.loading() && tasks.rowCount() > 0);
    m_taskCount->setText(QString::number(count) + u" 个"_s);

    m_overlay->setVisible(m_state->starting());
    // isVisible() is also false while the page itself is hidden, so the overlay is placed and
    // raised only when it is really on screen.
    if (m_overlay->isVisible()) {
        placeOverlay();
        m_overlay->raise();
    }
}

// The overlay follows each size change here, since no layout does it.
void TaskListScreen::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    placeOverlay();
}

void TaskListScreen::placeOverlay() {
    m_overlay->setGeometry(rect());
}
