#pragma once

#include "api/receipt.h"
#include "api/receiving_api.h"
#include "screens/common/action_runner.h"
#include "screens/receiving/receipt_drafts.h"
#include "toolkit/screen_host.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class PdaOfflineQueue;
class ScanFeedback;
struct AppScope;

// One receipt (验收单) gone through line by line: the clerk's edits of the
// received quantity, batch and dates stay here as drafts until saved or until
// the receipt is completed; completing books the goods, or keeps the
// completion in the offline queue when the network is down. Only a receipt
// in "draft" or "receiving" can be changed; any other is shown read-only.
class ReceiptDetailScreenState : public QObject {
    Q_OBJECT
public:
    enum class DateField { production, expiry };

    // A line's values as the screen shows them: the draft's where there is
    // one, else the service's.
    struct Figures {
        double received = 0;
        QString batch;
        QString production; // as stored: the picker's yyyy-MM-dd or the service's text
        QString expiry;
        bool expired = false;
    };

    ReceiptDetailScreenState(const AppScope& scope, ScreenHost& host, qint64 receiptId,
                             QObject* parent = nullptr);
    ~ReceiptDetailScreenState() override;

    qint64 receiptId() const { return m_receiptId; }
    const std::optional<Receipt>& receipt() const { return m_receipt; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    // A save, completion or rejection is under way: those actions wait.
    bool busy() const { return m_writes.busy(); }
    // A request of such an action is out (a question may be open while busy).
    bool sending() const { return m_sending; }
    // The completion was kept for later; stays so until the screen closes.
    bool offlineSaved() const { return m_offlineSaved; }
    QString status() const;
    bool editable() const;
    // The lines as last loaded (none before the first load).
    const std::vector<ReceiptLine>& lines() const;
    bool hasDrafts() const { return m_drafts.any(); }
    const ReceiptDrafts& drafts() const { return m_drafts; }
    Figures figuresOf(const ReceiptLine& line) const;

    // Dates are shown as their first ten characters (year, month, day).
    static QString dateOnly(const QString& text);
    // Tests fix the day the expiry rule compares with.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    // Loads the receipt; also the retry of a failed load. Drafts are kept and
    // stay applied over what arrives.
    QCoro::Task<void> load();
    // The questions of a line's fields; each changes the line's draft when
    // answered. Ignored while the receipt cannot be edited, while a save,
    // completion or rejection runs, or while another question is open.
    QCoro::Task<void> editReceived(qint64 lineId);
    QCoro::Task<void> editBatch(qint64 lineId);
    QCoro::Task<void> editDate(qint64 lineId, DateField field);
    // Sends the drafts ("保存"); nothing happens without any.
    QCoro::Task<void> saveDrafts();
    // Saves the drafts quietly, asks, and books the receipt ("完成入库").
    QCoro::Task<void> complete();
    // Asks for a reason and rejects the whole receipt ("整单拒收"); never kept offline.
    QCoro::Task<void> reject();
    // A scanned or typed code: shows the line of that product and, while the
    // receipt can be edited, asks its received quantity.
    QCoro::Task<void> onCode(QString code);
    // The back action: closes the screen, asking first when drafts would be lost.
    QCoro::Task<void> leave();

Q_SIGNALS:
    void changed();
    // The page brings this line into view and marks it briefly.
    void lineLocated(qint64 lineId);

private:
    const ReceiptLine* lineById(qint64 lineId) const;
    // Whether a field question may open now; the answer holds the question slot.
    std::optional<ScreenAction> startEdit();
    // Saves the drafts within a running write; false when they were not saved.
    QCoro::Task<bool> sendDrafts(ScreenAction& action, bool silent);
    void setSending(bool sending);
    QDate today() const;

    ScreenHost& m_host;
    ScanFeedback& m_feedback;
    PdaOfflineQueue& m_queue;
    ReceivingApi m_api;
    qint64 m_receiptId;
    std::optional<Receipt> m_receipt;
    std::optional<QString> m_error;
    ReceiptDrafts m_drafts;
    ActionRunner m_writes;
    ActionRunner m_questions;
    ActionRunner m_leaving;
    std::function<QDate()> m_today;
    // Only the newest load counts.
    int m_loadSerial = 0;
    bool m_loading = true;
    bool m_sending = false;
    bool m_offlineSaved = false;
};
