// The Bluetooth LE central's own logic (scans, time limits, links that drop)
// over a scripted adapter, since the build machines have no Bluetooth hardware.

#include "ble_channel.h"
#include "scripted_radio.h"
#include "test_engine.h"
#include "test_registry.h"

#include "plugins/ble_central/ble_central_plugin.h"

#include <engine/messenger.h>

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using blechannel::Call;
using blechannel::call;
using blechannel::describe;
using blechannel::EventLog;

namespace {
// Both have the five colons that ScriptedRadio::createLink() asks for.
const QString kPrinter = u"AA:BB:CC:00:00:01"_s;
const QString kOther = u"AA:BB:CC:00:00:02"_s;
const QString kFf00 = u"0000ff00-0000-1000-8000-00805f9b34fb"_s;
const QString kFf02 = u"0000ff02-0000-1000-8000-00805f9b34fb"_s;

// Runs the plugin over a scripted radio whose device offers one service with one characteristic.
// Ownership of the radio passes to the plugin, so the raw pointer is for use only while the plugin
// lives.
struct Service {
    explicit Service(BleCentralOptions options = {}) {
        auto scripted = std::make_unique<ScriptedRadio>();
        radio = scripted.get();
        radio->device.services = {{kFf00, {{kFf02, false, true, true, false, false}}}};
        plugin = new BleCentralPlugin(engine.messenger(), &owner, std::move(scripted), options);
    }
    // Members are destroyed after this body, so the engine and the owner outlive the plugin.
    // Deleting null does nothing, which lets a test delete the plugin itself as long as it clears
    // the pointer.
    ~Service() {
        testsupport::drainChannels(engine.messenger());
        delete plugin;
    }
    engine::Messenger& messenger() { return engine.messenger(); }

    testsupport::TestEngine engine;
    QObject owner;
    BleCentralPlugin* plugin = nullptr;
    ScriptedRadio* radio = nullptr;
};

// Addresses the one characteristic that Service scripts and asks for an acknowledged write.
QVariantMap writeArguments(const QByteArray& value) {
    return {{u"remoteId"_s, kPrinter},
            {u"serviceUuid"_s, kFf00},
            {u"characteristicUuid"_s, kFf02},
            {u"value"_s, value},
            {u"withoutResponse"_s, false}};
}

// The expected form of one scan result. Tests compare whole maps, so a missing or additional key
// fails as well as a wrong value.
QVariantMap device(const QString& id, const QString& name, int rssi) {
    return {{u"remoteId"_s, id}, {u"name"_s, name}, {u"rssi"_s, rssi}};
}
} // namespace

// Each test body builds its own Service, so no scan, link or event carries over to the next.
class TestBleCentralLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scanListsEachDeviceOnceWithItsLatestSighting_data();
    void scanListsEachDeviceOnceWithItsLatestSighting();
    void overlappingScansAndConnectsAreBusy();
    void connectThatNeverComesUpTimesOut();
    void droppedLinkReportsDisconnected();
    void writesAnswerEvenWhenTheDeviceDoesNot();
    void stoppingServiceAnswersWaitingCalls();
};

// The radio ending the scan normally, the radio ending it with an error, and the client asking for
// the end must all give the same reply and the same events.
void TestBleCentralLogic::scanListsEachDeviceOnceWithItsLatestSighting_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("scan runs out") << u"radio"_s;
    QTest::newRow("radio fails") << u"failure"_s;
    QTest::newRow("stopScan") << u"stopScan"_s;
}

