#pragma once

#include "main/app_scope.h"
#include "print/bluetooth_printer.h"
#include "print/printer_commands.h"
#include "screens/common/action_runner.h"
#include "toolkit/screen_host.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace platform {
class Preferences;
}

// Finding, connecting and trying out the shared Bluetooth printer, and the
// receipt paper width. The printer last connected here and the paper width
// are kept in the preferences, so the next visit reconnects by itself; the
// text encoding switch is deliberately not kept (every start is in GBK).
//
// Leaving the screen does not stop a scan, connect or print under way: it
// finishes on the shared printer and its result is simply not shown.
class PrinterSettingState : public QObject {
    Q_OBJECT
public:
    PrinterSettingState(const AppScope& scope, ScreenHost& host, QObject* parent = nullptr);
    ~PrinterSettingState() override;

    BluetoothPrinter& printer() const { return m_printer; }
    bool connected() const { return m_printer.isConnected(); }
    // The device is the printer connected now.
    bool isConnectedDevice(const PrinterDevice& device) const;

    // The result of the last scan, in the order the printer gave it.
    const QList<PrinterDevice>& devices() const { return m_devices; }
    bool scanning() const { return m_scanning.busy(); }
    bool printing() const { return m_printing.busy(); }
    // One line of feedback under the connection status.
    const std::optional<QString>& statusText() const { return m_statusText; }
    PaperSize paper() const { return m_paper; }
    bool useUtf8() const;
    void setUseUtf8(bool on);

    // The saved paper width, then the saved printer reconnected unless it is
    // connected already. Started when the screen opens.
    QCoro::Task<void> loadSaved();
    QCoro::Task<void> scan();
    QCoro::Task<void> connectTo(PrinterDevice device);
    QCoro::Task<void> disconnect();
    QCoro::Task<void> savePaper(PaperSize paper);
    QCoro::Task<void> testPrint();

    // The test receipt for the chosen paper, printer and encoding, as sent to
    // the printer (a preview can draw the same bytes).
    QByteArray testPrintJob(const QDateTime& now) const;

Q_SIGNALS:
    void changed();

private:
    // The state still exists and its page is still on the stack.
    static bool shown(const QPointer<PrinterSettingState>& self);
    void setStatus(std::optional<QString> text);
    // The screen's own handle on the preference store, opened on first use.
    QCoro::Task<platform::Preferences*> preferences();
    QCoro::Task<void> savePrinter(PrinterDevice device);

    AppScope m_scope;
    ScreenHost& m_host;
    BluetoothPrinter& m_printer;
    std::unique_ptr<platform::Preferences> m_prefs;
    QList<PrinterDevice> m_devices;
    std::optional<QString> m_statusText;
    PaperSize m_paper = PaperSize::mm58;
    ActionRunner m_scanning;
    ActionRunner m_printing;
};
