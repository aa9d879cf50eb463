#include "screens/stocktake/task_list_screen_state.h"

#include "api/api_client.h"
#include "state/paged_list.h"
#include "state/session.h"
#include "state/stock_count_request.h"
#include "state/stocktake_session.h"
#include "util/fire_and_forget.h"
#include "util/json_num.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

CountTaskSummary CountTaskSummary::from(const Json& task) {
    CountTaskSummary summary;
    summary.id = jsonIntTruncOrNull(jsonAt(task, "id")).value_or(0);
    summary.name = u"盘点任务"_s;
    for (const char* key : {"name", "check_no", "code"}) {
        const Json& value = jsonAt(task, key);
        if (!value.is_null()) {
            summary.name = jsonText(value);
            break;
        }
    }
    summary.warehouseId = jsonIntTruncOrNull(jsonAt(task, "warehouse_id"));
    const Json& warehouse = jsonAt(task, "warehouse");
    if (jsonMap(warehouse)) {
        if (const Json& name = jsonAt(warehouse, "name"); !name.is_null())
            summary.warehouseName = jsonText(name);
    } else if (const Json& name = jsonAt(task, "warehouse_name"); !name.is_null()) {
        summary.warehouseName = jsonText(name);
    }
    if (const Json& created = jsonAt(task, "created_at"); !created.is_null())
        summary.createdDate = jsonText(created).section(u'T', 0, 0);
    return summary;
}

TaskListScreenState::TaskListScreenState(const AppScope& scope, ScreenHost& host, PageFactory scanScreen,
                                         QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_host(host)
    , m_scanScreen(std::move(scanScreen)) {
    connect(&m_scope.session, &ErpSession::changed, this, &TaskListScreenState::changed);
    connect(&m_scope.stocktake, &StocktakeSession::changed, this, &TaskListScreenState::changed);
    m_uploadTimer.setInterval(kUploadPeriod);
    connect(&m_uploadTimer, &QTimer::timeout, this, &TaskListScreenState::autoUpload);
    m_uploadTimer.start();
}

QCoro::Task<void> TaskListScreenState::load() {
    QPointer<TaskListScreenState> self(this);
    // Refresh, pull, return and creation can overlap: only the newest answer counts.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    m_loadError.reset();
    Q_EMIT listChanged();
    Q_EMIT changed();
    const QList<QPair<QString, QString>> query{{u"status"_s, u"pending"_s}, {u"per_page"_s, u"50"_s}};
    ApiResult<Json> answer = co_await m_scope.api.get(u"/stock-counts"_s, query);
    if (!self || !m_host.isShown() || generation != m_loadGeneration)
        co_return;
    m_loading = false;
    if (answer.isSuccess())
        m_tasks = ErpApiClient::extractList(answer.data());
    else
        m_loadError = answer.error()->userMessage();
    Q_EMIT listChanged();
    Q_EMIT changed();
}

QCoro::Task<bool> TaskListScreenState::mayReplaceLocalCounts(qint64 taskId) {
    const StocktakeSession& store = m_scope.stocktake;
    if (store.scannedCount() == 0 || store.taskId() == taskId)
        co_return true;
    ConfirmRequest question;
    question.title = u"开始新的盘点任务"_s;
    question.message =
        u"本机还有 %1 个商品的盘点数尚未提交%2。\n\n开始其他任务会清除这些盘点数；如果是同一个任务，已盘数量会保留。"_s
            .arg(QString::number(store.scannedCount()),
                 store.taskName() ? u"（"_s + *store.taskName() + u"）"_s : QString());
    question.confirmLabel = u"继续开始"_s;
    question.danger = true;
    co_return co_await m_host.confirm(std::move(question));
}

QCoro::Task<void> TaskListScreenState::startTask(Json task) {
    const CountTaskSummary summary = CountTaskSummary::from(task);
    if (summary.id == 0 || m_starting)
        co_return;
    QPointer<TaskListScreenState> self(this);
    const bool go = co_await mayReplaceLocalCounts(summary.id);
    if (!self || !go || !m_host.isShown())
        co_return;
    m_starting = true;
    Q_EMIT changed();
    co_await m_scope.stocktake.start(summary.id, summary.name, summary.warehouseId, summary.warehouseName);
    if (!self)
        co_return;
    m_starting = false;
    Q_EMIT changed();
    if (!m_host.isShown())
        co_return;
    // The list stays usable underneath; nothing waits for the count to end.
    fireAndForget(m_host.openPage(m_scanScreen));
}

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
    for (const Json& warehouse : warehouses) {
        const Json& code = jsonAt(warehouse, "code");
        request.items.append({u"warehouse"_s, jsonText(jsonAt(warehouse, "name")),
                              code.is_null() ? QString() : jsonText(code), QString()});
    }
    const std::optional<int> chosen = co_await m_host.choose(std::move(request));
    if (!self || !chosen || *chosen < 0 || size_t(*chosen) >= warehouses.size())
        co_return std::nullopt;
    co_return warehouses.at(size_t(*chosen));
}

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
        co_return CountMode{false, true};
    default:
        co_return std::nullopt;
    }
}

