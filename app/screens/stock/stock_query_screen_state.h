#pragma once

#include "api/stock_api.h"
#include "main/app_scope.h"
#include "toolkit/paged_list_model.h"
#include "toolkit/screen_host.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Makes the page of one product's stock; `productName` may be empty.
using StockDetailFactory = std::function<PageFactory(qint64 productId, const QString& productName)>;

// "库存 12.50 箱": the stock of a hit with its unit.
QString stockText(const StockHit& hit);
// "安全 5"; empty when the product has no safety stock.
QString safetyText(const StockHit& hit);

// Stock query: products found by a scanned code or a typed keyword, with
// their stock in the current warehouse (every warehouse of the store without
// one), optionally only those below their safety stock. Typing alone does not
// search: a scan, the keyboard's search key, the search button, the check box
// and "重试" do.
class StockQueryScreenState : public QObject {
    Q_OBJECT
public:
    using Hits = PagedListModel<StockHit>;

    StockQueryScreenState(const AppScope& scope, ScreenHost& host, StockDetailFactory detailScreen,
                          QObject* parent = nullptr);

    // The keyword box.
    const QString& keyword() const { return m_keyword; }
    void setKeyword(const QString& text) { m_keyword = text; }
    bool belowSafety() const { return m_belowSafety; }
    // A search has been started at least once.
    bool searched() const { return m_searched; }
    bool loading() const { return m_searched && m_hits.loading(); }
    // Why the last search failed, until the next one starts.
    const std::optional<QString>& error() const { return m_hits.error(); }
    Hits& hits() { return m_hits; }
    const Hits& hits() const { return m_hits; }

    // Searches for `code` (a scan), which also goes into the keyword box, or,
    // without one, for the trimmed text of the box. Only the newest answer counts.
    QCoro::Task<void> search(std::optional<QString> code = std::nullopt);
    // Ticking or unticking the check box searches again.
    QCoro::Task<void> setBelowSafety(bool belowSafety);
    // Opens the stock of the hit in `row`; a hit without an id opens nothing.
    QCoro::Task<void> openHit(int row);

Q_SIGNALS:
    void changed();

private:
    AppScope m_scope;
    ScreenHost& m_host;
    StockDetailFactory m_detailScreen;
    StockApi m_api;
    QString m_keyword;
    bool m_belowSafety = false;
    bool m_searched = false;
    // What the search in flight was asked for.
    QString m_searchedKeyword;
    bool m_searchedBelowSafety = false;
    std::optional<qint64> m_searchedWarehouse;
    Hits m_hits;
};
