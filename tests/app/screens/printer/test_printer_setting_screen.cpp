/*
 * Drives the printer settings screen with simulated clicks over a scripted Bluetooth service and
 * checks what it shows, sends and stores. The fixture answers the radio's method calls from its
 * own fields, so a test sets those, opens the screen in a navigator, then scans, connects or
 * prints through helpers that find widgets by object name. Outcomes are read from the widgets,
 * from the recorded Bluetooth calls, and from the preference file reopened by a second engine.
 * Preference writes travel through the engine's messenger, so its channels are drained before that
 * file is first read.
 */
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "print/bluetooth_printer.h"
#include "print/printer_text_encoder.h"
#include "print_preview.h"
#include "screens/printer/printer_setting_screen.h"
#include "toolkit/animations.h"
#include "toolkit/button.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/navigator.h"
#include "toolkit/paper_preview.h"
#include "toolkit/segmented_control.h"
#include "toolkit/text_label.h"
#include "toolkit/toggle_switch.h"

#include <engine/messenger.h>

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using engine::MethodReply;
using testsupport::awaitTask;

namespace {

// Leaves the "rssi" key out altogether when there is no reading, instead of sending 0, which would
// count as a very strong signal. The screen then shows "信号 -" for that device and lists it last.
QVariantMap scanResult(const QString& id, const QString& name, std::optional<int> rssi) {
    QVariantMap map{{u"remoteId"_s, id}, {u"name"_s, name}};
    if (rssi)
        map.insert(u"rssi"_s, *rssi);
    return map;
}

// The answer to service discovery: one service with a single characteristic that takes writes,
// with or without a response. The test page leaves through "write" calls, so without a writable
// characteristic here the print tests would have nowhere to send it.
QVariantList printerServices() {
    const QVariantMap writable{{u"uuid"_s, u"0000ff02-0000-1000-8000-00805f9b34fb"_s},
                               {u"read"_s, false},
                               {u"write"_s, true},
                               {u"writeWithoutResponse"_s, true},
                               {u"notify"_s, false},
                               {u"indicate"_s, false}};
    return {QVariantMap{{u"uuid"_s, u"0000ff00-0000-1000-8000-00805f9b34fb"_s},
                        {u"characteristics"_s, QVariantList{writable}}}};
}

// What the preference file holds for the printer, read by a second engine
// over the same home, as the next start of the terminal would.
QVariantMap storedPrinterPreferences(const QString& home) {
    // Reading through a separate engine shows what has reached the disk, not what the first engine
    // holds in memory. The caller must drain the first engine's channels beforehand, or a write
    // still on its way would be missed.
    testsupport::TestEngine reread(home);
    std::unique_ptr<platform::Preferences> prefs = awaitTask(platform::Preferences::load(reread.messenger()));
    QVariantMap stored;
    // Keys containing "utf" are picked up in any letter case and under any prefix, so an encoding
    // setting saved under an unexpected name would still turn up and break the exact comparisons
    // below.
    for (const QString& key : prefs->keys())
        if (key.startsWith(u"pda_printer"_s) || key.contains(u"utf"_s, Qt::CaseInsensitive))
            stored.insert(key, prefs->getString(key).value_or(QString()));
    return stored;
}

// The settings screen on a handheld-sized stack over a scripted Bluetooth
// radio: the adapter, scan results and connect answers come from the fields.
struct PrinterScreenFixture : ScreenScopeFixture {
    // The base address is a loopback port where no service is expected; the printer screen is
    // tested through Bluetooth and preferences alone.
    PrinterScreenFixture()
        : ScreenScopeFixture(u"http://127.0.0.1:9/api"_s) {
        // The fields are read at the moment of each call, not when the fixture is built, so a test
        // may change an answer between two steps, such as letting the connection succeed and then
        // making the write fail.
        ble().answer = [this](const QString& method, const QVariant&) {
            if (method == u"adapterState"_s)
                return MethodReply::success(adapter);
            if (method == u"scan"_s) {
                // The hook runs before any result is sent, which is the one point where a test can
                // look at the screen while the scan is still going on.
                if (whileScanning)
                    whileScanning();
                // The devices are sent before the event that ends the scan, and both before the
                // method's own reply, so the list is already delivered when scanning stops.
                ble().sendEvent(QVariantMap{{u"event"_s, u"scanResults"_s}, {u"results"_s, results}});
                ble().sendEvent(QVariantMap{{u"event"_s, u"isScanning"_s}, {u"value"_s, false}});
                return MethodReply::success(true);
            }
            if (method == u"connect"_s) {
                if (whileConnecting)
                    whileConnecting();
                // An empty error text means success. Any other text becomes the message of a
                // failed reply, which the screen has to turn into words for the clerk.
                return connectError.isEmpty() ? MethodReply::success(true)
                                              : MethodReply::failure(u"connectFailed"_s, connectError);
            }
            if (method == u"discoverServices"_s)
                return MethodReply::success(printerServices());
            // Runs before the write is answered, so the hook sees the screen in the middle of
            // printing.
            if (method == u"write"_s && whileWriting)
                whileWriting();
            if (method == u"write"_s)
                return writeError.isEmpty() ? MethodReply::success(true)
                                            : MethodReply::failure(u"writeFailed"_s, writeError);
            // Methods not named above, such as a disconnect, simply succeed.
            return MethodReply::success(true);
        };
    }
    // The encoding flag is static and outlives the fixture. Without this reset a test that
    // switched UTF-8 on would change the bytes and the switch position in the tests after it.
    ~PrinterScreenFixture() { PrinterTextEncoder::useUtf8 = false; }

