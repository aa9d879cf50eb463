/*
 * Runs the flows behind the pending-task list as coroutines. Loading goes straight to the task
 * model, while creating, starting, uploading and signing out each claim an ActionRunner and give
 * up if it is taken, so a repeated tap does nothing. Creating runs from the warehouse sheet
 * through the mode sheet, the stock read and the post into startTask(), which fills the local
 * store and opens the scan page. Since the page can close during a wait, the flows check that they
 * may still go on before touching the screen. A timer uploads stored counts alongside.
 */
#include "screens/stocktake/task_list_screen_state.h"

#include "api/api_client.h"
#include "state/session.h"
#include "state/stock_count_request.h"
#include "state/stocktake_session.h"
#include "util/fire_and_forget.h"
#include "util/json_num.h"

#include <QPointer>
#include <QStringList>

using namespace Qt::StringLiterals;

QString countTaskMeta(const CountTask& task) {
    QStringList meta;
    if (task.warehouseName)
        meta << *task.warehouseName;
    if (!task.createdDate.isEmpty())
        meta << task.createdDate;
    // Only known parts are joined, so a task with just a date gives the date without leading
    // spaces, and one with neither gives an empty text.
    return meta.join(u"  "_s);
}

namespace {
QString rowText(const CountTask& task) {
    const QString meta = countTaskMeta(task);
    return meta.isEmpty() ? task.name : task.name + u"  "_s + meta;
}
} // namespace

