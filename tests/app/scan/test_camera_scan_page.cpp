/*
 * Drives the camera page as a clerk and a camera would, through a navigator and a scripted camera,
 * from opening to the value its awaited task yields. Each test opens the page with openPage, waits
 * for the start, acts, closes the page and awaits `closed`, where an invalid QVariant stands for
 * leaving without a code. The list of method names the camera received is the second thing
 * checked, since it shows whether the page started and released the camera exactly once. Every
 * test function builds its own fixture, so only the theme and the animation switch carry over
 * between them.
 */
#include "camera_page_fixture.h"
#include "test_registry.h"

#include "scan/camera_scan_page.h"
#include "scan/camera_view.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/app_bar.h"
#include "toolkit/button.h"
#include "toolkit/icon_button.h"

#include <engine/messenger.h>

#include <QLabel>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::CameraPageFixture;

class TestCameraScanPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startsTheCameraAndShowsItsPicture();
    void closesWithTheCodeAndReleasesTheCamera_data();
    void closesWithTheCodeAndReleasesTheCamera();
    void explainsWhyTheCameraCannotBeUsed_data();
    void explainsWhyTheCameraCannotBeUsed();
    void torchFollowsThePressesTheScannerTook();
};

namespace {
// Not a coroutine itself: it runs at once and hands on the task of f.open, which ends with what
// the page was closed with. The callers declare the fixture before the task, so the task is
// destroyed first.
QCoro::Task<QVariant> openPage(CameraPageFixture& f) {
    return f.open([](engine::Messenger& messenger) -> std::unique_ptr<Page> {
        return std::make_unique<CameraScanPage>(messenger, u"扫商品条码"_s);
    });
}
} // namespace

// Qt Test runs this once, before the first test function, so both settings hold for every test of
// the class.
void TestCameraScanPage::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

// Follows one opening in three steps: the arguments of the start call, the layout over the
// preview, and a frame event on its way into the view.
void TestCameraScanPage::startsTheCameraAndShowsItsPicture() {
    CameraPageFixture f;
    auto closed = openPage(f);
    // Nothing is awaited since openPage, so the page has to be on top as soon as it returns. The
    // cast gives null for another page type, which the next check stops on before the pointer is
    // used.
    auto* page = qobject_cast<CameraScanPage*>(f.navigator->top());
    QVERIFY(page);
    f.waitUntilStarted();
    QCOMPARE(f.cameraMethods(), QStringList{u"start"_s});
    const QVariantMap settings = f.camera().calls.first().arguments.toMap();
    // Order counts here: string lists are compared element by element, so merely reordering the
    // formats in the page fails this check.
    QCOMPARE(settings.value(u"formats"_s).toStringList(),
             (QStringList{u"ean13"_s, u"ean8"_s, u"upcA"_s, u"upcE"_s, u"code128"_s, u"code39"_s, u"itf"_s,
                          u"qrCode"_s}));
    QCOMPARE(settings.value(u"facing"_s).toString(), u"back"_s);
    QCOMPARE(settings.value(u"detectionTimeoutMs"_s).toInt(), 600);
    QCOMPARE(settings.value(u"reportOnlyChanges"_s).toBool(), false);

    QCOMPARE(page->appBar()->title(), u"扫商品条码"_s);
    auto* torch = f.find<IconButton>(u"torchButton"_s);
    QCOMPARE(torch->iconName(), u"flashlight_off"_s);
    QCOMPARE(torch->toolTip(), u"打开手电筒"_s);
    QCOMPARE(f.find<IconButton>(u"switchCameraButton"_s)->accessibleName(), u"切换摄像头"_s);
    QWidget* viewfinder = f.find(u"viewfinderFrame"_s);
    QCOMPARE(viewfinder->size(), QSize(260, 160));
    // The frame lies over the preview; with this attribute mouse events pass it by and reach what
    // is underneath.
    QVERIFY(viewfinder->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto* view = f.find<CameraView>(u"previewView"_s);
    // geometry() is in the parent's coordinates and rect() in the view's own, so the centres are
    // comparable only while the frame's parent shares its origin with the preview.
    QCOMPARE(viewfinder->geometry().center(), view->rect().center());
    auto* hint = f.find<QLabel>(u"scanHint"_s);
    QCOMPARE(hint->text(), u"将条码对准取景框，识别后自动返回"_s);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. In a view 600 high,
    // a label whose last row is 567 leaves 600 - 567 - 1 = 32 rows below it.
    QCOMPARE(view->height() - hint->geometry().bottom() - 1, 32);
    // Regression: the sentence was cut at both ends on a 360-wide terminal.
    QVERIFY(hint->width() >= hint->sizeHint().width());
    QVERIFY(!f.find(u"errorView"_s)->isVisible());

    QImage picture(64, 48, QImage::Format_RGB32);
    // A QImage made from a size has uninitialised pixels; filling it gives the later comparison,
    // which goes by content, something definite to match.
    picture.fill(Qt::darkCyan);
    f.camera().sendEvent(QVariantMap{{u"event"_s, u"frame"_s}, {u"image"_s, picture}});
    QTRY_COMPARE(view->frame(), picture);

    f.navigator->back();
    QCOMPARE(awaitTask(std::move(closed)), QVariant());
}

// `how` picks the action and `result` is what the task must yield. The detected code is sent as "
// 6901234567890 " and expected without its spaces; both ways back expect an invalid QVariant.
void TestCameraScanPage::closesWithTheCodeAndReleasesTheCamera_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QVariant>("result");
    QTest::newRow("a code with spaces around it") << u"detect"_s << QVariant(u"6901234567890"_s);
    QTest::newRow("the back action") << u"back"_s << QVariant();
    QTest::newRow("the app bar's back button") << u"backButton"_s << QVariant();
}

