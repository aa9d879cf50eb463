#pragma once

#include "main/app_scope.h"
#include "toolkit/screen_host.h"
#include "util/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

// A pending count task as the list shows it, read with the service's fallbacks.
struct CountTaskSummary {
    qint64 id = 0;
    QString name;
    std::optional<qint64> warehouseId;
    std::optional<QString> warehouseName;
    // The date part of created_at; empty when unknown.
    QString createdDate;

    static CountTaskSummary from(const Json& task);
};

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
    static constexpr std::chrono::milliseconds kUploadPeriod{30000};

    // `scanScreen` makes the page a started task is counted on.
    TaskListScreenState(const AppScope& scope, ScreenHost& host, PageFactory scanScreen,
                        QObject* parent = nullptr);

    const std::vector<Json>& tasks() const { return m_tasks; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool creating() const { return m_creating; }
    // A task's product list is being downloaded.
    bool starting() const { return m_starting; }
    const QTimer& uploadTimer() const { return m_uploadTimer; }

    QCoro::Task<void> load();
    QCoro::Task<void> startTask(Json task);
    QCoro::Task<void> newTask();
    // "立即上传".
    QCoro::Task<void> uploadNow();
    // One tick of the upload timer.
    void autoUpload();
    QCoro::Task<void> showSaleHint();
    QCoro::Task<void> signOut();

Q_SIGNALS:
    void changed();
    // loading, loadError or tasks changed (changed() follows).
    void listChanged();

private:
    QCoro::Task<void> createTask();
    QCoro::Task<std::optional<Json>> chooseWarehouse();
    QCoro::Task<std::optional<CountMode>> chooseMode();
    // Counts of another task not yet handed in are replaced by a new task's
    // list: the clerk says whether to go on.
    QCoro::Task<bool> mayReplaceLocalCounts(qint64 taskId);

    AppScope m_scope;
    ScreenHost& m_host;
    PageFactory m_scanScreen;
    std::vector<Json> m_tasks;
    bool m_loading = true;
    std::optional<QString> m_loadError;
    bool m_creating = false;
    bool m_newTaskRunning = false;
    quint64 m_loadGeneration = 0;
    bool m_starting = false;
    QTimer m_uploadTimer;
};