// m_tasks fetches its pages through m_api, and m_api is built from m_scope, so these members must
// stay declared in that order. Only the creation and start runners report to changed(). Upload
// progress reaches the page through the store's own signal.
TaskListScreenState::TaskListScreenState(const AppScope& scope, ScreenHost& host, PageFactory scanScreen,
                                         QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_host(host)
    , m_scanScreen(std::move(scanScreen))
    , m_api(m_scope.api)
    , m_tasks([this](int page) { return m_api.pendingTasks(page); }, &rowText)
    , m_creation(*this, host, [this] { Q_EMIT changed(); })
    , m_starting(*this, host, [this] { Q_EMIT changed(); })
    , m_uploading(*this, host)
    , m_signingOut(*this, host) {
    // Session and store changes are passed on as this object's changed(), so a page needs one
    // connection to follow all three.
    connect(&m_scope.session, &ErpSession::changed, this, &TaskListScreenState::changed);
    connect(&m_scope.stocktake, &StocktakeSession::changed, this, &TaskListScreenState::changed);
    // Ticks every 30000 ms, that is twice a minute, for as long as this object lives, whether or
    // not its page is in front.
    m_uploadTimer.setInterval(kUploadPeriod);
    connect(&m_uploadTimer, &QTimer::timeout, this, &TaskListScreenState::autoUpload);
    m_uploadTimer.start();
}

QCoro::Task<void> TaskListScreenState::load() {
    // Refresh, pull, return and creation can overlap: the model keeps the newest answer.
    return m_tasks.refresh();
}

// Asks only if something would be lost. With 12 products counted for task 5, starting task 5 again
// returns true at once, starting task 7 asks, and with nothing counted no task asks.
QCoro::Task<bool> TaskListScreenState::mayReplaceLocalCounts(qint64 taskId) {
    const StocktakeSession& store = m_scope.stocktake;
    if (store.scannedCount() == 0 || store.taskId() == taskId)
        co_return true;
    ConfirmRequest question;
    question.title = u"开始新的盘点任务"_s;
    // Both values go into one arg() call, which replaces the markers in a single pass, so a task
    // name that contains "%1" is left as it is.
    question.message =
        u"本机还有 %1 个商品的盘点数尚未提交%2。\n\n开始其他任务会清除这些盘点数；如果是同一个任务，已盘数量会保留。"_s
            .arg(QString::number(store.scannedCount()),
                 store.taskName() ? u"（"_s + *store.taskName() + u"）"_s : QString());
    question.confirmLabel = u"继续开始"_s;
    question.danger = true;
    co_return co_await m_host.confirm(std::move(question));
}

// Goes from the question about local counts through the download to the scan page. Both a tapped
// row and newTask() end up here.
QCoro::Task<void> TaskListScreenState::startTask(CountTask task) {
    if (task.id == 0 || m_starting.busy())
        co_return;
    // A plain this pointer could dangle after the question, because the page deletes this object.
    // The QPointer turns null instead.
    QPointer<TaskListScreenState> self(this);
    const bool go = co_await mayReplaceLocalCounts(task.id);
    if (!self || !go || !m_host.isShown())
        co_return;
    // Claimed only after the question, so starting() and the page's overlay cover the download
    // alone. If another start got in while the question was open, this one stops here.
    std::optional<ScreenAction> action = m_starting.start();
    if (!action)
        co_return;
    co_await m_scope.stocktake.start(task.id, task.name, task.warehouseId, task.warehouseName);
    // Whether the page is still in front is noted before the action is ended, and the action is
    // ended before the scan page opens, not when the coroutine returns.
    const bool shown = action->shown();
    action->finish();
    if (!shown)
        co_return;
    // The list stays usable underneath; nothing waits for the count to end.
    fireAndForget(m_host.openPage(m_scanScreen));
}

// Returns the whole warehouse object, since newTask() needs both its id and its name. Nothing is
// returned when the clerk cancels or the page has gone.
QCoro::Task<std::optional<Json>> TaskListScreenState::chooseWarehouse() {
    QPointer<TaskListScreenState> self(this);
    ApiResult<Json> answer = co_await m_scope.api.get(u"/warehouses"_s);
    if (!self || !m_host.isShown())
        co_return std::nullopt;
    const std::vector<Json> warehouses =
        answer.isSuccess() ? ErpApiClient::extractList(answer.data()) : std::vector<Json>{};
    ChoiceRequest request;
    request.title = u"选择盘点仓库"_s;
    request.emptyText = u"暂无仓库，请先在后台维护"_s;
    // One item per warehouse in the same order, so the chosen index also points into the vector.
    // Leaving out or sorting items here would pick the wrong warehouse.
    for (const Json& warehouse : warehouses) {
        const Json& code = jsonAt(warehouse, "code");
        request.items.append({u"warehouse"_s, jsonText(jsonAt(warehouse, "name")),
                              code.is_null() ? QString() : jsonText(code), QString()});
    }
    const std::optional<int> chosen = co_await m_host.choose(std::move(request));
    // The index is checked before use: with 3 warehouses only 0 to 2 pass.
    if (!self || !chosen || *chosen < 0 || size_t(*chosen) >= warehouses.size())
        co_return std::nullopt;
    co_return warehouses.at(size_t(*chosen));
}

// Turns the chosen position into the two flags. The switch depends on the order of the items, so a
// mode that is moved or added must change in both places.
QCoro::Task<std::optional<TaskListScreenState::CountMode>> TaskListScreenState::chooseMode() {
    ChoiceRequest request;
    request.title = u"盘点方式"_s;
    request.chevrons = true;
    request.items = {
        {u"visibility"_s, u"明盘"_s, u"显示账面数，实时算出盈亏"_s,
         u"日常盘点、自查用。发现差异能立刻复查。"_s},
        {u"visibility_off"_s, u"盲盘"_s, u"不显示账面数，只录实物"_s,
         u"防\"照着账面填\"。盘完提交后才看到差异。"_s},
        {u"layers"_s, u"按批次盘点"_s, u"每个批次单独录数量，差异精确到效期"_s,
         u"临期/过期品多的仓库必选，否则不同批次盈亏会互相抵消。"_s},
    };
    const std::optional<int> chosen = co_await m_host.choose(std::move(request));
    if (!chosen)
        co_return std::nullopt;
    switch (*chosen) {
    case 0:
        co_return CountMode{false, false};
    case 1:
        co_return CountMode{true, false};
    case 2:
        // Counting by batch is an open count: blind stays false, and no choice sets both flags.
        co_return CountMode{false, true};
    default:
        co_return std::nullopt;
    }
}

void TaskListScreenState::setCreating(bool creating) {
    m_creating = creating;
    Q_EMIT changed();
}

// The runner is held from the first tap to the end, including both sheets and the start of the new
// task.
QCoro::Task<void> TaskListScreenState::newTask() {
    std::optional<ScreenAction> action = m_creation.start();
    if (!action)
        co_return;
    QPointer<TaskListScreenState> self(this);
    const std::optional<Json> warehouse = co_await chooseWarehouse();
    if (!action->shown() || !warehouse)
        co_return;
    // A missing or unusable id ends the flow before the mode question, as no stock could be read
    // for it.
    const qint64 warehouseId = jsonId(jsonAt(*warehouse, "id"));
    if (warehouseId <= 0)
        co_return;
    const std::optional<CountMode> mode = co_await chooseMode();
    if (!action->shown() || !mode)
        co_return;

    // Set only once both sheets are answered, so the button shows progress for the stock read and
    // the post, not while the clerk is choosing.
    setCreating(true);
    ApiResult<std::vector<Json>> stock = co_await m_api.warehouseStock(warehouseId);
    if (!action->shown())
        co_return;
    if (stock.isFailure()) {
        setCreating(false);
        m_host.toast(ToastKind::Error, u"无法读取仓库商品清单："_s + stock.error()->displayText());
        co_return;
    }
    // Stops before anything is posted, so a warehouse without stock does not get a count with no
    // lines.
    if (stock.data().empty()) {
        setCreating(false);
        m_host.toast(ToastKind::Warning, u"该仓库还没有任何库存商品，无法发起盘点"_s);
        co_return;
    }

    Json body =
        buildStockCountBody(mode->byBatch, mode->blind ? u"blind"_s : u"open"_s, stock.data(), warehouseId);
    ApiResult<std::optional<CountTask>> created = co_await m_api.createTask(std::move(body));
    // Checks only that the object still exists, not that the page is in front, so the button is
    // released even if another page covers this one.
    if (!self)
        co_return;
    setCreating(false);
    // An answer can succeed and still carry no task, so the optional inside it is checked before
    // it is read.
    if (!action->succeeded(created) || !created.data())
        co_return;
    CountTask task = *created.data();
    // The new task carries the chosen warehouse's name.
    task.warehouseName = jsonFirstText(*warehouse, {"name"});
    co_await startTask(std::move(task));
    if (!action->shown())
        co_return;
    // Matters when no scan page opened, for example because the clerk kept the local counts of
    // another task: the new task exists by then and has to appear in the list.
    co_await load();
}

QCoro::Task<void> TaskListScreenState::uploadNow() {
    std::optional<ScreenAction> action = m_uploading.start();
    if (!action)
        co_return;
    StocktakeSession& store = m_scope.stocktake;
    // Remembered to tell new refusals from old ones. Going from 2 to 3 shows the store's last
    // message, while staying at 2 shows the general text with the number 2.
    const int refusedBefore = store.failedCount();
    co_await store.flushPending();
    if (!action->shown())
        co_return;
    // Counts the service refused for good wait for nothing: the clerk who
    // asked for the upload hears why they stay.
    if (store.failedCount() > refusedBefore && store.lastMessage())
        m_host.toast(ToastKind::Warning, *store.lastMessage());
    else if (store.failedCount() > 0)
        m_host.toast(ToastKind::Warning, u"有 "_s + QString::number(store.failedCount()) +
                                             u" 条盘点记录被服务器拒绝，无法上传，请联系后台核对"_s);
}

// Unlike uploadNow() it shows no message, as nobody asked for it. It skips the tick when nothing
// is pending or an upload is already running.
void TaskListScreenState::autoUpload() {
    const StocktakeSession& store = m_scope.stocktake;
    if (store.pendingCount() > 0 && !store.flushing())
        fireAndForget(m_scope.stocktake.flushPending());
}

// A notice only: the answer is dropped and no state changes, so it needs no runner and no check
// afterwards.
QCoro::Task<void> TaskListScreenState::showSaleHint() {
    ConfirmRequest notice;
    notice.title = u"扫码销售"_s;
    notice.message = u"盘点机专用于仓库盘点作业，销售开单请使用「收银台」应用，或在本机右上角「更多功能」里查"
                     u"看库存与商品。"
                     u"\n\n本机当前的盘点数据不受影响。"_s;
    notice.confirmLabel = u"知道了"_s;
    notice.cancelLabel = QString();
    co_await m_host.confirm(std::move(notice));
}

// The runner is claimed before the question, so a second tap cannot open a second one.
QCoro::Task<void> TaskListScreenState::signOut() {
    std::optional<ScreenAction> action = m_signingOut.start();
    if (!action)
        co_return;
    ConfirmRequest question;
    question.title = u"退出登录"_s;
    question.message = u"本地未同步的盘点数据会保留，重新登录后可继续上传。"_s;
    question.confirmLabel = u"退出"_s;
    const bool yes = co_await m_host.confirm(std::move(question));
    if (!action->shown() || !yes)
        co_return;
    co_await m_scope.session.signOut();
}