// Closes the page in one of three ways and checks the camera's calls twice: at the moment the top
// page changes, and again after a late code and the page's deletion. The first check catches a
// release that waits for the destructor, the second a repeated stop.
void TestCameraScanPage::closesWithTheCodeAndReleasesTheCamera() {
    QFETCH(QString, how);
    QFETCH(QVariant, result);
    CameraPageFixture f;
    auto closed = openPage(f);
    // Turns null when the page is deleted, which is how the end of the test notices it.
    QPointer<Page> page = f.navigator->top();
    f.waitUntilStarted();
    // What the camera was told by the time the page below is back on top.
    QStringList atClose;
    // Connected once the page is already on top, so the first signal is the one for its closing.
    // The lambda refers to locals while its context object outlives them; firing once also ends
    // the connection.
    connect(
        f.navigator.get(), &Navigator::topChanged, this, [&] { atClose = f.cameraMethods(); },
        Qt::SingleShotConnection);
    if (how == u"detect"_s)
        f.detect({u"  6901234567890 "_s});
    else if (how == u"back"_s)
        f.navigator->back();
    else
        QTest::mouseClick(page->appBar()->backButton(), Qt::LeftButton);
    QCOMPARE(awaitTask(std::move(closed)), result);
    // Released as the page closes, not only once it is deleted later.
    QCOMPARE(atClose, (QStringList{u"start"_s, u"stop"_s}));
    QCOMPARE(f.navigator->top(), f.root);
    // Late codes reach nobody and stop nothing more.
    f.detect({u"6920000000017"_s});
    // The page is deleted some time after it closes, so the test waits for that, then drains the
    // channels. Only then would a second stop, sent by the late code or by the destructor, be in
    // the list.
    QTRY_VERIFY(page.isNull());
    testsupport::drainChannels(f.engine.messenger());
    QCOMPARE(f.cameraMethods(), (QStringList{u"start"_s, u"stop"_s}));
}

// `whileRunning` chooses how the failure arrives: as the refused start, or as an error event
// afterwards. The two codes with a text of their own leave the camera's message out. Other codes
// show the message, "device busy", and fall back to the code itself, "timeout", when the message
// is empty.
void TestCameraScanPage::explainsWhyTheCameraCannotBeUsed_data() {
    QTest::addColumn<bool>("whileRunning");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("hint");
    QTest::newRow("permission denied")
        << false << u"permissionDenied"_s << u"denied by the system"_s
        << u"没有相机权限。\n请在系统设置里允许本应用使用相机，\n或改用底部的键盘输入。"_s;
    QTest::newRow("no camera") << false << u"unsupported"_s << u"this system has no camera"_s
                               << u"这台设备不支持相机扫码。\n请使用扫码枪或键盘输入。"_s;
    QTest::newRow("another code with its message") << false << u"cameraFailed"_s << u"device busy"_s
                                                   << u"相机启动失败：device busy\n可以改用键盘输入。"_s;
    QTest::newRow("another code without a message")
        << false << u"timeout"_s << QString() << u"相机启动失败：timeout\n可以改用键盘输入。"_s;
    QTest::newRow("the running camera fails")
        << true << u"cameraFailed"_s << u"unplugged"_s << u"相机启动失败：unplugged\n可以改用键盘输入。"_s;
}

// Both ways of failing must end in the same screen: the error view replaces frame and hint, and
// the keyboard button closes the page with no code, just as going back does.
void TestCameraScanPage::explainsWhyTheCameraCannotBeUsed() {
    QFETCH(bool, whileRunning);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, hint);
    CameraPageFixture f;
    // The refusal has to be in place before the page opens, because opening is what sends start.
    // Other methods would succeed, so an unwanted stop shows up only in the final list of calls.
    if (!whileRunning) {
        f.camera().answer = [code, message](const QString& method, const QVariant&) {
            return method == u"start"_s ? engine::MethodReply::failure(code, message)
                                        : engine::MethodReply::success(true);
        };
    }
    auto closed = openPage(f);
    f.waitUntilStarted();
    if (whileRunning)
        f.camera().sendEvent(
            QVariantMap{{u"event"_s, u"error"_s}, {u"code"_s, code}, {u"message"_s, message}});

    // The error view exists from the beginning but hidden, so it can be looked up first and then
    // waited for.
    QWidget* errorView = f.find(u"errorView"_s);
    QTRY_VERIFY(errorView->isVisible());
    QCOMPARE(f.find<QLabel>(u"errorHint"_s)->text(), hint);
    QVERIFY(f.find(u"errorIcon"_s)->isVisible());
    QVERIFY(!f.find(u"viewfinderFrame"_s)->isVisible());
    QVERIFY(!f.find(u"scanHint"_s)->isVisible());
    auto* keyboard = f.find<ErpButton>(u"keyboardButton"_s);
    QCOMPARE(keyboard->label(), u"改用键盘输入"_s);
    QVERIFY(keyboard->isVisible());
    QTest::mouseClick(keyboard, Qt::LeftButton);
    QCOMPARE(awaitTask(std::move(closed)), QVariant());
    // A camera that never ran is not stopped; one that failed while running is already released.
    QCOMPARE(f.cameraMethods(), QStringList{u"start"_s});
}

