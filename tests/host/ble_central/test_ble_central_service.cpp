// The Bluetooth LE central as the program registers it: Qt Bluetooth on this
// machine's adapter (there is none on the build machines), and the virtual
// printers behind the preference "dev_virtual_printer", driven over its channel.

#include "ble_channel.h"
#include "test_engine.h"
#include "test_registry.h"

#include "plugins/ble_central/ble_central_plugin.h"
#include "plugins/ble_central/qt_ble_radio.h"

#include <engine/messenger.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using blechannel::Call;
using blechannel::call;
using blechannel::describe;
using blechannel::EventLog;
using testsupport::TestEngine;

namespace {
// Names as a scan lists them; idOf() finds the printers by this exact text.
const QString kLabelPrinter = u"虚拟标签打印机 TSPL"_s;
const QString kReceiptPrinter = u"虚拟小票机"_s;
// A well-formed address of a device that is not here.
const QString kSomeAddress = u"00:11:22:33:44:55"_s;
// Long enough that a service which waited for it would never answer within a test's bound.
constexpr qint64 kHourMs = 3'600'000;

// The service with the real radio over a private home, as the program has it.
struct Service {
    explicit Service(BleCentralOptions options = {}) {
        plugin = new BleCentralPlugin(engine.messenger(), &owner, std::make_unique<QtBleRadio>(), options);
    }
    // The engine and the owner are members and so go after this body, once the plugin is gone. A
    // test that deletes the plugin early must set the pointer to null, as deleting null does
    // nothing.
    ~Service() {
        testsupport::drainChannels(engine.messenger());
        delete plugin;
    }
    engine::Messenger& messenger() { return engine.messenger(); }

    // Through the real preference service, as the settings screen would.
    bool setVirtualPrinter(bool on) {
        // Waits for the reply, so the test goes on to scan or connect only after the preference
        // service has accepted the change.
        const auto reply =
            Call(engine.messenger(), u"setBool"_s, {{u"key"_s, u"dev_virtual_printer"_s}, {u"value"_s, on}},
                 u"tallyport/preferences"_s)
                .wait();
        return !reply.isError();
    }

