/*
 * Runs BluetoothPrinter against a scripted Bluetooth service and checks what it asks of the
 * platform, what it reports back and which states it passes through. PrinterFixture owns the test
 * engine, the printer and the script; its answer handler turns method names into replies, and
 * tests swap the onScan, onConnect and onWrite callbacks or push events to steer a case. The
 * printer's operations are coroutines: awaitTask runs one to its end, while Started lets a test
 * begin one and act before it finishes. Platform events travel through the messenger, so a test
 * drains the channels or polls before it checks their effect.
 */
#include "await_task.h"
#include "test_engine.h"
#include "test_registry.h"

#include "print/bluetooth_printer.h"

#include <engine/messenger.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using engine::MethodReply;
using testsupport::awaitTask;

namespace {

// The 16-bit service numbers sit in the first group of the standard Bluetooth base UUID, here
// ff00, ff01, ff02 and 180a. The tables below expect kFf00 and kUart to be preferred as printer
// services, while kVendor is taken just as a fallback.
const QString kFf00 = u"0000ff00-0000-1000-8000-00805f9b34fb"_s;
const QString kFf01 = u"0000ff01-0000-1000-8000-00805f9b34fb"_s;
const QString kFf02 = u"0000ff02-0000-1000-8000-00805f9b34fb"_s;
const QString kDeviceInfo = u"0000180a-0000-1000-8000-00805f9b34fb"_s;
const QString kVendor = u"6e400001-b5a3-f393-e0a9-e50e24dcca9e"_s;
const QString kVendorTx = u"6e400002-b5a3-f393-e0a9-e50e24dcca9e"_s;
const QString kUart = u"49535343-fe7d-4ae5-8fa9-9fafd205e455"_s;
const QString kUartTx = u"49535343-8841-43f4-a8d4-ecbe34729bb3"_s;

// Builds one characteristic in the map form of a discoverServices reply. The two write flags are
// independent, so a test can offer acknowledged writes, unacknowledged writes, both or neither.
QVariantMap characteristic(const QString& uuid, bool write, bool writeWithoutResponse) {
    return {{u"uuid"_s, uuid},    {u"read"_s, false},
            {u"write"_s, write},  {u"writeWithoutResponse"_s, writeWithoutResponse},
            {u"notify"_s, false}, {u"indicate"_s, false}};
}

QVariantMap service(const QString& uuid, const QVariantList& characteristics) {
    return {{u"uuid"_s, uuid}, {u"characteristics"_s, characteristics}};
}

// Leaves the rssi key out when there is no signal value, so the printer meets a missing entry and
// not a zero, which would count as a very strong signal.
QVariantMap result(const QString& id, const QString& name, std::optional<int> rssi) {
    QVariantMap map{{u"remoteId"_s, id}, {u"name"_s, name}};
    if (rssi)
        map.insert(u"rssi"_s, *rssi);
    return map;
}

QVariantMap scanResultsEvent(const QVariantList& results) {
    return {{u"event"_s, u"scanResults"_s}, {u"results"_s, results}};
}

// The state change the platform reports when a link is lost. The remoteId matters: a drop for a
// device other than the current one must leave the printer connected.
QVariantMap dropEvent(const QString& id) {
    return {{u"event"_s, u"connectionState"_s}, {u"remoteId"_s, id}, {u"state"_s, u"disconnected"_s}};
}

// The name has no label-printer mark in it. Tests that need two printers vary just the id.
PrinterDevice receiptPrinter(const QString& id = u"AA:01"_s) {
    return {id, u"BT-58 Printer"_s, -60};
}

// Makes a job whose content shows lost, repeated or swapped chunks. With 250 bytes the values run
// from 0 to 249 without repeating, since the pattern starts over at byte 251, so no two chunks of
// 100 look alike.
QByteArray job(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

// Starts a coroutine without waiting for it, so a test can interleave a
// second operation with it; result() runs the loop until it has ended.
template <typename T> class Started {
public:
    // A QCoro task starts running when it is created, so the operation is already under way when
    // it is passed in here. The driver only waits for its end and stores the value.
    explicit Started(QCoro::Task<T> task)
        : m_state(std::make_shared<State>()) {
        m_driver.emplace(drive(std::move(task), m_state));
    }
    // Can be called more than once, as it returns a copy of the stored value. It must be called
    // from outside the awaited coroutine, because it runs the event loop in 5 ms steps until the
    // value is there.
    T result() {
        QElapsedTimer clock;
        clock.start();
        while (!m_state->value) {
            // Ends the whole test run after 10 seconds, so an operation that hangs shows up as a
            // failure and does not block for good.
            if (clock.elapsed() > 10000)
                qFatal("the operation did not finish");
            QTest::qWait(5);
        }
        return *m_state->value;
    }

private:
    // Held by shared pointer so that both the Started object and the driver coroutine keep it
    // alive, whichever of them ends first.
    struct State {
        std::optional<T> value;
    };
    // Static, with its state passed by value: the coroutine frame then owns its share and holds no
    // pointer to the Started object.
    static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<State> state) {
        state->value.emplace(co_await std::move(task));
    }
    std::shared_ptr<State> m_state;
    std::optional<QCoro::Task<void>> m_driver;
};

} // namespace

// Lets the pickCharacteristic table store a service list as a column and fetch it again, since
// QTest passes column values through the meta-type system. The macro has to stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(QList<platform::BleService>)