// Holds back the camera's answers to show that the button changes on the answer and not on the
// press, then covers a refusal, a camera switch and an answer that outlives the page.
void TestCameraScanPage::torchFollowsThePressesTheScannerTook() {
    CameraPageFixture f;
    auto closed = openPage(f);
    f.waitUntilStarted();
    // From here the camera holds its light answers until the test releases them.
    QList<engine::ReplyFn> held;
    bool hasLight = true;
    // Installed only after the start, which the fixture's own camera therefore answers. A toggle
    // is refused at once without a light and otherwise held; whatever else the page sends succeeds
    // at once.
    f.engine.messenger().setMethodHandler(
        u"tallyport/camera_scanner"_s,
        [&held, &hasLight](const QString& method, const QVariant&, const engine::ReplyFn& reply) {
            if (method == u"toggleTorch"_s && !hasLight)
                reply(engine::MethodReply::failure(u"torchUnavailable"_s, u"this camera has no light"_s));
            else if (method == u"toggleTorch"_s)
                held.append(reply);
            else
                reply(engine::MethodReply::success(QVariantMap{{u"facing"_s, u"front"_s}}));
        });
    auto* torch = f.find<IconButton>(u"torchButton"_s);
    // The exchange empties `held` before the first reply runs, so a toggle that a reply might set
    // off lands in the fresh list and not in the one being walked.
    const auto answerHeld = [&held] {
        for (const engine::ReplyFn& reply : std::exchange(held, {}))
            reply(engine::MethodReply::success(true));
    };

    QTest::mouseClick(torch, Qt::LeftButton);
    QTRY_COMPARE(held.size(), 1);
    // The call has arrived but is unanswered; this gives a premature change the chance to show.
    // The tooltip names what the next press does, so "打开手电筒" means the light is off.
    QCoreApplication::processEvents();
    QCOMPARE(torch->toolTip(), u"打开手电筒"_s);
    answerHeld();
    QTRY_COMPARE(torch->toolTip(), u"关闭手电筒"_s);
    QCOMPARE(torch->iconName(), u"flashlight_on"_s);
    QCOMPARE(torch->accessibleName(), u"关闭手电筒"_s);

    QTest::mouseClick(torch, Qt::LeftButton);
    QTRY_COMPARE(held.size(), 1);
    // The same `true` as for the first press, yet now the light goes off: the answer says that the
    // press was taken, not whether the light is on.
    answerHeld();
    QTRY_COMPARE(torch->toolTip(), u"打开手电筒"_s);
    QCOMPARE(torch->iconName(), u"flashlight_off"_s);

    // A press the camera refuses changes nothing.
    hasLight = false;
    QTest::mouseClick(torch, Qt::LeftButton);
    // Waiting for the tooltip would prove nothing, as it already has the expected text. Draining
    // makes sure the refusal has been delivered before the check.
    testsupport::drainChannels(f.engine.messenger());
    QCOMPARE(torch->toolTip(), u"打开手电筒"_s);

    // The other camera starts with its light off.
    hasLight = true;
    // The light has to be on before the switch, or its going off could not be seen.
    QTest::mouseClick(torch, Qt::LeftButton);
    QTRY_COMPARE(held.size(), 1);
    answerHeld();
    QTRY_COMPARE(torch->toolTip(), u"关闭手电筒"_s);
    QTest::mouseClick(f.find<IconButton>(u"switchCameraButton"_s), Qt::LeftButton);
    QTRY_COMPARE(torch->toolTip(), u"打开手电筒"_s);

    // A light answer that comes after the page closed touches nothing.
    QTest::mouseClick(torch, Qt::LeftButton);
    // The toggle must have reached the handler before the page closes, so that its answer really
    // is outstanding.
    QTRY_COMPARE(held.size(), 1);
    f.navigator->back();
    QCOMPARE(awaitTask(std::move(closed)), QVariant());
    // No comparison follows. The fixture is still alive while the late answer is delivered, and
    // the test passes if that does no harm.
    answerHeld();
    testsupport::drainChannels(f.engine.messenger());
}

TALLYPORT_TEST(TestCameraScanPage)
#include "test_camera_scan_page.moc"
