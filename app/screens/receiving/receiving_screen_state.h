#pragma once

#include "api/receipt.h"
#include "api/receiving_api.h"
#include "main/app_scope.h"
#include "screens/common/action_runner.h"
#include "toolkit/paged_list_model.h"
#include "toolkit/screen_host.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// How a kind of arrival is named and drawn on its card.
struct SourceTypeLook {
    QString label;
    QString icon; // a Material Icons name
};

// "purchase", "transfer" and "cloud" by name; any other kind is "其他".
SourceTypeLook sourceTypeLook(const QString& sourceType);
// The line under an arrival's number: its kind, and its amount when it has one.
QString pendingSourceLine(const PendingSource& source);
// "3 项".
QString receiptItemsText(const ReceiptSummary& receipt);

// Makes the page of one receipt.
using ReceiptPageFactory = std::function<PageFactory(qint64 receiptId)>;

// Goods receiving: the arrivals waiting for a receipt and the receipts made so
// far, each its own list. A receipt is made from an arrival, or by hand
// without one, and opens at once; both lists load again whenever a receipt
// page closes.
class ReceivingScreenState : public QObject {
    Q_OBJECT
public:
    enum class Tab { pending, receipts };
    using Sources = PagedListModel<PendingSource>;
    using Receipts = PagedListModel<ReceiptSummary>;

    // `detailScreen` makes the page a created or tapped receipt opens on.
    ReceivingScreenState(const AppScope& scope, ScreenHost& host, ReceiptPageFactory detailScreen,
                         QObject* parent = nullptr);

    Tab tab() const { return m_tab; }
    // Only shows the other list: both are loaded together.
    void setTab(Tab tab);

    // The arrivals, all in one answer.
    Sources& sources() { return m_sources; }
    const Sources& sources() const { return m_sources; }
    // The receipts, page by page, newest first.
    Receipts& receipts() { return m_receipts; }
    const Receipts& receipts() const { return m_receipts; }
    // A receipt is being made (from the first tap until its answer).
    bool creating() const { return m_creation.busy(); }

    // Loads both lists again, in the current warehouse or, without one, in
    // every warehouse of the store; only the newest answers count.
    QCoro::Task<void> load();
    // Opens a receipt and loads both lists again once it closes; a receipt
    // without an id opens nothing.
    QCoro::Task<void> openReceipt(qint64 receiptId);
    // A receipt for the arrival, in its own warehouse, else the current one.
    QCoro::Task<void> createFromSource(PendingSource source);
    // A receipt without an arrival, in the current warehouse.
    QCoro::Task<void> createBlank();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> create(ScreenAction action, QString sourceType, qint64 warehouseId,
                             std::optional<qint64> sourceId);
    // The current warehouse; without one the clerk is asked to choose it.
    QCoro::Task<std::optional<qint64>> requireWarehouseId();

    AppScope m_scope;
    ScreenHost& m_host;
    ReceiptPageFactory m_detailScreen;
    ReceivingApi m_api;
    Tab m_tab = Tab::pending;
    // The warehouse of the last load: a next page of receipts must come from
    // the same one as the first.
    std::optional<qint64> m_listedWarehouse;
    Sources m_sources;
    Receipts m_receipts;
    ActionRunner m_creation;
};