// The scripted Bluetooth service: answers from the fields below and records
// every call and every pause between chunks.
struct PrinterFixture {
    // Declared before the printer, which takes its messenger from it, so the engine is built first
    // and destroyed last.
    testsupport::TestEngine engine;
    std::unique_ptr<BluetoothPrinter> printer;
    QString adapter = u"on"_s;
    // By default the first service has nothing to write to and the second has one characteristic
    // that takes both kinds of write. A test may replace the list before it connects.
    QVariantList services{
        service(kDeviceInfo, {characteristic(u"00002a29-0000-1000-8000-00805f9b34fb"_s, false, false)}),
        service(kFf00, {characteristic(kFf02, true, true)})};
    std::function<MethodReply(const QVariantMap&)> onScan = [](const QVariantMap&) {
        return MethodReply::success(QVariantList{});
    };
    std::function<MethodReply(const QVariantMap&)> onConnect = [](const QVariantMap&) {
        return MethodReply::success(true);
    };
    // The index counts writes from zero since the calls were last cleared, so a test can make one
    // chosen chunk fail or have something happen during it.
    std::function<MethodReply(int index, const QVariantMap&)> onWrite = [](int, const QVariantMap&) {
        return MethodReply::success(true);
    };
    // Number of writes made when each pause began, and its length.
    QList<int> pausedAfterWrites;
    QList<std::chrono::milliseconds> pauses;
    // The states seen through the changed signal, with repeats in a row folded into one entry.
    QList<PrinterConnState> states;

    PrinterFixture()
        : printer(std::make_unique<BluetoothPrinter>(engine.messenger(), nullptr)) {
        // Replaces the printer's wait with one that records the length and ends at once, so tests
        // of long jobs take no real time.
        printer->setPause([this](std::chrono::milliseconds length) { return recordPause(this, length); });
        // The signal can fire without a change of state, hence the comparison with the last entry.
        // After states has been cleared, the next signal adds the current state whatever it is.
        // The printer is also the context object, so the connection ends with it.
        QObject::connect(printer.get(), &BluetoothPrinter::changed, printer.get(), [this] {
            if (states.isEmpty() || states.last() != printer->state())
                states.append(printer->state());
        });
        ble().answer = [this](const QString& method, const QVariant& arguments) {
            const QVariantMap map = arguments.toMap();
            if (method == u"adapterState"_s)
                return MethodReply::success(adapter);
            if (method == u"scan"_s)
                return onScan(map);
            if (method == u"connect"_s)
                return onConnect(map);
            if (method == u"discoverServices"_s)
                return MethodReply::success(services);
            // Relies on the write in progress being recorded before this handler runs: with one
            // write in the list the index is 0.
            if (method == u"write"_s)
                return onWrite(int(writes().size()) - 1, map);
            if (method == u"disconnect"_s)
                return MethodReply::success(true);
            return MethodReply::failure(u"notImplemented"_s, method);
        };
    }
    // The order matters. The first drain lets pending calls finish while the printer exists;
    // destroying a connected printer sends a disconnect, and the second drain lets that be
    // answered while the callbacks and the engine are still there.
    ~PrinterFixture() {
        testsupport::drainChannels(engine.messenger());
        printer.reset();
        testsupport::drainChannels(engine.messenger());
    }

    // A static coroutine that gets the fixture as an argument. The pointer is then kept in the
    // coroutine frame and does not depend on the lambda that made the call.
    static QCoro::Task<void> recordPause(PrinterFixture* fixture, std::chrono::milliseconds length) {
        fixture->pauses.append(length);
        fixture->pausedAfterWrites.append(int(fixture->writes().size()));
        co_return;
    }

    testsupport::ScriptedService& ble() { return engine.bleCentral(); }

    // Gives the method names in the order the calls were made, so a test can check the whole
    // sequence and also that nothing else was asked.
    QStringList methods() {
        QStringList names;
        for (const testsupport::RecordedCall& call : engine.bleCentral().calls)
            names.append(call.method);
        return names;
    }
    // Returns copies of the argument maps in call order, so a result held by a test stays as it
    // was when more calls come in.
    QList<QVariantMap> callsOf(const QString& method) {
        QList<QVariantMap> found;
        for (const testsupport::RecordedCall& call : engine.bleCentral().calls)
            if (call.method == method)
                found.append(call.arguments.toMap());
        return found;
    }
    QList<QVariantMap> writes() { return callsOf(u"write"_s); }

    // Brings the printer to the connected state and then clears the recorded calls and states.
    // What a test reads afterwards therefore comes from its own steps, and write indexes start at
    // 0.
    void connect(const PrinterDevice& device = receiptPrinter()) {
        const PrintOutcome outcome = awaitTask(printer->connectTo(device));
        QVERIFY(outcome.ok);
        QVERIFY(printer->isConnected());
        engine.bleCentral().calls.clear();
        states.clear();
    }
};

