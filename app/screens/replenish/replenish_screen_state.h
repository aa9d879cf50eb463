#pragma once

#include "api/replenish_api.h"
#include "main/app_scope.h"
#include "screens/common/action_runner.h"
#include "toolkit/screen_host.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

// A replenishment request put together by scanning: each new product comes
// with the service's suggestion from its stock and safety stock in the
// current warehouse, every requested quantity can be changed, and the
// request is sent for review in the back office. Sending needs the network;
// when it fails, the lines stay.
class ReplenishScreenState : public QObject {
    Q_OBJECT
public:
    // One line being entered.
    struct Line {
        qint64 productId = 0;
        QString name;
        QString spec;
        QString unit;
        double stockQty = 0;
        double safetyQty = 0;
        double suggestQty = 0;
        double requestQty = 1;
        double costPrice = 0;
    };

    // `historyPage` makes the page of the requests sent before.
    ReplenishScreenState(const AppScope& scope, ScreenHost& host, PageFactory historyPage,
                         QObject* parent = nullptr);

    const QList<Line>& lines() const { return m_lines; }
    // The result of the last scan; empty when there is none.
    const QString& scanMessage() const { return m_scanMessage; }
    // A submission is under way; scanning and editing lines stay possible.
    bool busy() const { return m_submitting.busy(); }

    // A scanned or typed code: adds its product with the suggested quantity,
    // or 1 to its line.
    QCoro::Task<void> onScan(QString code);
    // The text of a line's quantity field as it is typed: taken when it reads
    // as a number (0 and below too, refused at submission), ignored otherwise.
    // No redraw: the field already shows it.
    void setRequestText(int index, const QString& text);
    // Removes a line at once, without asking.
    void removeLine(int index);
    // Checks, asks, and sends the request.
    QCoro::Task<void> submit();
    QCoro::Task<void> openHistory();

Q_SIGNALS:
    void changed();

private:
    // Adds 1 to the line of `productId`; false when there is none.
    bool countAgain(qint64 productId);

    AppScope m_scope;
    ScreenHost& m_host;
    PageFactory m_historyPage;
    ReplenishApi m_api;
    QList<Line> m_lines;
    QString m_scanMessage;
    ActionRunner m_submitting;
};