    // Bare file names in name order. idleGapStartsANewJob() depends on that order being the order
    // in which the jobs were saved. Needs a living plugin, which knows the folder.
    QStringList jobFiles() const { return QDir(plugin->jobsFolder()).entryList(QDir::Files, QDir::Name); }
    // A file that cannot be opened reads as empty, so comparing it with the bytes sent fails
    // instead of passing unnoticed.
    QByteArray job(const QString& name) const {
        QFile file(QDir(plugin->jobsFolder()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TestEngine engine;
    QObject owner;
    BleCentralPlugin* plugin = nullptr;
};

// Print data as a screen builds it: binary, with NULs, escapes and GBK text.
QByteArray printData(int size, quint32 seed) {
    // The length of 3 is given because the array would otherwise end at the NUL. The fixed start
    // is 3 + 8 + 18 = 29 bytes, so printData(250, seed) adds 221 random ones.
    QByteArray bytes =
        QByteArray("\x1b@\x00", 3) + QByteArray::fromHex("c9ccc6b7b1eac7a9") + "SIZE 40 mm,30 mm\r\n";
    // The same seed gives the same bytes on each run, so a failed comparison can be repeated.
    QRandomGenerator random(seed);
    while (bytes.size() < size)
        bytes.append(char(random.bounded(256)));
    // Matters only for sizes under 29, where the fixed start is already too long.
    return bytes.left(size);
}

// The application's choice of the write characteristic: the first one with
// the write property in a preferred printer service, else the first writable one.
QVariantMap pickWritable(const QVariantList& services, QString& serviceUuid) {
    // The order of this list gives no priority: the first match in the order the services were
    // reported wins.
    static const QStringList preferred{u"0000ff00"_s, u"000018f0"_s, u"0000ae30"_s, u"49535343"_s,
                                       u"0000ffe0"_s};
    QVariantMap fallback;
    QString fallbackService;
    for (const QVariant& serviceItem : services) {
        const QVariantMap service = serviceItem.toMap();
        const QString uuid = service.value(u"uuid"_s).toString();
        for (const QVariant& item : service.value(u"characteristics"_s).toList()) {
            const QVariantMap c = item.toMap();
            // Either kind of write makes a characteristic a candidate. One that takes only
            // unacknowledged writes can become the fallback at best, even in a preferred service.
            if (!c.value(u"write"_s).toBool() && !c.value(u"writeWithoutResponse"_s).toBool())
                continue;
            // Only the first eight characters count, so "0000ff00-0000-1000-8000-00805f9b34fb"
            // matches "0000ff00". The comparison is case-sensitive and expects the full form in
            // lower case; a short "ff00" would not match.
            if (preferred.contains(uuid.left(8)) && c.value(u"write"_s).toBool()) {
                serviceUuid = uuid;
                return c;
            }
            // Filled once, so the first writable characteristic stays the fallback while the
            // search for a preferred one goes on.
            if (fallback.isEmpty()) {
                fallback = c;
                fallbackService = uuid;
            }
        }
    }
    // With nothing writable, both the UUID and the returned map are empty.
    serviceUuid = fallbackService;
    return fallback;
}

// Returns the first device of that name. An empty result means it was not listed, which the tests
// use as their check for presence.
QString idOf(const QVariantList& devices, const QString& name) {
    for (const QVariant& device : devices)
        if (device.toMap().value(u"name"_s).toString() == name)
            return device.toMap().value(u"remoteId"_s).toString();
    return {};
}
} // namespace

class TestBleCentralService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void withoutAdapterEveryCallAnswersAdapterOff_data();
    void withoutAdapterEveryCallAnswersAdapterOff();
    void withoutAdapterScanIsEmptyAtOnce();
    void virtualPrintersOnlyWithThePreference_data();
    void virtualPrintersOnlyWithThePreference();
    void virtualPrinterSavesEachJobByteForByte_data();
    void virtualPrinterSavesEachJobByteForByte();
    void idleGapStartsANewJob();
    void jobInProgressIsSavedWhenTheServiceStops();
    void badCallsAnswerErrors_data();
    void badCallsAnswerErrors();

private:
    // Set once by initTestCase(), before the other tests run. The tests that need a machine
    // without a working adapter skip themselves when it is true.
    bool m_haveAdapter = false;
};

// Asked before the virtual printers are switched on: with them, adapterState is expected to answer
// "on" whatever the hardware, which would make the tests without an adapter skip wrongly.
void TestBleCentralService::initTestCase() {
    Service service;
    m_haveAdapter = call(service.messenger(), u"adapterState"_s).value().toString() == u"on"_s;
}

// The arguments are complete and well formed, so the missing adapter is the only reason left to
// refuse a call.
void TestBleCentralService::withoutAdapterEveryCallAnswersAdapterOff_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantMap>("arguments");
    QTest::newRow("connect") << u"connect"_s
                             << QVariantMap{{u"remoteId"_s, kSomeAddress}, {u"timeoutMs"_s, kHourMs}};
    QTest::newRow("discoverServices") << u"discoverServices"_s << QVariantMap{{u"remoteId"_s, kSomeAddress}};
    QTest::newRow("write") << u"write"_s
                           << QVariantMap{
                                  {u"remoteId"_s, kSomeAddress},
                                  {u"serviceUuid"_s, u"0000ff00-0000-1000-8000-00805f9b34fb"_s},
                                  {u"characteristicUuid"_s, u"0000ff02-0000-1000-8000-00805f9b34fb"_s},
                                  {u"value"_s, QByteArray("SIZE 40 mm\r\n")},
                                  {u"withoutResponse"_s, false}};
    // Calls that merely end something are refused as well, although there is nothing to end.
    QTest::newRow("disconnect") << u"disconnect"_s << QVariantMap{{u"remoteId"_s, kSomeAddress}};
    QTest::newRow("stopScan") << u"stopScan"_s << QVariantMap{};
}

void TestBleCentralService::withoutAdapterEveryCallAnswersAdapterOff() {
    if (m_haveAdapter)
        QSKIP("this machine has a Bluetooth adapter that is on");
    QFETCH(QString, method);
    QFETCH(QVariantMap, arguments);
    Service service;
    const QString state = call(service.messenger(), u"adapterState"_s).value().toString();
    // Either state means that no radio can be used: there is no adapter, or there is one that is
    // not on.
    QVERIFY2(state == u"unavailable"_s || state == u"off"_s, qPrintable(state));

    // A connect given an hour must still answer at once: there is no radio to wait for.
    const auto reply = call(service.messenger(), method, arguments, 10000);
    QVERIFY2(reply.isError(), qPrintable(describe(reply)));
    QCOMPARE(reply.error().code, u"adapterOff"_s);
    QVERIFY(!reply.error().message.isEmpty());
}

void TestBleCentralService::withoutAdapterScanIsEmptyAtOnce() {
    if (m_haveAdapter)
        QSKIP("this machine has a Bluetooth adapter that is on");
    Service service;
    EventLog log(service.messenger());
    // Unlike the other calls, a scan without an adapter succeeds and finds nothing. The bound of
    // 10 seconds against a limit of an hour shows that the limit is not waited out.
    const auto reply = call(service.messenger(), u"scan"_s, {{u"timeoutMs"_s, kHourMs}}, 10000);
    QVERIFY2(!reply.isError(), qPrintable(describe(reply)));
    // An empty QVariant would also turn into an empty list, so the type is checked before the
    // contents.
    QCOMPARE(reply.value().typeId(), QMetaType::QVariantList);
    QVERIFY(reply.value().toList().isEmpty());
    // A listener waiting for the scan to end hears that it has.
    QTRY_COMPARE(log.of(u"isScanning"_s).size(), 1);
    // The single event says false; no true came before it, as no scan ever started.
    QCOMPARE(log.of(u"isScanning"_s).constFirst().value(u"value"_s), QVariant(false));
    QVERIFY(log.of(u"scanResults"_s).isEmpty());
}

void TestBleCentralService::virtualPrintersOnlyWithThePreference_data() {
    QTest::addColumn<QString>("fileText");
    QTest::addColumn<bool>("listed");
    // An empty text leaves the settings file untouched, so this row tests the preference being
    // absent, not being blank.
    QTest::newRow("absent") << QString() << false;
    QTest::newRow("false") << u"false"_s << false;
    // Only "true" switches the printers on; other text counts as off and is not an error.
    QTest::newRow("other text") << u"yes"_s << false;
    QTest::newRow("true") << u"true"_s << true;
}

void TestBleCentralService::virtualPrintersOnlyWithThePreference() {
    QFETCH(QString, fileText);
    QFETCH(bool, listed);
    Service service;
    // As an administrator would edit the file.
    if (!fileText.isEmpty()) {
        // The service is already running at this point, so it has to pick up the edited file
        // without a restart.
        QSettings settings(service.engine.settingsFile(), QSettings::IniFormat);
        settings.setValue(u"dev_virtual_printer"_s, fileText);
        // Writes the change to disk now; status() then tells whether that worked.
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    const auto scan = call(service.messenger(), u"scan"_s, {{u"timeoutMs"_s, 8000}});
    QVERIFY2(!scan.isError(), qPrintable(describe(scan)));
    const QVariantList devices = scan.value().toList();
    const QString labelId = idOf(devices, kLabelPrinter);
    // Both printers are listed or neither is.
    QCOMPARE(!labelId.isEmpty(), listed);
    QCOMPARE(!idOf(devices, kReceiptPrinter).isEmpty(), listed);
    if (listed) {
        QCOMPARE(call(service.messenger(), u"adapterState"_s).value().toString(), u"on"_s);
        // A device without a signal strength would read as 0 here and fail, so this also checks
        // that the value is present.
        for (const QVariant& device : devices)
            QVERIFY(device.toMap().value(u"rssi"_s).toInt() < 0);
        // The rest applies only while the virtual printers are off.
        return;
    }
    // Off, a remembered virtual printer is not there.
    const auto connect = call(service.messenger(), u"connect"_s,
                              {{u"remoteId"_s, u"virtual:label-printer"_s}, {u"timeoutMs"_s, 12000}});
    QVERIFY(connect.isError());
    QCOMPARE(connect.error().code, u"unknownDevice"_s);
    QVERIFY2(connect.error().message.contains(u"not found"_s), qPrintable(connect.error().message));
}

void TestBleCentralService::virtualPrinterSavesEachJobByteForByte_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expectedCharacteristic");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("size");
    QTest::newRow("label printer, 250 bytes")
        << kLabelPrinter << u"0000ff02-0000-1000-8000-00805f9b34fb"_s << u".tspl"_s << 250;
    QTest::newRow("receipt printer, 2 kB")
        << kReceiptPrinter << u"00002af1-0000-1000-8000-00805f9b34fb"_s << u".escpos"_s << 2048;
}

void TestBleCentralService::virtualPrinterSavesEachJobByteForByte() {
    QFETCH(QString, name);
    QFETCH(QString, expectedCharacteristic);
    QFETCH(QString, extension);
    QFETCH(int, size);
    Service service;
    QVERIFY(service.setVirtualPrinter(true));
    // Created before the connect so that the log holds the "connected" event as well.
    EventLog log(service.messenger());
    engine::Messenger& messenger = service.messenger();

    const auto scan = call(messenger, u"scan"_s, {{u"timeoutMs"_s, 8000}});
    const QString id = idOf(scan.value().toList(), name);
    QVERIFY2(!id.isEmpty(), qPrintable(describe(scan)));

    // Connect, then discover, then write is the order the service asks for; the tests of bad calls
    // check that the later steps are refused before a connect.
    auto reply = call(messenger, u"connect"_s, {{u"remoteId"_s, id}, {u"timeoutMs"_s, 12000}});
    QVERIFY2(!reply.isError(), qPrintable(describe(reply)));
    reply = call(messenger, u"discoverServices"_s, {{u"remoteId"_s, id}});
    QVERIFY2(!reply.isError(), qPrintable(describe(reply)));
    QString serviceUuid;
    // Choosing from the reported services, as the application does, also checks that the virtual
    // printers describe themselves well enough to be picked correctly.
    const QVariantMap characteristic = pickWritable(reply.value().toList(), serviceUuid);
    QCOMPARE(characteristic.value(u"uuid"_s).toString(), expectedCharacteristic);

    // In 100-byte chunks, without response where the characteristic allows it, as the printer sends.
    const QByteArray data = printData(size, quint32(size));
    // The flag has to follow the characteristic: the receipt printer's 2af1 refuses unacknowledged
    // writes.
    const bool withoutResponse = characteristic.value(u"writeWithoutResponse"_s).toBool();
    // 250 bytes go out as 100, 100 and 50; 2048 bytes as twenty chunks of 100 and one of 48. mid()
    // shortens the last chunk by itself.
    for (qsizetype at = 0; at < data.size(); at += 100) {
        reply = call(messenger, u"write"_s,
                     {{u"remoteId"_s, id},
                      {u"serviceUuid"_s, serviceUuid},
                      {u"characteristicUuid"_s, characteristic.value(u"uuid"_s)},
                      {u"value"_s, data.mid(at, 100)},
                      {u"withoutResponse"_s, withoutResponse}});
        QVERIFY2(!reply.isError(), qPrintable(describe(reply)));
    }
    // Holds as long as the chunks follow each other faster than the default idle gap, since a
    // longer pause would end the job and save a file.
    QVERIFY(service.jobFiles().isEmpty()); // still one job in progress
    reply = call(messenger, u"disconnect"_s, {{u"remoteId"_s, id}});
    QVERIFY2(!reply.isError(), qPrintable(describe(reply)));

    // Read without a retry: the job has to be on disk by the time the disconnect is answered.
    const QStringList files = service.jobFiles();
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.constFirst().endsWith(extension), qPrintable(files.constFirst()));
    // One file with all the bytes shows that the chunks were joined in order, with nothing added,
    // lost or converted between them.
    QCOMPARE(service.job(files.constFirst()), data);