    // Must come before the helpers that look inside the screen, since the pointer is null until
    // then. Preferences that should count as saved earlier have to be written before this call.
    void open() {
        auto page = std::make_unique<PrinterSettingScreen>(scope);
        // The raw pointer is taken before the page moves into the navigator, which owns it from
        // then on.
        screen = page.get();
        navigator.setRoot(std::move(page));
        navigator.resize(360, 640);
        navigator.show();
        // A window that is not exposed only gives a warning; the test goes on and its own checks
        // decide.
        if (!QTest::qWaitForWindowExposed(&navigator))
            qWarning("the printer settings screen was not exposed");
    }

    testsupport::ScriptedService& ble() { return engine.bleCentral(); }
    // Counts over everything recorded since the list was last cleared. The comparison adds 1 for a
    // match and 0 otherwise.
    int callsOf(const QString& method) {
        int count = 0;
        for (const testsupport::RecordedCall& call : engine.bleCentral().calls)
            count += call.method == method;
        return count;
    }
    // Joins the payloads in call order, so a page sent in several pieces reads the same as one
    // sent whole. Clear the recorded calls first to leave out earlier traffic.
    QByteArray written() {
        QByteArray bytes;
        for (const testsupport::RecordedCall& call : engine.bleCentral().calls)
            if (call.method == u"write"_s)
                bytes += call.arguments.toMap().value(u"value"_s).toByteArray();
        return bytes;
    }

