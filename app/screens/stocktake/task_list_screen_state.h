#pragma once

#include "api/count_task.h"
#include "api/stock_count_api.h"
#include "main/app_scope.h"
#include "screens/common/action_runner.h"
#include "toolkit/paged_list_model.h"
#include "toolkit/screen_host.h"
#include "util/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

// What a task's second line says: its warehouse and its date, as far as known.
QString countTaskMeta(const CountTask& task);

// The entry of stocktaking: the pending count tasks, creating a full count of
// a warehouse, starting a task into the local store, and keeping stored counts
// flowing to the service.
class TaskListScreenState : public QObject {
    Q_OBJECT
public:
    // The mode sheet's answer.
    struct CountMode {
        bool blind = false;
        bool byBatch = false;
    };
    using Tasks = PagedListModel<CountTask>;
    static constexpr std::chrono::milliseconds kUploadPeriod{30000};

    // `scanScreen` makes the page a started task is counted on.
    TaskListScreenState(const AppScope& scope, ScreenHost& host, PageFactory scanScreen,
                        QObject* parent = nullptr);

    // The pending count tasks, page by page; a row's text is its name and meta line.
    Tasks& tasks() { return m_tasks; }
    const Tasks& tasks() const { return m_tasks; }
    // The pending tasks are loading.
    bool loading() const { return m_tasks.loading(); }
    // A new task's stock is being read and the task posted.
    bool creating() const { return m_creating; }
    // A task's product list is being downloaded.
    bool starting() const { return m_starting.busy(); }
    const QTimer& uploadTimer() const { return m_uploadTimer; }

    // Loads the pending tasks again; only the newest answer counts.
    QCoro::Task<void> load();
    QCoro::Task<void> startTask(CountTask task);
    QCoro::Task<void> newTask();
    // "立即上传".
    QCoro::Task<void> uploadNow();
    // One tick of the upload timer.
    void autoUpload();
    QCoro::Task<void> showSaleHint();
    QCoro::Task<void> signOut();

Q_SIGNALS:
    void changed();

private:
    void setCreating(bool creating);
    QCoro::Task<std::optional<CountMode>> chooseMode();
    // Counts of another task not yet handed in are replaced by a new task's
    // list: the clerk says whether to go on.
    QCoro::Task<bool> mayReplaceLocalCounts(qint64 taskId);

    AppScope m_scope;
    ScreenHost& m_host;
    PageFactory m_scanScreen;
    StockCountApi m_api;
    Tasks m_tasks;
    // From the first tap on "新建盘点" to the end: a double tap must not open
    // a second warehouse sheet and create a second task.
    ActionRunner m_creation;
    ActionRunner m_starting;
    ActionRunner m_uploading;
    ActionRunner m_signingOut;
    bool m_creating = false;
    QTimer m_uploadTimer;
};