// QTest runs the private slots one after the other, and a slot ending in _data fills the table for
// the slot it is named after. The tests share no state, since those that need a printer build a
// fixture of their own.
class TestBluetoothPrinter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void looksLikeLabelPrinter_data();
    void looksLikeLabelPrinter();
    void friendly_data();
    void friendly();
    void pickCharacteristic_data();
    void pickCharacteristic();

    void scanOrdersAndMergesResults_data();
    void scanOrdersAndMergesResults();
    void scanWithAdapterOffAsksNothingElse();
    void scanFailureKeepsWhatWasSeenUnsorted();

    void connectChoosesThePrinterService();
    void connectWithoutWritableCharacteristicIsAnError();
    void connectFailureGivesFriendlyText_data();
    void connectFailureGivesFriendlyText();
    void connectReplacesThePreviousLink();
    void laterConnectOvertakesAnEarlierOne();
    void disconnectDuringConnectWins();

    void sendBytesChunksAndPauses_data();
    void sendBytesChunksAndPauses();
    void sendBytesWhileNotConnectedSendsNothing();
    void emptyJobSendsNothing();
    void dropWhileConnected();
    void dropInTheMiddleOfAJobStopsIt();
    void failedWriteStopsTheJob();
    void printerGoneDuringAJob();

    void disconnectKeepsAnErrorVisible();
    void disconnectReleasesTheLink();
    void printerGoneWhileConnectedClosesTheLink();
    void connectDuringAJobStopsTheJob();
    void shortServiceUuidsAreUnderstood();
};

// Covers the marks that make a name count as a label printer: the word label, TSC at the start,
// tspl in lower case inside the name and the Chinese word for label printer. An empty name counts
// as not one.
void TestBluetoothPrinter::looksLikeLabelPrinter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("label");
    QTest::newRow("label in lower case") << u"my label printer"_s << true;
    QTest::newRow("begins with TSC") << u"TSC TTP-244"_s << true;
    QTest::newRow("tspl inside") << u"XP-tspl-40"_s << true;
    QTest::newRow("chinese mark") << u"便携标签机"_s << true;
    QTest::newRow("receipt printer") << u"BT-58 Printer"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestBluetoothPrinter::looksLikeLabelPrinter() {
    QFETCH(QString, name);
    QFETCH(bool, label);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // arguments at the commas inside the braces.
    QCOMPARE((PrinterDevice{u"id"_s, name, std::nullopt}.looksLikeLabelPrinter()), label);
}

// The rows fix both the texts and the order of the checks. Case is ignored, and the kind of error
// decides, not its place in the text: "timeout: permission" gives the permission message although
// timeout is named first.
void TestBluetoothPrinter::friendly_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("message");
    const QString permission = u"缺少蓝牙权限，请在系统设置中授权"_s;
    const QString timeout = u"连接超时，请靠近打印机后重试"_s;
    const QString notFound = u"找不到该打印机，请确认已开机"_s;
    QTest::newRow("permission") << u"permissionDenied: Bluetooth permission missing"_s << permission;
    QTest::newRow("unauthorized") << u"Unauthorized"_s << permission;
    QTest::newRow("timeout, capital T") << u"connectFailed: Timeout while connecting"_s << timeout;
    QTest::newRow("not found") << u"Device not found"_s << notFound;
    QTest::newRow("notfount") << u"NOTFOUNT"_s << notFound;
    QTest::newRow("service code notFound") << u"notFound: no such device"_s << notFound;
    QTest::newRow("busy") << u"busy: the adapter is busy"_s << u"打印机忙，请稍后重试"_s;
    QTest::newRow("first match wins") << u"timeout, device busy"_s << timeout;
    QTest::newRow("permission before timeout") << u"timeout: permission"_s << permission;
    // Text that matches no known kind gives the general message, and the technical detail is not
    // passed on to the user.
    QTest::newRow("anything else") << u"writeFailed: GATT error 133"_s << u"打印机连接失败"_s;
    QTest::newRow("empty") << QString() << u"打印机连接失败"_s;
}

void TestBluetoothPrinter::friendly() {
    QFETCH(QString, error);
    QFETCH(QString, message);
    QCOMPARE(BluetoothPrinter::friendlyError(error), message);
}

// In the service lists the first flag of a characteristic stands for write with response and the
// second for write without response. An empty expected service means that nothing should be
// picked.
void TestBluetoothPrinter::pickCharacteristic_data() {
    using platform::BleCharacteristic;
    using platform::BleService;
    QTest::addColumn<QList<BleService>>("services");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("characteristic");
    QTest::addColumn<bool>("withoutResponse");

    // A preferred service wins over the order of discovery: the vendor characteristic comes first
    // and takes both kinds of write, yet kFf02 is expected.
    QTest::newRow("write in FF00 beats an earlier writable one elsewhere")
        << QList<BleService>{{kVendor, {{kVendorTx, true, true}}},
                             {kFf00, {{kFf01, false, false}, {kFf02, true, false}}}}
        << kFf00 << kFf02 << false;
    QTest::newRow("preferred without-response only is the fallback")
        << QList<BleService>{{kFf00, {{kFf02, false, true}}}} << kFf00 << kFf02 << true;
    // A characteristic without plain write gets no priority from being in a preferred service.
    // Neither kVendorTx nor kFf02 has it, so the first writable one in device order wins, which is
    // kVendorTx.
    QTest::newRow("fallback is the first writable of the device")
        << QList<BleService>{{kDeviceInfo, {{u"0000ff09-0000-1000-8000-00805f9b34fb"_s, false, false}}},
                             {kVendor, {{kVendorTx, false, true}}},
                             {kFf00, {{kFf02, false, true}}}}
        << kVendor << kVendorTx << true;
    // When the chosen characteristic takes both kinds of write, the one without response is used.
    QTest::newRow("vendor UART service is preferred")
        << QList<BleService>{{kVendor, {{kVendorTx, true, false}}}, {kUart, {{kUartTx, true, true}}}} << kUart
        << kUartTx << true;
    // Inside a preferred service the first characteristic with plain write is taken, even if a
    // later one could also write without response. Here kFf01 wins, so writes go out with
    // response.
    QTest::newRow("first write characteristic of a preferred service wins")
        << QList<BleService>{{kFf00, {{kFf01, true, false}, {kFf02, true, true}}}} << kFf00 << kFf01 << false;
    QTest::newRow("nothing writable")
        << QList<BleService>{{kFf00, {{kFf01, false, false}}}} << QString() << QString() << false;
    QTest::newRow("no services") << QList<BleService>{} << QString() << QString() << false;
}