    // Searches the whole tree below the screen and gives null when no child has both the name and
    // the type. Confirmation dialogs are looked up from the navigator's top page instead.
    template <typename T = QWidget> T* find(const QString& name) const { return screen->findChild<T*>(name); }
    // Taps 测试打印 and answers its confirmation; gives the preview it showed.
    QImage testPrint(bool print = true) {
        // The button has to be enabled, so a printer must be connected first; otherwise the click
        // does nothing and the wait below runs out.
        QTest::mouseClick(find<ErpButton>(u"testPrintButton"_s), Qt::LeftButton);
        ConfirmDialog* question = nullptr;
        // Finding a dialog is not enough: it must also be open. If none opens in time a null image
        // is returned, which callers detect with isNull().
        if (!QTest::qWaitFor([&] {
                question = navigator.top()->findChild<ConfirmDialog*>();
                return question && question->isOpen();
            }))
            return {};
        // The picture is taken before the click, because the dialog may be gone once it has been
        // answered.
        const QImage shown = question->preview() ? question->preview()->picture() : QImage();
        QTest::mouseClick(print ? question->confirmButton() : question->cancelButton(), Qt::LeftButton);
        return shown;
    }
    QString title() const { return find<TextLabel>(u"statusTitle"_s)->text(); }
    // The feedback line, or nothing while it is hidden.
    QString status() const {
        // Visibility is judged relative to the screen, so the result depends on the label being
        // hidden within the page and not on whether the window is on show.
        auto* label = find<TextLabel>(u"statusText"_s);
        return label->isVisibleTo(screen) ? label->text() : QString();
    }
    // Gives the visible cards in widget tree order, which the sorting test takes as the order of
    // the list.
    QList<QWidget*> deviceCards() const {
        QList<QWidget*> cards;
        for (QWidget* card : screen->findChildren<QWidget*>())
            if (card->objectName().startsWith(u"printerDevice_"_s) && card->isVisibleTo(screen))
                cards.append(card);
        return cards;
    }
    // Strips the object name's prefix, so "printerDevice_AA:01" gives "AA:01".
    QStringList deviceIds() const {
        QStringList ids;
        for (QWidget* card : deviceCards())
            ids.append(card->objectName().mid(QStringLiteral("printerDevice_").size()));
        return ids;
    }
    // The card on show: a redraw's old cards linger hidden until deleted.
    QWidget* deviceCard(const QString& id) const {
        // Gives null while the card is missing, for instance in the middle of a redraw, so callers
        // check the pointer or retry.
        for (QWidget* card : deviceCards())
            if (card->objectName() == u"printerDevice_"_s + id)
                return card;
        return nullptr;
    }

    void scan() {
        QTest::mouseClick(find<ErpButton>(u"scanButton"_s), Qt::LeftButton);
        // A failed check here leaves only this helper; the calling test is marked as failed but
        // carries on. The same goes for connectTo().
        QVERIFY(QTest::qWaitFor([this] { return !screen->state().scanning(); }));
    }
    void connectTo(const QString& id) {
        // The cards may appear a little after the scan has ended, so the card is waited for before
        // its button is looked up.
        QVERIFY(QTest::qWaitFor([&] { return deviceCard(id) != nullptr; }));
        auto* button = deviceCard(id)->findChild<ErpButton*>(u"connectButton"_s);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // Waits for the progress text to go away instead of for success, so the helper serves
        // failed connections as well.
        QVERIFY(QTest::qWaitFor([this] { return !status().startsWith(u"正在连接"_s); }));
    }
    void choosePaper(const QString& name) {
        QTest::mouseClick(find<SegmentedControl>(u"paperChoice"_s)->segment(name), Qt::LeftButton);
        // Lets the preference write go through, so that a test can read the stored paper straight
        // after choosing it.
        testsupport::drainChannels(engine.messenger());
    }

    // The adapter state as the radio reports it; the tests use "on" and "off".
    QString adapter = u"on"_s;
    QVariantList results;
    QString connectError;
    QString writeError;
    // Optional hooks, called inside the matching Bluetooth call and before its answer. They are
    // skipped while empty.
    std::function<void()> whileConnecting;
    std::function<void()> whileScanning;
    std::function<void()> whileWriting;
    // Declared after the fields the scripted radio reads, so it is destroyed before them: the
    // screen goes away while the answers and hooks still exist.
    Navigator navigator;
    PrinterSettingScreen* screen = nullptr;
};

} // namespace