    // Events come separately from replies, so the second one may still be on its way.
    QTRY_COMPARE(log.of(u"connectionState"_s).size(), 2);
    const auto states = log.of(u"connectionState"_s);
    QCOMPARE(states.at(0).value(u"remoteId"_s).toString(), id);
    QCOMPARE(states.at(0).value(u"state"_s).toString(), u"connected"_s);
    QCOMPARE(states.at(1).value(u"state"_s).toString(), u"disconnected"_s);

    // The link is gone: writing again is refused and adds nothing.
    reply = call(messenger, u"write"_s,
                 {{u"remoteId"_s, id},
                  {u"serviceUuid"_s, serviceUuid},
                  {u"characteristicUuid"_s, characteristic.value(u"uuid"_s)},
                  {u"value"_s, QByteArray("more")}});
    QVERIFY(reply.isError());
    QCOMPARE(reply.error().code, u"notConnected"_s);
    // Still the one file from before, so the refused bytes did not start another job.
    QCOMPARE(service.jobFiles().size(), 1);
}

void TestBleCentralService::idleGapStartsANewJob() {
    BleCentralOptions options;
    // Short enough that the test can wait for the gap to pass instead of disconnecting.
    options.jobIdleGap = 200ms;
    Service service(options);
    QVERIFY(service.setVirtualPrinter(true));
    engine::Messenger& messenger = service.messenger();
    const QString id = u"virtual:label-printer"_s;
    QVERIFY(!call(messenger, u"connect"_s, {{u"remoteId"_s, id}}).isError());
    QVERIFY(!call(messenger, u"discoverServices"_s, {{u"remoteId"_s, id}}).isError());
    // Sends one whole job in a single write, so the length of the pause between two calls alone
    // decides where a job ends.
    auto write = [&](const QByteArray& bytes) {
        return call(messenger, u"write"_s,
                    {{u"remoteId"_s, id},
                     {u"serviceUuid"_s, u"ff00"_s}, // short forms name the same UUIDs
                     {u"characteristicUuid"_s, u"FF02"_s},
                     {u"value"_s, bytes},
                     {u"withoutResponse"_s, true}});
    };
    // The two jobs differ in length, 100 and 80 bytes, and in seed, so swapped or joined files
    // cannot pass.
    const QByteArray first = printData(100, 1);
    const QByteArray second = printData(80, 2);
    QVERIFY(!write(first).isError());
    // The printer stays connected between prints; the pause ends the first job.
    QTRY_COMPARE(service.jobFiles().size(), 1);
    // Sent on the same connection, with no new connect or discovery after the first job was saved.
    QVERIFY(!write(second).isError());
    // Disconnecting ends the second job, so its file can be read without waiting for another gap.
    QVERIFY(!call(messenger, u"disconnect"_s, {{u"remoteId"_s, id}}).isError());

    const QStringList files = service.jobFiles();
    QCOMPARE(files.size(), 2);
    // Relies on jobFiles() sorting by name: the name of the earlier job has to sort before that of
    // the later one.
    QCOMPARE(service.job(files.at(0)), first);
    QCOMPARE(service.job(files.at(1)), second);
}

