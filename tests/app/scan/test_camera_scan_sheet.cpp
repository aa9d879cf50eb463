/*
 * Runs the scan sheet in the same fixture as the camera page and pins where its behaviour is its
 * own: other formats, the raw value returned untrimmed, and only the first code of a detection
 * considered. Each test opens the sheet through openSheet, lets the scripted camera or a click end
 * it, and awaits `closed` for the result. The camera's list of calls then shows that a started
 * camera was stopped and a refused one was left alone.
 */
#include "camera_page_fixture.h"
#include "test_registry.h"

#include "scan/camera_scan_sheet.h"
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

using Events = QList<QStringList>;
// Makes the type usable as a data column. Each inner list holds the raw values of one detection,
// and the outer list the detections in the order sent.
Q_DECLARE_METATYPE(Events)

class TestCameraScanSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startsTheCameraForGoodsAndBoxCodes();
    void returnsOneRawValue_data();
    void returnsOneRawValue();
    void aCameraThatCannotStartShowsWhyUntilTheClerkLeaves_data();
    void aCameraThatCannotStartShowsWhyUntilTheClerkLeaves();
};

namespace {
// Hands on the task of f.open, which ends with the code the sheet returned, or an invalid QVariant
// if the clerk left without one.
QCoro::Task<QVariant> openSheet(CameraPageFixture& f) {
    return f.open([](engine::Messenger& messenger) -> std::unique_ptr<Page> {
        return std::make_unique<CameraScanSheet>(messenger);
    });
}
} // namespace

void TestCameraScanSheet::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestCameraScanSheet::startsTheCameraForGoodsAndBoxCodes() {
    CameraPageFixture f;
    auto closed = openSheet(f);
    f.waitUntilStarted();
    const QVariantMap settings = f.camera().calls.first().arguments.toMap();
    QCOMPARE(settings.value(u"formats"_s).toStringList(),
             (QStringList{u"ean13"_s, u"ean8"_s, u"code128"_s, u"code39"_s, u"code93"_s, u"itf"_s,
                          u"qrCode"_s, u"dataMatrix"_s}));
    // Here the service is asked to report changes only, where the camera page asks for every
    // reading and sorts out repeats itself.
    QCOMPARE(settings.value(u"reportOnlyChanges"_s).toBool(), true);

    QCOMPARE(f.navigator->top()->appBar()->title(), u"摄像头扫码"_s);
    QCOMPARE(f.find<IconButton>(u"torchButton"_s)->accessibleName(), u"补光灯"_s);
    QCOMPARE(f.find<IconButton>(u"switchCameraButton"_s)->accessibleName(), u"切换摄像头"_s);
    QCOMPARE(f.find(u"viewfinderFrame"_s)->size(), QSize(260, 180));
    auto* caption = f.find<QLabel>(u"scanHint"_s);
    QCOMPARE(caption->text(), u"将条码对准框内"_s);
    // bottom() is the last row inside the label, so the 1 is taken off to get the free rows: in a
    // view 500 high, a last row of 459 leaves 40.
    QCOMPARE(f.find(u"previewView"_s)->height() - caption->geometry().bottom() - 1, 40);

    QTest::mouseClick(f.find<IconButton>(u"torchButton"_s), Qt::LeftButton);
    QTest::mouseClick(f.find<IconButton>(u"switchCameraButton"_s), Qt::LeftButton);
    // Both clicks are made without waiting in between; the exact list proves that each reached the
    // camera once and in the order pressed.
    QTRY_COMPARE(f.cameraMethods(), (QStringList{u"start"_s, u"toggleTorch"_s, u"switchCamera"_s}));

    f.navigator->back();
    QCOMPARE(awaitTask(std::move(closed)), QVariant());
    QCOMPARE(f.cameraMethods().last(), u"stop"_s);
}

// The rows give the detections and the one string expected. In the last row the first detection
// begins with an empty value, so all of it is passed over, including the usable code behind it,
// and "ABC-1" from the next detection is returned.
void TestCameraScanSheet::returnsOneRawValue_data() {
    QTest::addColumn<Events>("events");
    QTest::addColumn<QString>("result");
    // The field trims what the sheet returns.
    QTest::newRow("the raw value as read") << Events{{u" 6901234567890 "_s}} << u" 6901234567890 "_s;
    QTest::newRow("a second detection before the page has gone")
        << Events{{u"6901234567890"_s}, {u"6920000000017"_s}} << u"6901234567890"_s;
    QTest::newRow("only the first code of a detection counts")
        << Events{{QString(), u"6920000000017"_s}, {u"ABC-1"_s}} << u"ABC-1"_s;
}

// Sends every detection before the sheet can react to the first, so a second code arrives while it
// is already closing. It must neither change the result nor stop the camera again.
void TestCameraScanSheet::returnsOneRawValue() {
    QFETCH(Events, events);
    QFETCH(QString, result);
    CameraPageFixture f;
    auto closed = openSheet(f);
    QPointer<CameraScanSheet> sheet = qobject_cast<CameraScanSheet*>(f.navigator->top());
    f.waitUntilStarted();
    // Running alone must not mark the sheet as done; otherwise the detections that follow would
    // have nothing left to close.
    QVERIFY(!sheet->done());
    // All sent before any is delivered, as a camera reading a code twice in a row does.
    for (const QStringList& rawValues : std::as_const(events))
        f.detect(rawValues);
    QCOMPARE(awaitTask(std::move(closed)), QVariant(result));
    QCOMPARE(f.cameraMethods(), (QStringList{u"start"_s, u"stop"_s}));
}

void TestCameraScanSheet::aCameraThatCannotStartShowsWhyUntilTheClerkLeaves_data() {
    QTest::addColumn<bool>("byKeyboardButton");
    QTest::newRow("the back action") << false;
    QTest::newRow("the keyboard button") << true;
}

// A refused start must leave the sheet open with its explanation; only the clerk closes it, by
// either way out, and the result is an invalid QVariant both times.
void TestCameraScanSheet::aCameraThatCannotStartShowsWhyUntilTheClerkLeaves() {
    QFETCH(bool, byKeyboardButton);
    CameraPageFixture f;
    // Set before the sheet opens, since opening sends start. It refuses every method, not only
    // that one, and the last check shows that nothing else was asked, not even a stop.
    f.camera().answer = [](const QString&, const QVariant&) {
        return engine::MethodReply::failure(u"permissionDenied"_s, u"denied"_s);
    };
    auto closed = openSheet(f);
    // The error view is hidden until the refusal has come back through the channel, hence the wait
    // instead of a direct check.
    QTRY_VERIFY(f.find(u"errorView"_s)->isVisible());
    QCOMPARE(f.find<QLabel>(u"errorHint"_s)->text(),
             u"没有相机权限。\n请在系统设置里允许本应用使用相机，\n或改用底部的键盘输入。"_s);
    if (byKeyboardButton)
        QTest::mouseClick(f.find<ErpButton>(u"keyboardButton"_s), Qt::LeftButton);
    else
        f.navigator->back();
    QCOMPARE(awaitTask(std::move(closed)), QVariant());
    QCOMPARE(f.cameraMethods(), QStringList{u"start"_s});
}

TALLYPORT_TEST(TestCameraScanSheet)
#include "test_camera_scan_sheet.moc"