// Each test builds its own fixture, so home directory and recorded calls are not carried over by
// the test class. A slot ending in _data supplies the rows for the slot of the same name, which
// then runs once per row.
class TestPrinterSettingScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so that no check has to allow for an animation still under
    // way.
    void initTestCase() { Animations::setEnabled(false); }

    void theSavedPaperIsChosenOnOpening_data();
    void theSavedPaperIsChosenOnOpening();
    void thePaperIsKeptButTheEncodingIsNot();
    void scanResultsAreListedStrongestFirst();
    void aScanThatFindsNothingSaysWhy_data();
    void aScanThatFindsNothingSaysWhy();
    void connectingKeepsThePrinterAndDisconnectingSaysSo();
    void aFailedConnectionSaysWhyAndKeepsNothing();
    void theSavedPrinterIsReconnectedOnOpening_data();
    void theSavedPrinterIsReconnectedOnOpening();
    void aConnectionFinishingAfterTheScreenClosedKeepsNothing();
    void theTestPageFitsThePaperAndTheEncoding_data();
    void theTestPageFitsThePaperAndTheEncoding();
    void aTestPrintThatCannotGoOutSaysWhy();
};

// A missing or unknown value has to fall back to the 58 mm paper. The first row uses a null
// string, which the test takes as "store nothing at all".
void TestPrinterSettingScreen::theSavedPaperIsChosenOnOpening_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("selected");
    QTest::newRow("nothing stored") << QString() << u"mm58"_s;
    QTest::newRow("80 mm") << u"mm80"_s << u"mm80"_s;
    QTest::newRow("58 mm") << u"mm58"_s << u"mm58"_s;
    QTest::newRow("unknown value") << u"A4"_s << u"mm58"_s;
}

void TestPrinterSettingScreen::theSavedPaperIsChosenOnOpening() {
    QFETCH(QString, stored);
    QFETCH(QString, selected);
    PrinterScreenFixture f;
    if (!stored.isNull())
        QVERIFY(awaitTask(f.rootPrefs->setString(u"pda_printer_paper"_s, stored)));
    f.open();
    auto* paper = f.find<SegmentedControl>(u"paperChoice"_s);
    // Retried because the saved paper may arrive only after the screen is already showing.
    QTRY_COMPARE(paper->currentValue(), selected);
    QCOMPARE(paper->segment(selected)->text(), selected == u"mm80"_s ? u"80mm 小票"_s : u"58mm 小票"_s);
    QCOMPARE(f.status(), QString());
    // With no printer saved, opening the screen must not try to connect.
    QCOMPARE(f.callsOf(u"connect"_s), 0);
}

void TestPrinterSettingScreen::thePaperIsKeptButTheEncodingIsNot() {
    PrinterScreenFixture f;
    f.open();
    // Lets the loading started by opening finish first, so it cannot land on top of the choice
    // made next.
    testsupport::drainChannels(f.engine.messenger());
    f.choosePaper(u"mm80"_s);
    QCOMPARE(f.screen->state().paper(), PaperSize::mm80);
    auto* utf8 = f.find<ToggleSwitch>(u"utf8Switch"_s);
    QVERIFY(!utf8->isChecked());
    QTest::mouseClick(utf8, Qt::LeftButton);
    QVERIFY(PrinterTextEncoder::useUtf8);
    testsupport::drainChannels(f.engine.messenger());

    // The whole map is compared, so an encoding key or any other printer key in the file would
    // fail the test. The flag itself was on a moment ago, which shows it lives in memory only.
    QCOMPARE(storedPrinterPreferences(f.engine.homeDir()),
             (QVariantMap{{u"pda_printer_paper"_s, u"mm80"_s}}));
    // Switching back is as immediate, and still nothing is kept.
    QTest::mouseClick(utf8, Qt::LeftButton);
    QVERIFY(!PrinterTextEncoder::useUtf8);
    f.choosePaper(u"mm58"_s);
    QCOMPARE(storedPrinterPreferences(f.engine.homeDir()),
             (QVariantMap{{u"pda_printer_paper"_s, u"mm58"_s}}));
}

