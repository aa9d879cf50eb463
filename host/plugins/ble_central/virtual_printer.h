#pragma once

#include "ble_link.h"

#include <QList>
#include <QPointer>

#include <chrono>

class PrintJobRecorder;

// A printer that exists only in this program, for development and demos
// without Bluetooth hardware (preference "dev_virtual_printer").
struct VirtualPrinterModel {
    QString remoteId;
    QString name;
    int rssi = 0;
    QList<BleService> services;
    // Job files are named `…-<kind>.<extension>`.
    QString kind;
    QString extension;
};

// The two virtual printers: a TSPL label printer and an ESC/POS receipt printer.
// Each has a device-information style service first and its printer service
// (FF00 and 18F0) with a writable characteristic after it, as real ones do.
const QList<VirtualPrinterModel>& virtualPrinters();
const VirtualPrinterModel* findVirtualPrinter(const QString& remoteId);

// A link to a virtual printer: it connects, lists its services and takes
// writes like a device would, answering asynchronously; what is written goes
// to a PrintJobRecorder in `jobsFolder`.
class VirtualPrinterLink : public BleLink {
    Q_OBJECT
public:
    VirtualPrinterLink(const VirtualPrinterModel& model, const QString& jobsFolder,
                       std::chrono::milliseconds jobIdleGap, QObject* parent = nullptr);
    ~VirtualPrinterLink() override;

    void open(BleDone done) override;
    void discoverServices(BleServicesDone done) override;
    void write(const QString& serviceUuid, const QString& characteristicUuid, const QByteArray& value,
               bool withoutResponse, BleDone done) override;
    void close(std::function<void()> done) override;

private:
    VirtualPrinterModel m_model;
    PrintJobRecorder* m_recorder;
    bool m_up = false;
    // A connect still under way, answered `disconnected` by close().
    std::vector<std::function<void()>> m_onClose;
};