void TestBleCentralService::jobInProgressIsSavedWhenTheServiceStops() {
    Service service;
    QVERIFY(service.setVirtualPrinter(true));
    engine::Messenger& messenger = service.messenger();
    const QString id = u"virtual:receipt-printer"_s;
    QVERIFY(!call(messenger, u"connect"_s, {{u"remoteId"_s, id}}).isError());
    QVERIFY(!call(messenger, u"discoverServices"_s, {{u"remoteId"_s, id}}).isError());
    const QByteArray receipt = printData(300, 3);
    // Leaves withoutResponse out. As 2af1 refuses unacknowledged writes, this succeeds only if a
    // missing flag means an acknowledged one.
    const auto reply = call(messenger, u"write"_s,
                            {{u"remoteId"_s, id},
                             {u"serviceUuid"_s, u"18f0"_s},
                             {u"characteristicUuid"_s, u"2af1"_s},
                             {u"value"_s, receipt}});
    QVERIFY2(!reply.isError(), qPrintable(describe(reply)));
    // Asked while the plugin still exists; after the delete neither jobsFolder() nor jobFiles()
    // can be called.
    const QString folder = service.plugin->jobsFolder();

    // The program closes while the printer is still connected.
    delete std::exchange(service.plugin, nullptr);
    // No retry and no further event handling: the job must be saved completely by the time the
    // delete returns.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile file(QDir(folder).filePath(files.constFirst()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), receipt);
}