// Four devices go in and three are listed. D has the strongest signal but no name and is dropped;
// C at -55 comes before A at -80, and B, without a reading, goes last.
void TestPrinterSettingScreen::scanResultsAreListedStrongestFirst() {
    PrinterScreenFixture f;
    f.results = {scanResult(u"A"_s, u"BT-58 小票"_s, -80), scanResult(u"B"_s, u"TSC 标签"_s, std::nullopt),
                 scanResult(u"C"_s, u"Printer-C"_s, -55), scanResult(u"D"_s, QString(), -30)};
    f.open();
    QVERIFY(f.deviceCards().isEmpty());
    QVERIFY(!f.find(u"devicesHeading"_s)->isVisibleTo(f.screen));
    auto* scanButton = f.find<ErpButton>(u"scanButton"_s);
    QStringList duringScan;
    // Records the button and the status from inside the scan call. Checking after scan() would be
    // too late, as the helper returns when scanning is over.
    f.whileScanning = [&] {
        duringScan << scanButton->label() << (scanButton->isEnabled() ? u"enabled"_s : u"disabled"_s)
                   << f.status();
    };
    f.scan();
    QCOMPARE(duringScan, (QStringList{u"搜索中…"_s, u"disabled"_s, u"正在搜索附近蓝牙设备…"_s}));
    // The count is of listed devices, so the nameless one is not included: 4 found, 3 reported.
    QCOMPARE(f.status(), u"找到 3 台设备"_s);
    QTRY_COMPARE(f.deviceIds(), (QStringList{u"C"_s, u"A"_s, u"B"_s}));
    QVERIFY(f.find(u"devicesHeading"_s)->isVisibleTo(f.screen));
    QVERIFY(f.deviceCard(u"C"_s) && f.deviceCard(u"B"_s));
    // The subtitle joins a guess at the kind of printer with the signal. "Printer-C" passes as a
    // receipt printer, while "TSC 标签" is flagged as a probable label printer but still offered.
    QCOMPARE(f.deviceCard(u"C"_s)->findChild<TextLabel*>(u"deviceSubtitle"_s)->text(),
             u"小票机 · 信号 -55"_s);
    QCOMPARE(f.deviceCard(u"B"_s)->findChild<TextLabel*>(u"deviceSubtitle"_s)->text(),
             u"疑似标签机 · 信号 -"_s);
    QCOMPARE(f.find<ErpButton>(u"scanButton"_s)->label(), u"搜索设备"_s);
    QVERIFY(f.find<ErpButton>(u"scanButton"_s)->isEnabled());
}

void TestPrinterSettingScreen::aScanThatFindsNothingSaysWhy_data() {
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<QString>("message");
    QTest::newRow("no printer nearby") << u"on"_s << u"没有找到设备。请确认打印机已开机且在配对模式"_s;
    QTest::newRow("Bluetooth off") << u"off"_s << u"蓝牙未开启，请先在系统设置里打开蓝牙"_s;
}

// The scan results stay empty in both rows, so the adapter state alone decides which message
// appears.
void TestPrinterSettingScreen::aScanThatFindsNothingSaysWhy() {
    QFETCH(QString, adapter);
    QFETCH(QString, message);
    PrinterScreenFixture f;
    f.adapter = adapter;
    f.open();
    f.scan();
    QCOMPARE(f.status(), message);
    QVERIFY(f.deviceCards().isEmpty());
}