void TestBleCentralLogic::scanListsEachDeviceOnceWithItsLatestSighting() {
    QFETCH(QString, ending);
    Service service;
    EventLog log(service.messenger());
    Call scan(service.messenger(), u"scan"_s, {{u"timeoutMs"_s, 8000}});
    // The request is answered asynchronously, so sightings are sent only once the service has
    // started the radio.
    QTRY_VERIFY(service.radio->scanning);
    QCOMPARE(service.radio->scanTimeoutMs, 8000);

    service.radio->see(kPrinter, u"Printer-A"_s, -70);
    service.radio->see(kOther, QString(), -80);
    service.radio->see(kPrinter, u"Printer-A"_s, -55);
    // Sightings travel as events; the reply itself is due when the scan ends.
    QVERIFY(!scan.answered());
    if (ending == u"radio"_s)
        service.radio->endScan({});
    else if (ending == u"failure"_s)
        service.radio->endScan(u"org.bluez.Error.NotReady"_s);
    else
        QVERIFY(!call(service.messenger(), u"stopScan"_s).isError());

    const auto reply = scan.wait();
    QVERIFY2(!reply.isError(), qPrintable(describe(reply)));
    // First-seen order, latest signal; nameless devices are the caller's to drop.
    const QVariantList expected{device(kPrinter, u"Printer-A"_s, -55), device(kOther, QString(), -80)};
    QCOMPARE(reply.value().toList(), expected);
    QVERIFY(!service.radio->scanning);

    // One event for the start and one for the end. They arrive on their own, apart from the reply,
    // hence the retry.
    QTRY_COMPARE(log.of(u"isScanning"_s).size(), 2);
    QCOMPARE(log.of(u"isScanning"_s).at(0).value(u"value"_s), QVariant(true));
    QCOMPARE(log.of(u"isScanning"_s).at(1).value(u"value"_s), QVariant(false));
    const auto batches = log.of(u"scanResults"_s);
    // Each sighting makes its own batch, so three sightings give three batches although the reply
    // lists two devices. The last batch holds just the printer seen again at -55, not the list so
    // far.
    QCOMPARE(batches.size(), 3);
    QCOMPARE(batches.at(2).value(u"results"_s).toList(), QVariantList{device(kPrinter, u"Printer-A"_s, -55)});
    // The end of the scan comes after its last result.
    QCOMPARE(log.events.constLast().value(u"event"_s).toString(), u"isScanning"_s);
}

void TestBleCentralLogic::overlappingScansAndConnectsAreBusy() {
    Service service;
    Call first(service.messenger(), u"scan"_s, {{u"timeoutMs"_s, 8000}});
    QTRY_VERIFY(service.radio->scanning);
    const auto second = call(service.messenger(), u"scan"_s, {{u"timeoutMs"_s, 8000}});
    QVERIFY(second.isError());
    QCOMPARE(second.error().code, u"busy"_s);
    // The application words its messages from the text.
    QVERIFY(second.error().message.contains(u"busy"_s, Qt::CaseInsensitive));
    // The refused call must leave the first scan running, so this one still ends and answers
    // normally.
    service.radio->endScan({});
    QVERIFY(!first.wait().isError());
    // Once it ended, the next scan runs.
    Call third(service.messenger(), u"scan"_s, {{u"timeoutMs"_s, 8000}});
    // endScan() cleared the flag, so this waits for the third scan to start and cannot be
    // satisfied by the first.
    QTRY_VERIFY(service.radio->scanning);
    service.radio->endScan({});
    QVERIFY(!third.wait().isError());

    // A link that never opens keeps the first connect pending while the second one arrives.
    service.radio->device.opens = false;
    Call connecting(service.messenger(), u"connect"_s, {{u"remoteId"_s, kPrinter}});
    const auto again = call(service.messenger(), u"connect"_s, {{u"remoteId"_s, kPrinter}});
    QCOMPARE(again.error().code, u"busy"_s);
    QVERIFY(again.error().message.contains(u"busy"_s, Qt::CaseInsensitive));
    // Releasing the device ends the attempt; its caller hears so.
    QVERIFY(!call(service.messenger(), u"disconnect"_s, {{u"remoteId"_s, kPrinter}}).isError());
    QCOMPARE(connecting.wait().error().code, u"disconnected"_s);
}

// The scripted link withholds its answer instead of failing, so the 50 ms limit has to be enforced
// by the service.
void TestBleCentralLogic::connectThatNeverComesUpTimesOut() {
    Service service;
    service.radio->device.opens = false;
    EventLog log(service.messenger());
    const auto reply =
        call(service.messenger(), u"connect"_s, {{u"remoteId"_s, kPrinter}, {u"timeoutMs"_s, 50}});
    QVERIFY(reply.isError());
    QCOMPARE(reply.error().code, u"timeout"_s);
    // The application words its message from the text.
    QVERIFY2(reply.error().message.contains(u"timeout"_s, Qt::CaseInsensitive),
             qPrintable(reply.error().message));
    // The attempt is given up, not left to come up later.
    QTRY_VERIFY(!service.radio->liveLink() || service.radio->liveLink()->closed);
    // A refusal with this code shows that the abandoned attempt does not count as a connection.
    const auto write = call(service.messenger(), u"write"_s, writeArguments("x"));
    QCOMPARE(write.error().code, u"notConnected"_s);

    // A device that is reachable again connects normally.
    service.radio->device.opens = true;
    QVERIFY(!call(service.messenger(), u"connect"_s, {{u"remoteId"_s, kPrinter}, {u"timeoutMs"_s, 12000}})
                 .isError());
    // Exactly one event is expected over both attempts: the one that timed out never connected, so
    // it announces nothing.
    QTRY_COMPARE(log.of(u"connectionState"_s).size(), 1);
}

