#pragma once

#include "api/stock_api.h"
#include "main/app_scope.h"
#include "toolkit/screen_host.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

// One product's stock: per warehouse (book, locked, available) and per batch,
// earliest expiry first. Asked for once, when the screen opens; a failure
// shows as no stock and no batches.
class StockDetailScreenState : public QObject {
    Q_OBJECT
public:
    StockDetailScreenState(const AppScope& scope, ScreenHost& host, qint64 productId, QString productName,
                           QObject* parent = nullptr);

    qint64 productId() const { return m_productId; }
    const QString& productName() const { return m_productName; }
    bool loading() const { return m_loading; }
    const StockDetail& detail() const { return m_detail; }

    QCoro::Task<void> load();

Q_SIGNALS:
    void changed();

private:
    ScreenHost& m_host;
    StockApi m_api;
    qint64 m_productId;
    QString m_productName;
    bool m_loading = true;
    StockDetail m_detail;
};