void TestPrinterSettingScreen::connectingKeepsThePrinterAndDisconnectingSaysSo() {
    PrinterScreenFixture f;
    f.results = {scanResult(u"AA:01"_s, u"BT-58"_s, -60), scanResult(u"AA:02"_s, u"BT-80"_s, -70)};
    f.open();
    QCOMPARE(f.title(), u"未连接打印机"_s);
    QVERIFY(!f.find(u"disconnectButton"_s)->isVisibleTo(f.screen));
    QVERIFY(!f.find(u"testPrintButton"_s)->isEnabled());
    f.scan();
    // The second and weaker printer is chosen on purpose: a screen that took the first card's id
    // or name would fail the checks below.
    f.connectTo(u"AA:02"_s);
    QCOMPARE(f.status(), u"已连接 BT-80"_s);
    QCOMPARE(f.title(), u"BT-80"_s);
    QVERIFY(f.find(u"testPrintButton"_s)->isEnabled());
    // Connecting redraws the cards, so both the card and its mark are looked up afresh on each try
    // instead of holding a pointer to a card that may be replaced.
    QTRY_VERIFY(f.deviceCard(u"AA:02"_s) &&
                f.deviceCard(u"AA:02"_s)->findChild<QWidget*>(u"connectedMark"_s));
    QTRY_VERIFY(f.deviceCard(u"AA:01"_s) &&
                f.deviceCard(u"AA:01"_s)->findChild<QWidget*>(u"connectButton"_s));
    testsupport::drainChannels(f.engine.messenger());
    // No paper key is expected, because the paper was never touched: connecting stores just the
    // printer's id and name.
    QCOMPARE(storedPrinterPreferences(f.engine.homeDir()),
             (QVariantMap{{u"pda_printer_id"_s, u"AA:02"_s}, {u"pda_printer_name"_s, u"BT-80"_s}}));

    QTest::mouseClick(f.find<ErpButton>(u"disconnectButton"_s), Qt::LeftButton);
    QTRY_COMPARE(f.status(), u"已断开"_s);
    QCOMPARE(f.title(), u"未连接打印机"_s);
    QVERIFY(!f.find(u"testPrintButton"_s)->isEnabled());
    QTRY_VERIFY(f.deviceCard(u"AA:02"_s) &&
                f.deviceCard(u"AA:02"_s)->findChild<QWidget*>(u"connectButton"_s));
    // The printer stays remembered for the next visit.
    QCOMPARE(storedPrinterPreferences(f.engine.homeDir()).value(u"pda_printer_id"_s), QVariant(u"AA:02"_s));
}

void TestPrinterSettingScreen::aFailedConnectionSaysWhyAndKeepsNothing() {
    PrinterScreenFixture f;
    f.results = {scanResult(u"AA:01"_s, u"BT-58"_s, -60)};
    // The radio's own wording must not reach the clerk; the screen recognises the timeout and
    // shows its own advice.
    f.connectError = u"Connection Timeout after 12000 ms"_s;
    f.open();
    f.scan();
    f.connectTo(u"AA:01"_s);
    QCOMPARE(f.status(), u"连接超时，请靠近打印机后重试"_s);
    QCOMPARE(f.title(), u"未连接打印机"_s);
    testsupport::drainChannels(f.engine.messenger());
    // A printer is stored only after a successful connection, so a failed attempt must leave no id
    // behind for the next opening to retry.
    QVERIFY(storedPrinterPreferences(f.engine.homeDir()).isEmpty());
}

// A failed automatic attempt stays silent, unlike one the clerk starts by hand, and a link that
// already exists is neither repeated nor announced.
void TestPrinterSettingScreen::theSavedPrinterIsReconnectedOnOpening_data() {
    QTest::addColumn<bool>("alreadyConnected");
    QTest::addColumn<QString>("connectError");
    QTest::addColumn<int>("connects");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("title");
    QTest::newRow("reconnected") << false << QString() << 1 << u"已自动连接 BT-58"_s << u"BT-58"_s;
    QTest::newRow("printer away: no message")
        << false << u"device not found"_s << 1 << QString() << u"未连接打印机"_s;
    QTest::newRow("connected already: left alone") << true << QString() << 0 << QString() << u"BT-58"_s;
}