void TestBluetoothPrinter::pickCharacteristic() {
    QFETCH(QList<platform::BleService>, services);
    QFETCH(QString, service);
    QFETCH(QString, characteristic);
    QFETCH(bool, withoutResponse);
    const auto picked = BluetoothPrinter::pickWritableCharacteristic(services);
    // Nothing may be picked in these rows, and the test must leave before it reads through the
    // empty result.
    if (service.isEmpty()) {
        QVERIFY(!picked);
        return;
    }
    QVERIFY(picked);
    QCOMPARE(picked->serviceUuid, service);
    QCOMPARE(picked->uuid, characteristic);
    QCOMPARE(picked->writeWithoutResponse, withoutResponse);
}

// Each row gives the batches sent as events during the scan, the list in the final reply and the
// expected outcome. Both sources feed the same merged list.
void TestBluetoothPrinter::scanOrdersAndMergesResults_data() {
    QTest::addColumn<QList<QVariantList>>("events");
    QTest::addColumn<QVariantList>("answer");
    QTest::addColumn<QStringList>("expected"); // "id name rssi", strongest first

    QTest::newRow("same printer twice keeps the latest signal")
        << QList<QVariantList>{{result(u"A"_s, u"BT-58"_s, -70)}, {result(u"A"_s, u"BT-58"_s, -55)}}
        << QVariantList{} << QStringList{u"A BT-58 -55"_s};
    QTest::newRow("nameless results are not listed")
        << QList<QVariantList>{{result(u"A"_s, QString(), -40), result(u"B"_s, u"TSC"_s, -90)}}
        << QVariantList{} << QStringList{u"B TSC -90"_s};
    // The value -100 serves for sorting alone. B comes last, behind -60 and -80, but its device
    // still has no signal value, which shows as a dash.
    QTest::newRow("strongest first, missing signal counts as -100")
        << QList<QVariantList>{{result(u"A"_s, u"a"_s, -80), result(u"B"_s, u"b"_s, std::nullopt)},
                               {result(u"C"_s, u"c"_s, -60)}}
        << QVariantList{} << QStringList{u"C c -60"_s, u"A a -80"_s, u"B b -"_s};
    // A later sighting updates name and signal but keeps the place in the order. A is seen again
    // after C and is now called a2, yet it stays ahead of C at the same -70.
    QTest::newRow("equal signals keep the order first seen")
        << QList<QVariantList>{{result(u"A"_s, u"a"_s, -70), result(u"B"_s, u"b"_s, -60)},
                               {result(u"C"_s, u"c"_s, -70), result(u"A"_s, u"a2"_s, -70)}}
        << QVariantList{} << QStringList{u"B b -60"_s, u"A a2 -70"_s, u"C c -70"_s};
    QTest::newRow("missing signal ties with -100 in order first seen")
        << QList<QVariantList>{{result(u"A"_s, u"a"_s, std::nullopt), result(u"B"_s, u"b"_s, -100)}}
        << QVariantList{} << QStringList{u"A a -"_s, u"B b -100"_s};
    // The reply is merged like one more batch: A goes from -70 to -65, and B is added at -50 and
    // sorts ahead of it.
    QTest::newRow("the final answer adds what events missed")
        << QList<QVariantList>{{result(u"A"_s, u"a"_s, -70)}}
        << QVariantList{result(u"A"_s, u"a"_s, -65), result(u"B"_s, u"b"_s, -50)}
        << QStringList{u"B b -50"_s, u"A a -65"_s};
    QTest::newRow("nothing nearby") << QList<QVariantList>{} << QVariantList{} << QStringList{};
}

namespace {
// Turns each device into one line so that a failed comparison prints readable text. A device
// without a signal value gets a dash, which keeps it apart from a real -100.
QStringList describe(const QList<PrinterDevice>& devices) {
    QStringList lines;
    for (const PrinterDevice& device : devices)
        lines.append(device.id + u" "_s + device.name + u" "_s +
                     (device.rssi ? QString::number(*device.rssi) : u"-"_s));
    return lines;
}
} // namespace

void TestBluetoothPrinter::scanOrdersAndMergesResults() {
    QFETCH(QList<QVariantList>, events);
    QFETCH(QVariantList, answer);
    QFETCH(QStringList, expected);
    PrinterFixture f;
    // The events are sent from inside the scan handler, before its reply, so they reach the
    // printer while its scan is still open. The isScanning events around them must not change the
    // list.
    f.onScan = [&f, events, answer](const QVariantMap&) {
        f.ble().sendEvent(QVariantMap{{u"event"_s, u"isScanning"_s}, {u"value"_s, true}});
        for (const QVariantList& batch : events)
            f.ble().sendEvent(scanResultsEvent(batch));
        f.ble().sendEvent(QVariantMap{{u"event"_s, u"isScanning"_s}, {u"value"_s, false}});
        return MethodReply::success(answer);
    };
    const QList<PrinterDevice> devices = awaitTask(f.printer->scan());
    QCOMPARE(describe(devices), expected);
    // The adapter is asked for its state before the scan starts, and scanning makes no other
    // calls.
    QCOMPARE(f.methods(), (QStringList{u"adapterState"_s, u"scan"_s}));
    QCOMPARE(f.callsOf(u"scan"_s).first().value(u"timeoutMs"_s).toInt(), 8000);
    QVERIFY(!f.printer->lastScanFoundAdapterOff());
    // Results that arrive after the scan reach nobody.
    QCOMPARE(f.ble().listenerCount(), 0);
}