void TestBleCentralLogic::droppedLinkReportsDisconnected() {
    Service service;
    EventLog log(service.messenger());
    QVERIFY(!call(service.messenger(), u"connect"_s, {{u"remoteId"_s, kPrinter}}).isError());
    QVERIFY(!call(service.messenger(), u"discoverServices"_s, {{u"remoteId"_s, kPrinter}}).isError());
    QVERIFY(!call(service.messenger(), u"write"_s, writeArguments("SIZE 40 mm")).isError());
    ScriptedLink* link = service.radio->liveLink();
    QVERIFY(link);
    // The bytes must reach the link as a single write, unaltered and still marked as acknowledged.
    QCOMPARE(link->writes.size(), 1);
    QCOMPARE(link->writes.constFirst().value, QByteArray("SIZE 40 mm"));
    QCOMPARE(link->writes.constFirst().withoutResponse, false);

    link->drop(); // printer switched off
    // The connect gave the first event, so the drop has to give the second.
    QTRY_COMPARE(log.of(u"connectionState"_s).size(), 2);
    QCOMPARE(log.of(u"connectionState"_s).at(1), (QVariantMap{{u"event"_s, u"connectionState"_s},
                                                              {u"remoteId"_s, kPrinter},
                                                              {u"state"_s, u"disconnected"_s}}));
    // No disconnect was requested before this write; the service must have taken the state from
    // the link's signal.
    const auto write = call(service.messenger(), u"write"_s, writeArguments("PRINT 1"));
    QCOMPARE(write.error().code, u"notConnected"_s);
    // Releasing a link that already went down is no failure.
    QVERIFY(!call(service.messenger(), u"disconnect"_s, {{u"remoteId"_s, kPrinter}}).isError());
}

// Covers two failures: a device that stays silent, which the service's own limit of 50 ms has to
// end, and a device that refuses, whose code and text must come through unchanged.
void TestBleCentralLogic::writesAnswerEvenWhenTheDeviceDoesNot() {
    BleCentralOptions options;
    options.writeTimeout = 50ms;
    Service service(options);
    service.radio->device.answersWrites = false;
    QVERIFY(!call(service.messenger(), u"connect"_s, {{u"remoteId"_s, kPrinter}}).isError());
    QVERIFY(!call(service.messenger(), u"discoverServices"_s, {{u"remoteId"_s, kPrinter}}).isError());
    const auto unanswered = call(service.messenger(), u"write"_s, writeArguments("PRINT 1"));
    QCOMPARE(unanswered.error().code, u"timeout"_s);

    // The existing link holds a copy of the old script, so these settings take effect only after
    // the disconnect and connect below create a new link.
    service.radio->device.answersWrites = true;
    service.radio->device.writeError = BleError{u"writeFailed"_s, u"GATT error 0x03"_s};
    QVERIFY(!call(service.messenger(), u"disconnect"_s, {{u"remoteId"_s, kPrinter}}).isError());
    QVERIFY(!call(service.messenger(), u"connect"_s, {{u"remoteId"_s, kPrinter}}).isError());
    // Services were not discovered again on the new link, yet the write must get as far as the
    // device, since the expected text comes from its script.
    const auto refused = call(service.messenger(), u"write"_s, writeArguments("PRINT 1"));
    QCOMPARE(refused.error().code, u"writeFailed"_s);
    QCOMPARE(refused.error().message, u"GATT error 0x03"_s);
}

// Both limits are 3,600,000 ms, one hour, so neither call can be answered by its own time-out;
// deleting the plugin has to do it.
void TestBleCentralLogic::stoppingServiceAnswersWaitingCalls() {
    Service service;
    service.radio->device.opens = false;
    Call connect(service.messenger(), u"connect"_s, {{u"remoteId"_s, kPrinter}, {u"timeoutMs"_s, 3'600'000}});
    Call scan(service.messenger(), u"scan"_s, {{u"timeoutMs"_s, 3'600'000}});
    QTRY_VERIFY(service.radio->scanning);
    QVERIFY(!connect.answered());
    // The member is cleared as the plugin goes, so ~Service() does not delete it twice. From here
    // on service.radio must not be used either, as the plugin owned it.
    delete std::exchange(service.plugin, nullptr);
    QCOMPARE(connect.wait().error().code, u"unavailable"_s);
    QCOMPARE(scan.wait().error().code, u"unavailable"_s);
    // And calls after it stopped are answered too.
    QCOMPARE(call(service.messenger(), u"adapterState"_s).error().code, u"unavailable"_s);
}

TALLYPORT_GUILESS_TEST(TestBleCentralLogic)
#include "test_ble_central_logic.moc"