void TestPrinterSettingScreen::theSavedPrinterIsReconnectedOnOpening() {
    QFETCH(bool, alreadyConnected);
    QFETCH(QString, connectError);
    QFETCH(int, connects);
    QFETCH(QString, status);
    QFETCH(QString, title);
    PrinterScreenFixture f;
    QVERIFY(awaitTask(f.rootPrefs->setString(u"pda_printer_id"_s, u"AA:01"_s)));
    QVERIFY(awaitTask(f.rootPrefs->setString(u"pda_printer_name"_s, u"BT-58"_s)));
    // Connects through the shared printer store, not the screen, as if another page had done so
    // earlier.
    if (alreadyConnected)
        QVERIFY(awaitTask(f.stores->printer().connectTo(PrinterDevice{u"AA:01"_s, u"BT-58"_s, -60})).ok);
    // Forgets that first connection, so the count below covers only what opening the screen
    // causes. The error is set afterwards for the same reason: it should affect the screen's
    // attempt alone.
    f.ble().calls.clear();
    f.connectError = connectError;
    f.open();
    // Needed for the row expecting 0 connects: that comparison would pass at once, before a
    // wrongly started attempt had been recorded.
    testsupport::drainChannels(f.engine.messenger());
    QTRY_COMPARE(f.callsOf(u"connect"_s), connects);
    QTRY_COMPARE(f.status(), status);
    QCOMPARE(f.title(), title);
}

void TestPrinterSettingScreen::aConnectionFinishingAfterTheScreenClosedKeepsNothing() {
    // The state alone, on a scripted page that closes while the link comes up.
    PrinterScreenFixture f;
    PrinterSettingState state(f.scope, f.host);
    // Marks the page as closed inside the connect call, so the success reply arrives when there is
    // no longer a page to update.
    f.whileConnecting = [&f] {
        f.host.shown = false;
    };
    awaitTask(state.connectTo(PrinterDevice{u"AA:01"_s, u"BT-58"_s, -60}));
    // The shared printer keeps the link; the closed screen neither says nor stores it.
    QVERIFY(f.stores->printer().isConnected());
    // The progress text is still there because the state stops touching itself once its page is
    // gone; "已连接" here would mean it went on after closing.
    QCOMPARE(state.statusText(), std::optional<QString>(u"正在连接 BT-58…"_s));
    testsupport::drainChannels(f.engine.messenger());
    QVERIFY(storedPrinterPreferences(f.engine.homeDir()).isEmpty());
}

void TestPrinterSettingScreen::theTestPageFitsThePaperAndTheEncoding_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<int>("columns");
    QTest::newRow("58 mm, GBK") << u"mm58"_s << false << 32;
    QTest::newRow("80 mm, GBK") << u"mm80"_s << false << 48;
    QTest::newRow("58 mm, UTF-8") << u"mm58"_s << true << 32;
}

