/*
 * Checks which detections make the camera page's state close its screen, and with what code, using
 * no widgets. Events travel from the scripted camera through the engine's messenger to the state,
 * which closes a scripted host; detect() collects that result and reopens the host, so one test
 * can send several detections. Time is the member m_now, which the tests move by hand, so the
 * repeat window is checked to the millisecond without waiting. init() builds engine, host and
 * state afresh for each data row, and cleanup() takes them down with the state first.
 */
#include "await_task.h"
#include "scripted_screen_host.h"
#include "test_engine.h"
#include "test_registry.h"

#include "scan/camera_scan_page_state.h"
#include "scan/camera_scanner_controller.h"

#include <QCoreApplication>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One detection event: the raw values it carries, and how long after the previous one it comes.
struct Detection {
    QStringList rawValues;
    std::chrono::milliseconds after;
};

} // namespace

using Detections = QList<Detection>;
// Lets Qt Test carry the list as a data column. The macro specialises a Qt template and must stand
// at global scope, which is why the alias is outside the unnamed namespace.
Q_DECLARE_METATYPE(Detections)

class TestCameraScanPageState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void returnsTheFirstUsableCodeUnlessItRepeats_data();
    void returnsTheFirstUsableCodeUnlessItRepeats();
    void aDetectionAfterThePageWentIsIgnored();

private:
    void detect(const QStringList& rawValues);

    // Engine and host are declared before the state that refers to them; members are destroyed in
    // reverse order, so the state would go first even without cleanup().
    std::unique_ptr<testsupport::TestEngine> m_engine;
    std::unique_ptr<testsupport::ScriptedScreenHost> m_host;
    // What the page was closed with, detection after detection.
    QVariantList m_returned;
    std::unique_ptr<CameraScanPageState> m_state;
    std::chrono::steady_clock::time_point m_now;
};

void TestCameraScanPageState::init() {
    m_engine = std::make_unique<testsupport::TestEngine>();
    m_host = std::make_unique<testsupport::ScriptedScreenHost>();
    // Qt Test uses one object for all rows, so results of the row before would otherwise remain.
    m_returned.clear();
    m_state = std::make_unique<CameraScanPageState>(m_engine->messenger(), *m_host);
    // Far from the clock's epoch, where the last code's time starts.
    m_now = std::chrono::steady_clock::time_point(1h);
    // The lambda reads m_now at each call, so moving the member is enough to move the state's
    // clock.
    m_state->setClock([this] { return m_now; });
    testsupport::awaitTask(m_state->scanner().start());
    QCOMPARE(m_state->scanner().status(), CameraScannerController::Status::running);
}

// The state goes first because it holds references to the messenger and the host. Draining then
// delivers what its destruction left on the channels while the engine still exists.
void TestCameraScanPageState::cleanup() {
    m_state.reset();
    testsupport::drainChannels(m_engine->messenger());
    m_host.reset();
    m_engine.reset();
}

// Sends one detection event and records the code if the state closed the host. Every value is
// labelled ean13, even "ABC123", since the rows vary only values and timing.
void TestCameraScanPageState::detect(const QStringList& rawValues) {
    QVariantList barcodes;
    for (const QString& raw : rawValues)
        barcodes.append(QVariantMap{{u"rawValue"_s, raw}, {u"format"_s, u"ean13"_s}});
    m_engine->cameraScanner().sendEvent(QVariantMap{{u"event"_s, u"detection"_s}, {u"barcodes"_s, barcodes}});
    // Events travel queued, like every channel message.
    QCoreApplication::processEvents();
    // The page stays for the next detection, so that the repeat window shows.
    if (m_host->closedWith) {
        // Leaves the host without a result, so a later detection that is ignored adds nothing to
        // the list.
        m_returned.append(*std::exchange(m_host->closedWith, std::nullopt));
        m_host->shown = true;
    }
}

// A code counts as a repeat if, once trimmed, it equals the last one returned less than 1200 ms
// ago: 1199 is dropped, 1200 is returned. Delays add up, so 0, 1000 and 200 put the third reading
// at 1200 ms after the first, which is returned although the ignored one was only 200 ms earlier.
void TestCameraScanPageState::returnsTheFirstUsableCodeUnlessItRepeats_data() {
    QTest::addColumn<Detections>("detections");
    QTest::addColumn<QVariantList>("returned");
    const QString a = u"6901234567890"_s;
    const QString b = u"6920000000017"_s;
    QTest::newRow("surrounding spaces are trimmed")
        << Detections{{{u" ABC123\t"_s}, 0ms}} << QVariantList{u"ABC123"_s};
    QTest::newRow("first code blank, second taken") << Detections{{{u"  "_s, a, b}, 0ms}} << QVariantList{a};
    QTest::newRow("first code empty, second taken") << Detections{{{QString(), b}, 0ms}} << QVariantList{b};
    QTest::newRow("only blank codes") << Detections{{{QString(), u" "_s}, 0ms}} << QVariantList();
    QTest::newRow("same code 1199 ms later is a repeat")
        << Detections{{{a}, 0ms}, {{a}, 1199ms}} << QVariantList{a};
    QTest::newRow("same code 1200 ms later is returned again")
        << Detections{{{a}, 0ms}, {{a}, 1200ms}} << QVariantList{a, a};
    QTest::newRow("a different code at once") << Detections{{{a}, 0ms}, {{b}, 1ms}} << QVariantList{a, b};
    QTest::newRow("spaces do not make a repeat new")
        << Detections{{{a}, 0ms}, {{u" "_s + a + u" "_s}, 600ms}} << QVariantList{a};
    // The window runs from the code returned; an ignored repeat does not extend it.
    QTest::newRow("an ignored repeat does not extend the window")
        << Detections{{{a}, 0ms}, {{a}, 1000ms}, {{a}, 200ms}} << QVariantList{a, a};
    // Only the last returned code is remembered: the third reading comes 200 ms after the first,
    // but b has taken its place.
    QTest::newRow("back to the first code after another")
        << Detections{{{a}, 0ms}, {{b}, 100ms}, {{a}, 100ms}} << QVariantList{a, b, a};
}

void TestCameraScanPageState::returnsTheFirstUsableCodeUnlessItRepeats() {
    QFETCH(Detections, detections);
    QFETCH(QVariantList, returned);
    for (const Detection& detection : detections) {
        // The clock moves before the event is sent, so the state judges each detection at its own
        // time.
        m_now += detection.after;
        detect(detection.rawValues);
    }
    QCOMPARE(m_returned, returned);
    for (const QVariant& code : std::as_const(m_returned))
        QCOMPARE(code.metaType(), QMetaType::fromType<QString>());
}

// The second reading comes 10 ms after the first, well inside the 1200 ms window, so it would be
// dropped as a repeat if the ignored one had been remembered.
void TestCameraScanPageState::aDetectionAfterThePageWentIsIgnored() {
    m_host->shown = false;
    detect({u"6901234567890"_s});
    QVERIFY(m_returned.isEmpty());
    // Not remembered either: the same code on a page shown again is taken at once.
    m_host->shown = true;
    m_now += 10ms;
    detect({u"6901234567890"_s});
    QCOMPARE(m_returned, QVariantList{u"6901234567890"_s});
}

TALLYPORT_GUILESS_TEST(TestCameraScanPageState)
#include "test_camera_scan_page_state.moc"