// An adapter that is off ends the scan after the first question. The empty list looks the same as
// finding nothing nearby, so callers need lastScanFoundAdapterOff to tell the two apart.
void TestBluetoothPrinter::scanWithAdapterOffAsksNothingElse() {
    PrinterFixture f;
    f.adapter = u"off"_s;
    QVERIFY(awaitTask(f.printer->scan()).isEmpty());
    QCOMPARE(f.methods(), QStringList{u"adapterState"_s});
    QVERIFY(f.printer->lastScanFoundAdapterOff());
    QCOMPARE(f.printer->state(), PrinterConnState::disconnected);
}

// A failed scan still returns what the events brought, in the order seen: A at -90 stays before B
// at -40, where a completed scan would put B first. The listener must be released on this path as
// well.
void TestBluetoothPrinter::scanFailureKeepsWhatWasSeenUnsorted() {
    PrinterFixture f;
    f.onScan = [&f](const QVariantMap&) {
        f.ble().sendEvent(scanResultsEvent({result(u"A"_s, u"a"_s, -90), result(u"B"_s, u"b"_s, -40)}));
        return MethodReply::failure(u"permissionDenied"_s, u"Bluetooth scanning is not permitted"_s);
    };
    QCOMPARE(describe(awaitTask(f.printer->scan())), (QStringList{u"A a -90"_s, u"B b -40"_s}));
    QCOMPARE(f.ble().listenerCount(), 0);
}

void TestBluetoothPrinter::connectChoosesThePrinterService() {
    PrinterFixture f;
    QSignalSpy changed(f.printer.get(), &BluetoothPrinter::changed);
    const PrintOutcome outcome = awaitTask(f.printer->connectTo(receiptPrinter()));
    QVERIFY(outcome.ok);
    QVERIFY(!outcome.message);
    QCOMPARE(f.methods(), (QStringList{u"connect"_s, u"discoverServices"_s}));
    const QVariantMap connect = f.callsOf(u"connect"_s).first();
    QCOMPARE(connect.value(u"remoteId"_s).toString(), u"AA:01"_s);
    QCOMPARE(connect.value(u"timeoutMs"_s).toInt(), 12000);
    // The short disconnected state between connecting and connected is part of the expected
    // sequence, so code that follows the changed signal has to cope with it.
    QCOMPARE(f.states, (QList<PrinterConnState>{PrinterConnState::connecting, PrinterConnState::disconnected,
                                                PrinterConnState::connected}));
    QVERIFY(f.printer->isConnected());
    QCOMPARE(f.printer->current()->id, u"AA:01"_s);
    // A lower bound, because the signal may also fire without a change of state, which the states
    // list leaves out.
    QVERIFY(changed.count() >= 3);

    QVERIFY(awaitTask(f.printer->sendBytes("ping")).ok);
    const QVariantMap write = f.writes().first();
    QCOMPARE(write.value(u"remoteId"_s).toString(), u"AA:01"_s);
    QCOMPARE(write.value(u"serviceUuid"_s).toString(), kFf00);
    QCOMPARE(write.value(u"characteristicUuid"_s).toString(), kFf02);
    QCOMPARE(write.value(u"value"_s).toByteArray(), QByteArray("ping"));
    // The fixture's characteristic takes both kinds of write, so the faster one without response
    // is expected.
    QCOMPARE(write.value(u"withoutResponse"_s).toBool(), true);
}

// The connection succeeds but discovery finds nothing to write to. The outcome must be an error
// and the open link must be given back, otherwise the device would stay occupied by a printer that
// cannot print.
void TestBluetoothPrinter::connectWithoutWritableCharacteristicIsAnError() {
    PrinterFixture f;
    f.services = {service(kFf00, {characteristic(kFf01, false, false)})};
    const PrintOutcome outcome = awaitTask(f.printer->connectTo(receiptPrinter()));
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.message.value_or(QString()), u"该设备不支持打印（未找到可写通道）"_s);
    QCOMPARE(f.printer->state(), PrinterConnState::error);
    QVERIFY(!f.printer->isConnected());
    QVERIFY(!f.printer->hasDeviceHandle());
    // The link did come up, so this is the current printer; its link is released.
    QCOMPARE(f.printer->current()->id, u"AA:01"_s);
    QCOMPARE(f.methods(), (QStringList{u"connect"_s, u"discoverServices"_s, u"disconnect"_s}));
    QCOMPARE(awaitTask(f.printer->sendBytes("x")).message.value_or(QString()), u"打印机未连接"_s);
}

