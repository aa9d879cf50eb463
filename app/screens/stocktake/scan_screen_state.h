#pragma once

#include "screens/common/action_runner.h"
#include "toolkit/screen_host.h"
#include "util/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>

#include <optional>

class ScanFeedback;
class StocktakeSession;

// The exact count of one product, asked in the quantity sheet.
struct CountRequest {
    QString name;
    QString unit;
    double initial = 0;
    std::optional<double> systemQty; // nothing: no book quantity (blind count, added from the catalogue)
};

// What the scan screen needs from its page beyond ScreenHost.
class CountSheetHost {
public:
    virtual ~CountSheetHost() = default;
    // The confirmed count, or nothing when the sheet was cancelled.
    virtual QCoro::Task<std::optional<double>> askCount(CountRequest request) = 0;
};

// Counting one task: each scan adds one to the product's count in the local
// store, so counting goes on without network; a recent-scan list lets the
// clerk set a product's count exactly; codes not in the task can be added
// from the catalogue; submit uploads the whole count.
class ScanScreenState : public QObject {
    Q_OBJECT
public:
    struct RecentScan {
        qint64 id = 0;
        QString name;
        QString unit;
        std::optional<double> systemQty; // nothing when the book quantity is unknown
        double scannedQty = 0;
    };
    static constexpr int kRecentLimit = 30;

    ScanScreenState(StocktakeSession& store, ScreenHost& host, CountSheetHost& sheets, ScanFeedback& feedback,
                    PageFactory cameraPage, QObject* parent = nullptr);

    StocktakeSession& store() const { return m_store; }
    // Newest first, at most kRecentLimit rows.
    const QList<RecentScan>& recent() const { return m_recent; }
    bool busy() const { return m_busy; }
    // A scan or a quantity edit is still being stored, or a question that
    // may lead to one is still open.
    bool settling() const { return m_handling || m_asking || m_changesInFlight > 0; }
    // The count is being handed in: scans and edits wait for it.
    bool submitting() const { return m_submitting; }

    // A code from the input or the camera. One code is handled at a time; a
    // code that arrives meanwhile, or while a question of this screen is
    // open, waits its turn, so no trigger pull is lost.
    QCoro::Task<void> onCode(QString code);
    // Opens the camera page and handles the code it returns. Ignored while a
    // scan is handled or the camera page is open.
    QCoro::Task<void> openCamera();
    // Sets the count of a recent row's product exactly. One quantity sheet
    // at a time: a tap while it is open is ignored.
    QCoro::Task<void> editQuantity(int row);
    // Asks, then hands the count in. Scans and edits still being stored land
    // first, so the question states what will be uploaded.
    QCoro::Task<void> submit();

    // Quantities as the screen prints them: whole numbers without decimals,
    // others with two, thousands separated.
    static QString formatQty(double value);

Q_SIGNALS:
    void changed();
    // The recent list changed (changed() follows).
    void recentChanged();
    // A scan has been handled: the input is emptied and takes the focus.
    void inputReset();
    // The camera read this code; the input shows it while it is handled.
    void cameraCode(const QString& code);

private:
    // Handles the waiting codes one after another, unless that already runs
    // or a question is open (it runs again when the question closes).
    QCoro::Task<void> drain();
    QCoro::Task<void> handleCode(QString code);
    // Refuses codes that can no longer be counted (the count is being handed in).
    void refuseWaiting();
    // Stores a count change; keeps track of it so submit() waits for it.
    QCoro::Task<bool> record(qint64 id, double qty, bool accumulate);
    // Runs a submit that was asked for while changes were still being stored.
    void settled();
    QCoro::Task<bool> askAddUnknown(QString code);
    // Counts one more of a product and puts it at the top of the list.
    QCoro::Task<bool> countOne(const Json& product, double scannedBefore);
    void pushRecent(RecentScan row);
    void playFeedback(bool success);
    void setBusy(bool busy);

    StocktakeSession& m_store;
    ScreenHost& m_host;
    CountSheetHost& m_sheets;
    ScanFeedback& m_feedback;
    PageFactory m_cameraPage;
    QList<RecentScan> m_recent;
    QQueue<QString> m_waiting;
    // From the submit question to the end of the hand-in.
    ActionRunner m_submitRunner;
    ActionRunner m_sheetRunner;
    ActionRunner m_cameraRunner;
    bool m_busy = false;
    bool m_submitting = false;
    bool m_handling = false;
    bool m_asking = false;
    bool m_submitWhenSettled = false;
    int m_changesInFlight = 0;
};
