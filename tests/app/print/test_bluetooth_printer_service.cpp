#include "await_task.h"
#include "test_engine.h"
#include "test_registry.h"

#include "platform/preferences.h"
#include "plugins/ble_central/ble_central_plugin.h"
#include "print/bluetooth_printer.h"
#include "print/print_templates.h"
#include "print/printer_commands.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;

// The printer against the real Bluetooth LE service with its virtual
// printers (development preference "dev_virtual_printer"): the two sides
// speak the same channel contract, and a job arrives byte for byte.
class TestBluetoothPrinterService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void printsOnTheVirtualPrinters();
};

namespace {

QStringList jobFiles(const QString& folder, const QString& suffix) {
    return QDir(folder).entryList({u"*"_s + suffix}, QDir::Files, QDir::Name);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

void TestBluetoothPrinterService::printsOnTheVirtualPrinters() {
    testsupport::TestEngine engine;
    {
        auto preferences = awaitTask(platform::Preferences::load(engine.messenger()));
        QVERIFY(awaitTask(preferences->setBool(u"dev_virtual_printer"_s, true)));
    }
    // The real service takes the channel over from the scripted one.
    BleCentralPlugin::registerWith(engine.registrarForPlugin(u"BleCentralPlugin"_s));
    auto printer = std::make_unique<BluetoothPrinter>(engine.messenger(), nullptr);

    const QList<PrinterDevice> devices = awaitTask(printer->scan());
    QStringList ids;
    for (const PrinterDevice& device : devices)
        ids.append(device.id);
    // Both virtual printers, strongest first (real devices nearby may join them).
    QVERIFY(ids.contains(u"virtual:label-printer"_s));
    QVERIFY(ids.contains(u"virtual:receipt-printer"_s));
    QVERIFY(ids.indexOf(u"virtual:label-printer"_s) < ids.indexOf(u"virtual:receipt-printer"_s));
    for (qsizetype i = 1; i < devices.size(); ++i)
        QVERIFY(devices[i - 1].rssi.value_or(-100) >= devices[i].rssi.value_or(-100));
    const PrinterDevice label = devices[ids.indexOf(u"virtual:label-printer"_s)];
    const PrinterDevice receipt = devices[ids.indexOf(u"virtual:receipt-printer"_s)];
    QVERIFY(label.looksLikeLabelPrinter());
    QVERIFY(!receipt.looksLikeLabelPrinter());

    const QString jobs = QDir(engine.appDataDir()).filePath(u"printer-jobs"_s);

    // A receipt of several chunks, written with response on the 18F0 service.
    PrintOutcome outcome = awaitTask(printer->connectTo(receipt));
    QVERIFY2(outcome.ok, qPrintable(outcome.message.value_or(QString())));
    QVERIFY(printer->isConnected());
    EscPosBuilder receiptJob(charsPerLine(PaperSize::mm58));
    receiptJob.init().align(PrintAlign::center).line(u"入库单"_s).align(PrintAlign::left).divider(u"="_s);
    for (int i = 0; i < 8; ++i)
        receiptJob.kv(u"数量 "_s + QString::number(i), u"12"_s);
    receiptJob.feed().cut();
    const QByteArray receiptBytes = receiptJob.build();
    QVERIFY(receiptBytes.size() > 2 * kPrintChunkSize);
    outcome = awaitTask(printer->sendBytes(receiptBytes));
    QVERIFY2(outcome.ok, qPrintable(outcome.message.value_or(QString())));

    // Switching printers closes the receipt job and opens the label printer.
    outcome = awaitTask(printer->connectTo(label));
    QVERIFY2(outcome.ok, qPrintable(outcome.message.value_or(QString())));
    QTRY_COMPARE(jobFiles(jobs, u".escpos"_s).size(), 1);
    QCOMPARE(readFile(QDir(jobs).filePath(jobFiles(jobs, u".escpos"_s).first())), receiptBytes);

    const QByteArray labelBytes = PrintTemplates::locationLabel(u"A-01-02"_s, u"一号仓"_s);
    outcome = awaitTask(printer->sendBytes(labelBytes));
    QVERIFY2(outcome.ok, qPrintable(outcome.message.value_or(QString())));
    awaitTask(printer->disconnect());
    QCOMPARE(printer->state(), PrinterConnState::disconnected);
    QTRY_COMPARE(jobFiles(jobs, u".tspl"_s).size(), 1);
    QCOMPARE(readFile(QDir(jobs).filePath(jobFiles(jobs, u".tspl"_s).first())), labelBytes);

    // An unknown printer is refused with the operator's text.
    outcome = awaitTask(printer->connectTo({u"virtual:nothing"_s, u"X"_s, std::nullopt}));
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.message.value_or(QString()), u"找不到该打印机，请确认已开机"_s);
    QCOMPARE(printer->state(), PrinterConnState::error);

    testsupport::drainChannels(engine.messenger());
    printer.reset();
    testsupport::drainChannels(engine.messenger());
}

TALLYPORT_GUILESS_TEST(TestBluetoothPrinterService)
#include "test_bluetooth_printer_service.moc"