void TestBleCentralService::badCallsAnswerErrors_data() {
    QTest::addColumn<bool>("connectFirst");
    // Set for the rows whose write has to be refused for its own sake; without a connection they
    // would all end in "notConnected" instead.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantMap>("arguments");
    QTest::addColumn<QString>("code");
    const QString label = u"virtual:label-printer"_s;
    const QString receipt = u"virtual:receipt-printer"_s;
    // Picks the service from the id: ff00 for the label printer, 18f0 for anything else.
    // "virtual:no-such-printer" therefore gets 18f0, which has no effect on its row because the
    // device is refused first.
    auto writeTo = [](const QString& id, const QString& characteristic, bool withoutResponse) {
        return QVariantMap{{u"remoteId"_s, id},
                           {u"serviceUuid"_s, id == u"virtual:label-printer"_s ? u"ff00"_s : u"18f0"_s},
                           {u"characteristicUuid"_s, characteristic},
                           {u"value"_s, QByteArray("PRINT 1\r\n")},
                           {u"withoutResponse"_s, withoutResponse}};
    };

    QTest::newRow("unknown method") << false << u"pairWithEverything"_s << QVariantMap{}
                                    << u"notImplemented"_s;
    // Gives three rows, named like "connect an unknown device". The id carries no "virtual:"
    // prefix, while the write row below uses one that does; both have to be reported as unknown.
    for (const QString& method : {u"connect"_s, u"discoverServices"_s, u"disconnect"_s})
        QTest::addRow("%s an unknown device", qPrintable(method))
            << false << method << QVariantMap{{u"remoteId"_s, u"no-such-printer"_s}} << u"unknownDevice"_s;
    QTest::newRow("write to an unknown device")
        << false << u"write"_s << writeTo(u"virtual:no-such-printer"_s, u"ff02"_s, false)
        << u"unknownDevice"_s;
    QTest::newRow("connect without an id") << false << u"connect"_s << QVariantMap{} << u"badArguments"_s;
    // A negative limit is refused as a bad argument, not treated as one that has already run out.
    QTest::newRow("connect with a negative time-out")
        << false << u"connect"_s << QVariantMap{{u"remoteId"_s, label}, {u"timeoutMs"_s, -5}}
        << u"badArguments"_s;
    QTest::newRow("scan with a time-out in words")
        << false << u"scan"_s << QVariantMap{{u"timeoutMs"_s, u"eight seconds"_s}} << u"badArguments"_s;
    // The device is known and present, so the error must name the missing connection and not the
    // device.
    QTest::newRow("discover before connecting")
        << false << u"discoverServices"_s << QVariantMap{{u"remoteId"_s, label}} << u"notConnected"_s;
    QTest::newRow("write before connecting")
        << false << u"write"_s << writeTo(label, u"ff02"_s, false) << u"notConnected"_s;
    // The same call with a string in place of the byte array: the service must refuse it rather
    // than choose an encoding for the text.
    QVariantMap textValue = writeTo(label, u"ff02"_s, false);
    textValue[u"value"_s] = u"PRINT 1"_s;
    QTest::newRow("write text, not bytes") << true << u"write"_s << textValue << u"badArguments"_s;
    QTest::newRow("write to a characteristic it lacks")
        << true << u"write"_s << writeTo(label, u"ff09"_s, false) << u"unknownCharacteristic"_s;
    // ff01 exists but cannot be written, so its code differs from that for ff09, which the printer
    // does not have at all.
    QTest::newRow("write to a read-only characteristic")
        << true << u"write"_s << writeTo(label, u"ff01"_s, false) << u"writeFailed"_s;
    QTest::newRow("unacknowledged write where only acknowledged ones are taken")
        << true << u"write"_s << writeTo(receipt, u"2af1"_s, true) << u"writeFailed"_s;
}