QCoro::Task<void> TaskListScreenState::newTask() {
    // One creation at a time, from the first tap to the end: a double tap
    // must not open a second warehouse sheet and create a second task.
    if (m_newTaskRunning)
        co_return;
    m_newTaskRunning = true;
    QPointer<TaskListScreenState> self(this);
    co_await createTask();
    if (self)
        m_newTaskRunning = false;
}

QCoro::Task<void> TaskListScreenState::createTask() {
    QPointer<TaskListScreenState> self(this);
    const std::optional<Json> warehouse = co_await chooseWarehouse();
    if (!self || !warehouse || !m_host.isShown())
        co_return;
    const qint64 warehouseId = jsonIntTruncOrNull(jsonAt(*warehouse, "id")).value_or(0);
    if (warehouseId <= 0)
        co_return;
    const std::optional<CountMode> mode = co_await chooseMode();
    if (!self || !mode || !m_host.isShown())
        co_return;

    m_creating = true;
    Q_EMIT changed();
    const QList<QPair<QString, QString>> query{{u"warehouse_id"_s, QString::number(warehouseId)},
                                               {u"per_page"_s, u"2000"_s}};
    // Every page: a count built from the first page only would leave the
    // rest of the warehouse uncounted without anyone noticing.
    ApiResult<std::vector<Json>> stock =
        co_await getEveryPage(m_scope.api, u"/stock"_s, query, 60s, &ErpApiClient::extractList);
    if (!self || !m_host.isShown())
        co_return;
    if (!stock.isSuccess()) {
        m_creating = false;
        Q_EMIT changed();
        m_host.toast(ToastKind::Error, u"无法读取仓库商品清单："_s + stock.error()->userMessage());
        co_return;
    }
    const std::vector<Json>& rows = stock.data();
    if (rows.empty()) {
        m_creating = false;
        Q_EMIT changed();
        m_host.toast(ToastKind::Warning, u"该仓库还没有任何库存商品，无法发起盘点"_s);
        co_return;
    }

    Json body = buildStockCountBody(mode->byBatch, mode->blind ? u"blind"_s : u"open"_s, rows, warehouseId);
    ApiPostOptions options;
    options.timeout = 90s;
    ApiResult<Json> created = co_await m_scope.api.post(u"/stock-counts"_s, std::move(body), options);
    if (!self)
        co_return;
    m_creating = false;
    Q_EMIT changed();
    if (!m_host.isShown())
        co_return;
    if (!created.isSuccess()) {
        const ApiException& error = *created.error();
        QString message = error.userMessage();
        if (error.fieldErrors && !error.fieldErrors->isEmpty() &&
            !error.fieldErrors->first().second.isEmpty())
            message = error.fieldErrors->first().second.first();
        m_host.toast(ToastKind::Error, message);
        co_return;
    }
    const Json& answer = created.data();
    const Json& data = answer.contains("data") ? answer.at("data") : answer;
    if (!data.is_object())
        co_return;
    Json task = data;
    task["warehouse"] = *warehouse;
    co_await startTask(std::move(task));
    if (!self || !m_host.isShown())
        co_return;
    co_await load();
}

QCoro::Task<void> TaskListScreenState::uploadNow() {
    QPointer<TaskListScreenState> self(this);
    StocktakeSession& store = m_scope.stocktake;
    const int refusedBefore = store.failedCount();
    co_await store.flushPending();
    if (!self || !m_host.isShown())
        co_return;
    // Counts the service refused for good wait for nothing: the clerk who
    // asked for the upload hears why they stay.
    if (store.failedCount() > refusedBefore && store.lastMessage())
        m_host.toast(ToastKind::Warning, *store.lastMessage());
    else if (store.failedCount() > 0)
        m_host.toast(ToastKind::Warning, u"有 "_s + QString::number(store.failedCount()) +
                                             u" 条盘点记录被服务器拒绝，无法上传，请联系后台核对"_s);
}

void TaskListScreenState::autoUpload() {
    const StocktakeSession& store = m_scope.stocktake;
    if (store.pendingCount() > 0 && !store.flushing())
        fireAndForget(m_scope.stocktake.flushPending());
}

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

QCoro::Task<void> TaskListScreenState::signOut() {
    QPointer<TaskListScreenState> self(this);
    ConfirmRequest question;
    question.title = u"退出登录"_s;
    question.message = u"本地未同步的盘点数据会保留，重新登录后可继续上传。"_s;
    question.confirmLabel = u"退出"_s;
    const bool yes = co_await m_host.confirm(std::move(question));
    if (!self || !yes || !m_host.isShown())
        co_return;
    co_await m_scope.session.signOut();
}
