#pragma once

#include "api/location.h"
#include "api/location_api.h"
#include "main/app_scope.h"
#include "screens/common/action_runner.h"
#include "toolkit/paged_list_model.h"
#include "toolkit/screen_host.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// Storage locations of the current warehouse: the list, a shelf barcode looked
// up by scanning it (an unbound one opens a new location with it), the editor
// for a new or an existing location, and a location label on the printer.
// The warehouse is read each time it is needed, never kept.
class LocationScreenState : public QObject {
    Q_OBJECT
public:
    using Locations = PagedListModel<Location>;

    // `printerPage` makes the printer settings page.
    LocationScreenState(const AppScope& scope, ScreenHost& host, PageFactory printerPage,
                        QObject* parent = nullptr);

    Locations& locations() { return m_locations; }
    const Locations& locations() const { return m_locations; }
    // What the last scan found; empty before the first.
    const QString& statusText() const { return m_statusText; }

    // Loads the list again. A failed load is not said: the list shows as empty.
    QCoro::Task<void> load();
    // A scanned code: the location bound to it opens in the editor; a code
    // bound to none (or a lookup that failed) opens a new location with it.
    QCoro::Task<void> onScan(QString code);
    // The editor: on `existing` when given, else a new location prefilled
    // with `code` as its number and its barcode. Loads the list again after a save.
    QCoro::Task<void> editLocation(QString code = {}, std::optional<Location> existing = std::nullopt);
    // Asks, then sends the location's label to the shared printer.
    QCoro::Task<void> printLabel(Location location);
    QCoro::Task<void> openPrinterSettings();

    // "条码 X · 仓库名", each part only when it has text.
    static QString subtitleOf(const Location& location);

Q_SIGNALS:
    void changed();

private:
    // One tap on the editor's save button; true once saved.
    QCoro::Task<bool> save(std::optional<qint64> id, qint64 warehouseId, QStringList texts);
    void toast(const QString& text);

    AppScope m_scope;
    ScreenHost& m_host;
    PageFactory m_printerPage;
    LocationApi m_api;
    // The warehouse of the list in flight.
    std::optional<qint64> m_listedWarehouse;
    QString m_statusText;
    Locations m_locations;
    ActionRunner m_editing;
    ActionRunner m_saving;
    ActionRunner m_printing;
};