// Prints a real test page and checks the bytes sent against the paper width and the encoding
// chosen on the screen.
void TestPrinterSettingScreen::theTestPageFitsThePaperAndTheEncoding() {
    QFETCH(QString, paper);
    QFETCH(bool, utf8);
    QFETCH(int, columns);
    PrinterScreenFixture f;
    f.results = {scanResult(u"AA:01"_s, u"BT58"_s, -60)};
    f.open();
    testsupport::drainChannels(f.engine.messenger());
    f.choosePaper(paper);
    if (utf8)
        QTest::mouseClick(f.find<ToggleSwitch>(u"utf8Switch"_s), Qt::LeftButton);
    f.scan();
    f.connectTo(u"AA:01"_s);
    // Drops the calls made while scanning and connecting, so written() returns the test page
    // alone.
    f.ble().calls.clear();

    const QImage preview = f.testPrint();
    QTRY_COMPARE(f.status(), u"测试页已发送"_s);
    QVERIFY(!f.screen->state().printing());
    const QByteArray bytes = f.written();
    // The clerk was shown exactly what went to the printer, at its width.
    QVERIFY(!preview.isNull());
    // Rendering the sent bytes again must give the very image the dialog showed, which holds only
    // if preview and print come from the same data.
    QCOMPARE(preview, PrintPreview::render(bytes, columns));
    // Each column is 12 pixels wide: 32 columns give 384 pixels and 48 give 576.
    QCOMPARE(preview.width(), columns * 12);
    // Rules and key/value rows span the paper's columns exactly.
    QVERIFY(bytes.contains(QByteArray(QByteArray(columns, '=') + '\n')));
    // Together with the check above this pins the rule's length: on 58 mm paper a run of 32 is
    // present and a run of 33 is not.
    QVERIFY(!bytes.contains(QByteArray(columns + 1, '=')));
    QVERIFY(bytes.contains(QByteArray(QByteArray(columns, '-') + '\n')));
    // 设备 takes four columns, the name four: the rest is the gap.
    QVERIFY2(bytes.contains(QByteArray(QByteArray(columns - 8, ' ') + "BT58\n")), bytes.toHex().constData());
    // One more space would push the row past the paper's edge. For 32 columns the gap is 32 - 8 =
    // 24 spaces, so 25 must not occur; for 48 columns it is 40.
    QVERIFY(!bytes.contains(QByteArray(QByteArray(columns - 7, ' ') + "BT58")));
    const QByteArray chinese = u"中文测试：入库出库盘点"_s.toUtf8();
    if (utf8) {
        QVERIFY(bytes.contains(chinese));
    } else {
        // Only 中 of "中文测试：" is among the receipt printer's characters.
        QVERIFY(!bytes.contains(chinese));
        // D6 D0 is 中 in GBK. The four characters after it, 文, 测, 试 and the full-width colon, each
        // become one question mark.
        QVERIFY(bytes.contains(QByteArray(QByteArray("\xD6\xD0") + QByteArray(4, '?'))));
    }
}

void TestPrinterSettingScreen::aTestPrintThatCannotGoOutSaysWhy() {
    PrinterScreenFixture f;
    f.results = {scanResult(u"AA:01"_s, u"BT58"_s, -60)};
    f.open();
    // Called on the state directly, because the button is disabled without a connection and a
    // click could not reach this check.
    awaitTask(f.screen->state().testPrint());
    QCOMPARE(f.status(), u"请先连接打印机"_s);
    QCOMPARE(f.callsOf(u"write"_s), 0);

    f.scan();
    f.connectTo(u"AA:01"_s);
    // Set only after connecting; nothing is written until a preview is accepted, so the first
    // refusal below is not affected.
    f.writeError = u"Device busy"_s;
    // Turning the preview down spends no paper.
    QVERIFY(!f.testPrint(false).isNull());
    // Waits for the cancelled run to end before counting, so a late write would not slip past the
    // check for 0.
    QTRY_VERIFY(!f.screen->state().printing());
    QCOMPARE(f.callsOf(u"write"_s), 0);

    auto* print = f.find<ErpButton>(u"testPrintButton"_s);
    QStringList duringPrint;
    f.whileWriting = [&] {
        duringPrint << (print->isBusy() ? u"busy"_s : u"idle"_s) << f.status();
    };
    f.testPrint();
    QTRY_COMPARE(f.status(), u"打印失败：打印机忙，请稍后重试"_s);
    // A single write shows that the failure ends the job: it is not repeated and no further piece
    // is sent.
    QCOMPARE(f.callsOf(u"write"_s), 1);
    QCOMPARE(duringPrint, (QStringList{u"busy"_s, u"正在打印测试页…"_s}));
    QVERIFY(!f.find<ErpButton>(u"testPrintButton"_s)->isBusy());
}

TALLYPORT_TEST(TestPrinterSettingScreen)
#include "test_printer_setting_screen.moc"