// The error code and the message both count for the friendly text. In the first row the word
// timeout is in the message, in the second it is in the code alone.
void TestBluetoothPrinter::connectFailureGivesFriendlyText_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("time-out") << u"connectFailed"_s << u"Timeout after 12000 ms"_s
                              << u"连接超时，请靠近打印机后重试"_s;
    QTest::newRow("service time-out code")
        << u"timeout"_s << u"no link"_s << u"连接超时，请靠近打印机后重试"_s;
    QTest::newRow("switched off") << u"notFound"_s << u"no such device"_s
                                  << u"找不到该打印机，请确认已开机"_s;
    QTest::newRow("permission") << u"permissionDenied"_s << u"denied"_s
                                << u"缺少蓝牙权限，请在系统设置中授权"_s;
    QTest::newRow("no Bluetooth service") << u"unsupported"_s << u"Bluetooth LE"_s << u"打印机连接失败"_s;
}

void TestBluetoothPrinter::connectFailureGivesFriendlyText() {
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    PrinterFixture f;
    f.onConnect = [code, message](const QVariantMap&) {
        return MethodReply::failure(code, message);
    };
    const PrintOutcome outcome = awaitTask(f.printer->connectTo(receiptPrinter()));
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.message.value_or(QString()), expected);
    QCOMPARE(f.printer->state(), PrinterConnState::error);
    QVERIFY(!f.printer->hasDeviceHandle());
    // The link never came up, so no current printer is set and there is nothing to disconnect.
    // This differs from the case without a writable characteristic, where the device stays
    // current.
    QVERIFY(!f.printer->current());
    QCOMPARE(f.methods(), QStringList{u"connect"_s});
}

void TestBluetoothPrinter::connectReplacesThePreviousLink() {
    PrinterFixture f;
    f.connect(receiptPrinter(u"AA:01"_s));
    QVERIFY(awaitTask(f.printer->connectTo(receiptPrinter(u"BB:02"_s))).ok);
    // The old link is released before the new connection is asked for. The list starts with
    // disconnect because the fixture cleared the calls of the first connection.
    QCOMPARE(f.methods(), (QStringList{u"disconnect"_s, u"connect"_s, u"discoverServices"_s}));
    QCOMPARE(f.callsOf(u"disconnect"_s).first().value(u"remoteId"_s).toString(), u"AA:01"_s);
    QCOMPARE(f.printer->current()->id, u"BB:02"_s);
    // A drop reported for the old printer no longer concerns us.
    f.ble().sendEvent(dropEvent(u"AA:01"_s));
    // The event must have been delivered before the check, or the printer would still look
    // connected just because it had not heard of the drop.
    testsupport::drainChannels(f.engine.messenger());
    QVERIFY(f.printer->isConnected());
}

void TestBluetoothPrinter::laterConnectOvertakesAnEarlierOne() {
    PrinterFixture f;
    // Both operations start before the event loop runs again, so the second one overtakes the
    // first while that is still waiting for its reply.
    Started<PrintOutcome> first(f.printer->connectTo(receiptPrinter(u"AA:01"_s)));
    Started<PrintOutcome> second(f.printer->connectTo(receiptPrinter(u"BB:02"_s)));
    QVERIFY(second.result().ok);
    QVERIFY(!first.result().ok);
    // Gives the overtaken operation time to finish its clean-up, so that late calls are included
    // in the counts below.
    testsupport::drainChannels(f.engine.messenger());
    QVERIFY(f.printer->isConnected());
    QCOMPARE(f.printer->current()->id, u"BB:02"_s);
    // The overtaken link was given up, and only the newer one was explored.
    const auto disconnects = f.callsOf(u"disconnect"_s);
    QCOMPARE(disconnects.size(), 1);
    QCOMPARE(disconnects.first().value(u"remoteId"_s).toString(), u"AA:01"_s);
    QCOMPARE(f.callsOf(u"discoverServices"_s).size(), 1);
    QVERIFY(awaitTask(f.printer->sendBytes("x")).ok);
    QCOMPARE(f.writes().first().value(u"remoteId"_s).toString(), u"BB:02"_s);
}

// A disconnect asked for while a connection is being made has the last word. The pending connect
// must report failure and must not bring the state back to connected when its reply comes in, and
// the link is released exactly once.
void TestBluetoothPrinter::disconnectDuringConnectWins() {
    PrinterFixture f;
    Started<PrintOutcome> connecting(f.printer->connectTo(receiptPrinter()));
    awaitTask(f.printer->disconnect());
    QVERIFY(!connecting.result().ok);
    testsupport::drainChannels(f.engine.messenger());
    QCOMPARE(f.printer->state(), PrinterConnState::disconnected);
    QVERIFY(!f.printer->hasDeviceHandle());
    QCOMPARE(f.callsOf(u"disconnect"_s).size(), 1);
    QCOMPARE(awaitTask(f.printer->sendBytes("x")).message.value_or(QString()), u"打印机未连接"_s);
}

// Chunks hold at most 100 bytes and the last one takes the rest: 250 gives 100, 100 and 50, while
// 101 gives 100 and 1. An exact multiple adds no empty chunk, and the size is the same for both
// kinds of write.
void TestBluetoothPrinter::sendBytesChunksAndPauses_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("withoutResponse");
    QTest::addColumn<QList<int>>("chunks");
    QTest::newRow("250 bytes") << 250 << true << QList<int>{100, 100, 50};
    QTest::newRow("exactly one chunk") << 100 << true << QList<int>{100};
    QTest::newRow("one byte more") << 101 << true << QList<int>{100, 1};
    QTest::newRow("with response") << 250 << false << QList<int>{100, 100, 50};
}

