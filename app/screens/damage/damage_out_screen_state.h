#pragma once

#include "api/adjustment.h"
#include "main/app_scope.h"
#include "scan/barcode_api.h"
#include "screens/common/action_runner.h"
#include "toolkit/screen_host.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// Goods booked out of stock as damaged or for another use, or booked in
// outside purchasing: the clerk picks the type, scans the goods, corrects the
// quantities, gives a reason when goods go out, and submits. Submitting
// creates the document and confirms it at once (confirming is what moves the
// stock); either step is kept in the offline queue when the network is down.
// What was entered is lost when the screen closes.
class DamageOutScreenState : public QObject {
    Q_OBJECT
public:
    // One line being entered.
    struct Line {
        qint64 productId = 0;
        QString name;
        QString spec;
        QString unit;
        double qty = 1;
        double costPrice = 0;
    };

    // `historyPage` makes the page of the recent adjustments.
    DamageOutScreenState(const AppScope& scope, ScreenHost& host, PageFactory historyPage,
                         QObject* parent = nullptr);

    const AdjustmentType& type() const { return m_type; }
    bool isOutbound() const { return m_type.outbound; }
    // Lines, quantities and the reason stay; an inbound type hides the reason
    // field but its text is still sent.
    void setType(const QString& code);

    const QList<Line>& lines() const { return m_lines; }
    double totalQty() const;
    const QString& reason() const { return m_reason; }
    // Typed text; no redraw, the field already shows it.
    void setReason(const QString& reason) { m_reason = reason; }
    // The result of the last scan; empty when there is none.
    const QString& scanMessage() const { return m_scanMessage; }
    // A submission is under way; scanning and editing lines stay possible.
    bool busy() const { return m_submitting.busy(); }

    // A scanned or typed code: adds its product as a line, or 1 to its line.
    QCoro::Task<void> onScan(QString code);
    // Asks the quantity of a line; only a number above 0 is taken.
    QCoro::Task<void> editLine(int index);
    // Removes a line at once, without asking.
    void removeLine(int index);
    // Checks, asks, creates the document and confirms it.
    QCoro::Task<void> submit();
    QCoro::Task<void> openHistory();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> confirmCreated(ScreenAction& action, qint64 adjustId, QString typeLabel);
    // After a submission that went through or was kept: ready for the next
    // document, with the type kept.
    void clearEntry();

    AppScope m_scope;
    ScreenHost& m_host;
    PageFactory m_historyPage;
    AdjustmentType m_type;
    QList<Line> m_lines;
    QString m_reason;
    QString m_scanMessage;
    ActionRunner m_submitting;
    ActionRunner m_questions;
};