void TestBleCentralService::badCallsAnswerErrors() {
    QFETCH(bool, connectFirst);
    QFETCH(QString, method);
    QFETCH(QVariantMap, arguments);
    QFETCH(QString, code);
    Service service;
    QVERIFY(service.setVirtualPrinter(true));
    // Empty for rows without a remoteId. It is used only when connectFirst is set, and those rows
    // all name a device.
    const QString id = arguments.value(u"remoteId"_s).toString();
    if (connectFirst) {
        QVERIFY(!call(service.messenger(), u"connect"_s, {{u"remoteId"_s, id}}).isError());
        QVERIFY(!call(service.messenger(), u"discoverServices"_s, {{u"remoteId"_s, id}}).isError());
    }
    const auto reply = call(service.messenger(), method, arguments);
    QVERIFY2(reply.isError(), qPrintable(describe(reply)));
    QCOMPARE(reply.error().code, code);
    QVERIFY(!reply.error().message.isEmpty());
    // This one error is also checked for its wording, not just for having some text.
    if (code == u"unknownDevice"_s)
        QVERIFY2(reply.error().message.contains(u"not found"_s), qPrintable(reply.error().message));
    // Nothing refused was printed.
    if (connectFirst)
        QVERIFY(!call(service.messenger(), u"disconnect"_s, {{u"remoteId"_s, id}}).isError());
    // Disconnecting would have saved a job in progress, so an empty folder after it shows that no
    // refused bytes were kept.
    QVERIFY(service.jobFiles().isEmpty());
}

TALLYPORT_GUILESS_TEST(TestBleCentralService)
#include "test_ble_central_service.moc"
