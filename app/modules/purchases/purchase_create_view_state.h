#pragma once

#include "components/feedback_utils.h"
#include "main/app_scope.h"
#include "screens/common/action_runner.h"
#include "toolkit/screen_host.h"
#include "util/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

// The entry form of a new purchase order: supplier, receiving warehouse,
// product lines with quantity and unit price, and the total. Saving closes the
// form with the result true; closing it any other way drops what was entered.
class PurchaseCreateViewState : public QObject {
    Q_OBJECT
public:
    // One order line.
    struct Line {
        qint64 productId = 0;
        QString name;
        QString unit;
        double qty = 1;
        double price = 0;

        // Rounded to cents the way it is shown, so that the lines add up to
        // the total the clerk reads.
        double subtotal() const;
    };

    PurchaseCreateViewState(const AppScope& scope, ScreenHost& host, QObject* parent = nullptr);
    ~PurchaseCreateViewState() override;

    const std::vector<Json>& warehouses() const { return m_warehouses; }
    const std::vector<Json>& suppliers() const { return m_suppliers; }
    const std::vector<Json>& results() const { return m_results; }
    const QList<Line>& items() const { return m_items; }
    std::optional<qint64> warehouseId() const { return m_warehouseId; }
    std::optional<qint64> supplierId() const { return m_supplierId; }
    // The chosen option's "name", empty when none is chosen.
    QString warehouseName() const;
    QString supplierName() const;
    bool loadingOptions() const { return m_loadingOptions; }
    bool searching() const { return m_searching; }
    bool saving() const { return m_saving.busy(); }
    const std::optional<QString>& error() const { return m_error; }
    const QString& searchText() const { return m_searchText; }
    double total() const;

    // Both option lists together; the first of each is chosen when none is yet.
    QCoro::Task<void> loadOptions();
    void setWarehouseId(qint64 id);
    void setSupplierId(qint64 id);
    // A choice sheet of the options; the chosen one is taken.
    QCoro::Task<void> chooseWarehouse();
    QCoro::Task<void> chooseSupplier();

    // Typing: searches once the typing pauses. No redraw, the box already shows it.
    void setSearchText(const QString& text);
    // Enter in the box, typed or sent by the scanner: searches at once.
    QCoro::Task<void> submitSearch();
    // Searches `text`; a single hit whose barcode is the text was scanned and
    // is added at once.
    QCoro::Task<void> doSearch(QString text);
    // A product as the service sends it: a new line, or one more of its line.
    void add(const Json& product);
    // A tap on a hit: added, and the search is done.
    void pickResult(int index);

    // The text of a line's field once submitted; text that is no number
    // changes nothing.
    void submitQuantity(int index, const QString& text);
    void submitPrice(int index, const QString& text);
    void removeLine(int index);

    QCoro::Task<void> save();
    // What save() sends.
    Json saveBody() const;

    // Each try of a save waits this long for the answer.
    void setSaveTimeout(std::chrono::milliseconds timeout) { m_saveTimeout = timeout; }

Q_SIGNALS:
    void changed();

private:
    // The key of the order in `body`: the same as the last try's while the
    // order is the same, so that a try after a lost answer is known as a repeat.
    QString idempotencyKeyFor(const Json& body);
    void clearSearch();

    AppScope m_scope;
    ScreenHost& m_host;
    std::vector<Json> m_warehouses;
    std::vector<Json> m_suppliers;
    std::vector<Json> m_results;
    QList<Line> m_items;
    std::optional<qint64> m_warehouseId;
    std::optional<qint64> m_supplierId;
    bool m_loadingOptions = true;
    bool m_searching = false;
    std::optional<QString> m_error;
    QString m_searchText;
    // Sent as "notes"; the form has no field for it yet.
    QString m_notes;
    // Only the newest search's answer counts.
    int m_searchGeneration = 0;
    ErpDebouncer m_debouncer;
    ActionRunner m_saving;
    ActionRunner m_choosing;
    QString m_idempotencyKey;
    Json m_keyedBody;
    std::chrono::milliseconds m_saveTimeout{30000};
};