void TestBluetoothPrinter::sendBytesChunksAndPauses() {
    QFETCH(int, size);
    QFETCH(bool, withoutResponse);
    QFETCH(QList<int>, chunks);
    PrinterFixture f;
    // Offers exactly one kind of write, so the printer has no choice and the flag on each write
    // can be compared with the row.
    f.services = {service(kFf00, {characteristic(kFf02, !withoutResponse, withoutResponse)})};
    f.connect();
    const QByteArray bytes = job(size);
    const PrintOutcome outcome = awaitTask(f.printer->sendBytes(bytes));
    QVERIFY(outcome.ok);
    QList<int> sizes;
    QByteArray sent;
    for (const QVariantMap& write : f.writes()) {
        sizes.append(int(write.value(u"value"_s).toByteArray().size()));
        sent += write.value(u"value"_s).toByteArray();
        QCOMPARE(write.value(u"withoutResponse"_s).toBool(), withoutResponse);
    }
    QCOMPARE(sizes, chunks);
    // Joining the chunks must give the job back byte for byte, which the sizes alone would not
    // prove.
    QCOMPARE(sent, bytes);
    // A 20 ms pause after each write, before the next one.
    QList<int> expectedPauses;
    // For three chunks this gives 1, 2, 3: one pause after each write, the last one included.
    for (int i = 1; i <= chunks.size(); ++i)
        expectedPauses.append(i);
    QCOMPARE(f.pausedAfterWrites, expectedPauses);
    for (const auto pause : f.pauses)
        QCOMPARE(pause, 20ms);
    QCOMPARE(f.printer->state(), PrinterConnState::connected);
}

void TestBluetoothPrinter::sendBytesWhileNotConnectedSendsNothing() {
    PrinterFixture f;
    const PrintOutcome outcome = awaitTask(f.printer->sendBytes(job(10)));
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.message.value_or(QString()), u"打印机未连接"_s);
    QVERIFY(f.ble().calls.isEmpty());
}

// An empty job counts as a success on a connected printer, with no write and no pause.
void TestBluetoothPrinter::emptyJobSendsNothing() {
    PrinterFixture f;
    f.connect();
    QVERIFY(awaitTask(f.printer->sendBytes(QByteArray())).ok);
    QVERIFY(f.ble().calls.isEmpty());
    QVERIFY(f.pauses.isEmpty());
}

void TestBluetoothPrinter::dropWhileConnected() {
    PrinterFixture f;
    f.connect();
    f.ble().sendEvent(dropEvent(u"AA:01"_s));
    // The drop arrives through the event channel, so the state changes a little later and has to
    // be polled for.
    QTRY_COMPARE(f.printer->state(), PrinterConnState::disconnected);
    QVERIFY(f.printer->hasDeviceHandle()); // kept, so both tests are needed
    QVERIFY(!f.printer->isConnected());
    const PrintOutcome outcome = awaitTask(f.printer->sendBytes(job(10)));
    QCOMPARE(outcome.message.value_or(QString()), u"打印机未连接"_s);
    QVERIFY(f.writes().isEmpty());
    // The next connect releases the dropped link first.
    QVERIFY(awaitTask(f.printer->connectTo(receiptPrinter())).ok);
    // The device handle survived the drop, so the new connection starts by releasing it. The
    // refused job made no calls, which leaves this disconnect as the first one recorded.
    QCOMPARE(f.methods().first(), u"disconnect"_s);
}

void TestBluetoothPrinter::dropInTheMiddleOfAJobStopsIt() {
    PrinterFixture f;
    f.connect();
    // The printer is switched off while the first chunk goes out.
    f.onWrite = [&f](int index, const QVariantMap&) {
        // The write itself still succeeds, so the job can notice the drop only by checking the
        // connection again before the next chunk. A job of 350 bytes would need four chunks, and
        // just one may go out.
        if (index == 0)
            f.ble().sendEvent(dropEvent(u"AA:01"_s));
        return MethodReply::success(true);
    };
    const PrintOutcome outcome = awaitTask(f.printer->sendBytes(job(350)));
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.message.value_or(QString()), u"打印机未连接"_s);
    QCOMPARE(f.writes().size(), 1);
    QCOMPARE(f.printer->state(), PrinterConnState::disconnected);
}

// The second of four writes fails. The job stops there, so two writes are recorded but a single
// pause, because a failed write is not followed by one. Unlike a drop, this leaves the printer in
// the error state.
void TestBluetoothPrinter::failedWriteStopsTheJob() {
    PrinterFixture f;
    f.connect();
    f.onWrite = [](int index, const QVariantMap&) {
        return index == 1 ? MethodReply::failure(u"busy"_s, u"Device busy"_s) : MethodReply::success(true);
    };
    const PrintOutcome outcome = awaitTask(f.printer->sendBytes(job(350)));
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.message.value_or(QString()), u"打印机忙，请稍后重试"_s);
    QCOMPARE(f.writes().size(), 2);
    QCOMPARE(f.pausedAfterWrites, QList<int>{1});
    QCOMPARE(f.printer->state(), PrinterConnState::error);
    QVERIFY(!f.printer->isConnected());
}

