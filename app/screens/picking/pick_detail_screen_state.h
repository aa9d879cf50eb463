#pragma once

#include "api/pick_order.h"
#include "api/picking_api.h"
#include "screens/common/action_runner.h"
#include "state/pda_offline_queue.h"
#include "toolkit/screen_host.h"

#include <QCoroTask>
#include <QObject>
#include <QQueue>
#include <QString>

#include <optional>
#include <vector>

class ScanFeedback;
struct AppScope;

// One pick order checked against the goods: each scanned product or carton
// code is matched to its line by the service and fills that line on the
// screen; quantities may be corrected by hand, saved, and the order completed,
// which issues the goods from stock, or is kept in the offline queue with
// every line's quantity when the network is down. Only an order in "pending"
// or "picking" can be changed; any other is shown read-only.
//
// The picked quantities live here until saved or completed; a reload replaces
// them with the service's.
class PickDetailScreenState : public QObject {
    Q_OBJECT
public:
    PickDetailScreenState(const AppScope& scope, ScreenHost& host, qint64 pickId, QObject* parent = nullptr);
    ~PickDetailScreenState() override;

    qint64 pickId() const { return m_pickId; }
    const std::optional<PickOrder>& pick() const { return m_pick; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    // A save or completion is under way: scans and writes wait.
    bool busy() const { return m_writes.busy(); }
    // The completion was kept for later; stays so until the screen closes.
    bool offlineSaved() const { return m_offlineSaved; }
    QString status() const;
    bool editable() const;
    // The lines as last loaded (none before the first load).
    const std::vector<PickLine>& lines() const;
    // The quantity picked on a line as the screen has it (0 for an unknown line).
    double pickedOf(qint64 lineId) const;
    // Every line's quantity, in the order of the lines.
    const QList<PdaPickedLine>& picked() const { return m_picked; }
    // The result line of the last scan, and whether it matched.
    const std::optional<QString>& scanMessage() const { return m_scanMsg; }
    bool scanOk() const { return m_scanOk; }
    // Codes waiting for their turn, besides the one being asked about.
    int queuedScans() const { return int(m_scanQueue.size()); }
    bool scanning() const { return m_scanning; }

    // Loads the order; also the retry of a failed load.
    QCoro::Task<void> load();
    // A scanned or typed code. Codes are asked about one at a time in the
    // order they came, so a burst from a scanner is neither lost nor mixed up;
    // ignored while a save or completion runs.
    QCoro::Task<void> onScan(QString code);
    // "改数量": asks the line's picked quantity.
    QCoro::Task<void> editPicked(qint64 lineId);
    // "保存".
    QCoro::Task<void> save();
    // "完成拣货": asks, saves, and completes.
    QCoro::Task<void> complete();

Q_SIGNALS:
    void changed();

private:
    const PickLine* lineById(qint64 lineId) const;
    void setPicked(qint64 lineId, double quantity);
    QCoro::Task<void> scanOne(QString code);
    // Saves the quantities within a running write; gives up quietly without any.
    QCoro::Task<void> sendPicked(ScreenAction& action);

    ScreenHost& m_host;
    ScanFeedback& m_feedback;
    PdaOfflineQueue& m_queue;
    PickingApi m_api;
    qint64 m_pickId;
    std::optional<PickOrder> m_pick;
    std::optional<QString> m_error;
    QList<PdaPickedLine> m_picked;
    std::optional<QString> m_scanMsg;
    QQueue<QString> m_scanQueue;
    ActionRunner m_writes;
    ActionRunner m_questions;
    // Only the newest load counts.
    int m_loadSerial = 0;
    bool m_loading = true;
    bool m_offlineSaved = false;
    bool m_scanOk = true;
    bool m_scanning = false;
};