void TestBluetoothPrinter::printerGoneDuringAJob() {
    PrinterFixture f;
    f.connect();
    Started<PrintOutcome> printing(f.printer->sendBytes(job(350)));
    // Destroys the printer while its job waits for the first write. The coroutine has to notice
    // this when it resumes, touch nothing of the printer any more and end with a failure.
    f.printer.reset();
    QVERIFY(!printing.result().ok);
    QCOMPARE(f.writes().size(), 1);
}

// Calling disconnect after a failed connection must not replace the error state with disconnected,
// or the user would lose sight of the failure.
void TestBluetoothPrinter::disconnectKeepsAnErrorVisible() {
    PrinterFixture f;
    f.onConnect = [](const QVariantMap&) {
        return MethodReply::failure(u"timeout"_s, u"no answer"_s);
    };
    QVERIFY(!awaitTask(f.printer->connectTo(receiptPrinter())).ok);
    QCOMPARE(f.printer->state(), PrinterConnState::error);
    awaitTask(f.printer->disconnect());
    QCOMPARE(f.printer->state(), PrinterConnState::error);
    // The next connect starts afresh.
    f.onConnect = [](const QVariantMap&) {
        return MethodReply::success(true);
    };
    // Cleared so that the list covers the new attempt alone. It begins with connecting, which
    // shows that the old error is gone by the first signal.
    f.states.clear();
    QVERIFY(awaitTask(f.printer->connectTo(receiptPrinter())).ok);
    QCOMPARE(f.states, (QList<PrinterConnState>{PrinterConnState::connecting, PrinterConnState::disconnected,
                                                PrinterConnState::connected}));
}

void TestBluetoothPrinter::disconnectReleasesTheLink() {
    PrinterFixture f;
    f.connect();
    awaitTask(f.printer->disconnect());
    QCOMPARE(f.methods(), QStringList{u"disconnect"_s});
    QCOMPARE(f.callsOf(u"disconnect"_s).first().value(u"remoteId"_s).toString(), u"AA:01"_s);
    QCOMPARE(f.printer->state(), PrinterConnState::disconnected);
    QVERIFY(!f.printer->hasDeviceHandle());
    QCOMPARE(f.printer->current()->id, u"AA:01"_s); // remembered for the settings screen
    // Disconnecting again asks the platform nothing.
    awaitTask(f.printer->disconnect());
    // The count stays at 1 because the handle went with the first disconnect, which leaves no link
    // to release.
    QCOMPARE(f.methods().size(), 1);
    // Nothing listens to the printer's link any more.
    QCOMPARE(f.ble().listenerCount(), 0);
}

void TestBluetoothPrinter::printerGoneWhileConnectedClosesTheLink() {
    PrinterFixture f;
    f.connect();
    f.printer.reset();
    // The destructor cannot wait for a reply, so the disconnect it sends shows up in the recorded
    // calls once the channels have been drained.
    testsupport::drainChannels(f.engine.messenger());
    QCOMPARE(f.methods(), QStringList{u"disconnect"_s});
    QCOMPARE(f.callsOf(u"disconnect"_s).first().value(u"remoteId"_s).toString(), u"AA:01"_s);
}

// The rest of a job never reaches the printer connected in its middle.
void TestBluetoothPrinter::connectDuringAJobStopsTheJob() {
    PrinterFixture f;
    f.connect(receiptPrinter(u"AA:01"_s));
    // The first chunk is already on its way to AA:01 when the second connection begins. The job
    // must stay tied to the link it started on; checking just for a connected printer would let
    // the other three chunks go to BB:02.
    Started<PrintOutcome> printing(f.printer->sendBytes(job(350)));
    Started<PrintOutcome> connecting(f.printer->connectTo(receiptPrinter(u"BB:02"_s)));
    QCOMPARE(printing.result().message.value_or(QString()), u"打印机未连接"_s);
    QVERIFY(connecting.result().ok);
    const auto writes = f.writes();
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().value(u"remoteId"_s).toString(), u"AA:01"_s);
    QVERIFY(f.printer->isConnected());
    QCOMPARE(f.printer->current()->id, u"BB:02"_s);
}

// A service that names its UUIDs in the short or braced upper-case form
// still has its printer service recognised, and writes name the full form.
void TestBluetoothPrinter::shortServiceUuidsAreUnderstood() {
    PrinterFixture f;
    // The vendor service comes first and is writable, so it would win as the fallback if 18F0 were
    // not recognised as a printer service. The expected write to 18F0 therefore proves that the
    // short form was understood.
    f.services = {
        service(u"{6E400001-B5A3-F393-E0A9-E50E24DCCA9E}"_s, {characteristic(kVendorTx, true, true)}),
        service(u"18F0"_s, {characteristic(u"2AF1"_s, true, false)})};
    f.connect();
    QVERIFY(awaitTask(f.printer->sendBytes("x")).ok);
    const QVariantMap write = f.writes().first();
    QCOMPARE(write.value(u"serviceUuid"_s).toString(), u"000018f0-0000-1000-8000-00805f9b34fb"_s);
    QCOMPARE(write.value(u"characteristicUuid"_s).toString(), u"00002af1-0000-1000-8000-00805f9b34fb"_s);
    // The chosen characteristic takes just writes with response, while the vendor one takes both,
    // so this flag also shows which of them was picked.
    QCOMPARE(write.value(u"withoutResponse"_s).toBool(), false);
}

// The test class with Q_OBJECT is defined in this source file and not in a header, so the moc
// output has to be included here, after the class.
TALLYPORT_GUILESS_TEST(TestBluetoothPrinter)
#include "test_bluetooth_printer.moc"
