#include "await_task.h"
#include "main_window.h"
#include "test_engine.h"
#include "test_registry.h"

#include "platform/preferences.h"

#include <engine/engine_view.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kProgram = QString::fromUtf8(TALLYPORT_PROGRAM);
const QStringList kServiceModules{u"libtallyport_camera_scanner.so"_s, u"libtallyport_ble_central.so"_s,
                                  u"libtallyport_scan_sound.so"_s};

// The layout `cmake --install` lays down: the program in bin/, its libraries
// and service modules in lib/tallyport/. Returns the program's path.
QString installCopy(const QTemporaryDir& prefix) {
    const QDir root(prefix.path());
    if (!root.mkpath(u"bin"_s) || !root.mkpath(u"lib/tallyport"_s))
        return {};
    const QDir built = QFileInfo(kProgram).dir();
    for (const QString& library : QStringList{u"libApp.so"_s} + kServiceModules) {
        if (!QFile::copy(built.filePath(library), root.filePath(u"lib/tallyport/"_s + library)))
            return {};
    }
    const QString program = root.filePath(u"bin/Tallyport"_s);
    return QFile::copy(kProgram, program) ? program : QString();
}

// The program started as the clerk starts it, offscreen, in `home`.
void startProgram(QProcess& process, const QString& home, const QString& program = kProgram,
                  const QStringList& extraEnvironment = {}) {
    auto env = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : extraEnvironment)
        env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"HOME"_s, home);
    env.remove(u"XDG_DATA_HOME"_s);
    env.remove(u"XDG_CONFIG_HOME"_s);
    // No keyring: the program must not wait for one.
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/tallyport-test-bus"_s);
    process.setProcessEnvironment(env);
    process.start(program, {});
}

// True once `process` holds the lock file of the data folder.
bool holdsTheLock(const QProcess& process, const QString& lockFile) {
    QFile file(lockFile);
    if (process.state() != QProcess::Running || !file.open(QIODevice::ReadOnly))
        return false;
    return file.readLine().trimmed() == QByteArray::number(process.processId());
}

// A folder holding a copy of the program and, optionally, a libApp.so of our choosing.
struct ProgramCopy {
    QTemporaryDir dir;
    QString program() const { return dir.filePath(u"Tallyport"_s); }
    QString library() const { return dir.filePath(u"libApp.so"_s); }
};
} // namespace

class TestHostStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void windowLoadsTheApplicationAndShowsItsFirstPage();
    void aClerkSignedInBeforeStartsSignedInWithoutNetwork();
    void brokenLibraryIsReportedAsStartFailure_data();
    void brokenLibraryIsReportedAsStartFailure();
    void programExitsNonZeroWithMessageWhenLibraryIsMissing();
    void aSecondStartIsRefusedWhileOneRuns();
    void programFindsItsApplicationLibraryAndDrawsItsFirstScreen_data();
    void programFindsItsApplicationLibraryAndDrawsItsFirstScreen();
    void servicesBuiltAsModulesLoadOnTheirFirstCall_data();
    void servicesBuiltAsModulesLoadOnTheirFirstCall();

private:
    QTemporaryDir m_home;
};

void TestHostStartup::initTestCase() {
    testsupport::useTestHome(m_home.path());
}

void TestHostStartup::windowLoadsTheApplicationAndShowsItsFirstPage() {
    MainWindow window{engine::EngineSettings{QFileInfo(kProgram).absolutePath()}};
    const QRect frame = window.geometry();
    QSignalSpy started(window.engineView(), &engine::EngineView::started);
    QSignalSpy failed(window.engineView(), &engine::EngineView::startFailed);
    window.show();
    QVERIFY(started.wait(10000));
    QCOMPARE(failed.count(), 0);
    // The frame laid down in the interface file survives the content swap.
    QCOMPARE(window.geometry().size(), frame.size());
    QCOMPARE(window.windowTitle(), u"仓立达 · 盘点机"_s);
    // Nobody signed in on this machine yet: the login screen comes first.
    QTRY_VERIFY(window.findChild<QWidget*>(u"loginScreen"_s));
    auto* title = window.findChild<QLabel*>(u"loginTitle"_s);
    QVERIFY(title);
    QCOMPARE(title->text(), u"仓立达 · 盘点机"_s);
}

void TestHostStartup::aClerkSignedInBeforeStartsSignedInWithoutNetwork() {
    QTemporaryDir home;
    {
        // What an earlier run left: a token, the profile, and a service that cannot be reached now.
        testsupport::TestEngine earlier(home.path());
        auto prefs = testsupport::awaitTask(platform::Preferences::load(earlier.messenger()));
        QVERIFY(testsupport::awaitTask(prefs->setString(u"erp_api_base_url"_s, u"http://127.0.0.1:9/api"_s)));
        QVERIFY(testsupport::awaitTask(prefs->secureWrite(u"erp_auth_token"_s, u"kept-token"_s)));
        QVERIFY(testsupport::awaitTask(prefs->setString(u"erp_user_json"_s, uR"({"id":3,"name":"赵敏"})"_s)));
        QVERIFY(testsupport::awaitTask(prefs->setInt(u"erp_current_store_id"_s, 1)));
        QVERIFY(testsupport::awaitTask(prefs->setString(u"erp_store_name"_s, u"人民路店"_s)));
    }
    testsupport::useTestHome(home.path());
    MainWindow window{engine::EngineSettings{QFileInfo(kProgram).absolutePath()}};
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWidget*>(u"homeScreen"_s), 20000);
    QVERIFY(!window.findChild<QWidget*>(u"loginScreen"_s));
    // Let the root settle (its stores read, the network watched) before the
    // window closes: closing must take the application down before the
    // services it still calls on its way out.
    QTest::qWait(500);
    testsupport::useTestHome(m_home.path());
}

void TestHostStartup::brokenLibraryIsReportedAsStartFailure_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("copyEngine");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("corrupt") << QByteArray("\x7f"
                                           "ELF garbage, not a library")
                             << false;
    QTest::newRow("no entry symbol") << QByteArray() << true;
}

void TestHostStartup::brokenLibraryIsReportedAsStartFailure() {
    QFETCH(QByteArray, contents);
    QFETCH(bool, copyEngine);
    QTemporaryDir dir;
    const QString library = dir.filePath(u"libApp.so"_s);
    if (copyEngine) {
        // A real shared library that lacks the entry.
        QVERIFY(QFile::copy(QString::fromUtf8(NO_ENTRY_LIBRARY), library));
    } else if (!contents.isEmpty()) {
        QFile file(library);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    engine::EngineView view(engine::EngineSettings{dir.path()});
    QSignalSpy failed(&view, &engine::EngineView::startFailed);
    QVERIFY(failed.wait(5000));
    QVERIFY(!failed.first().first().toString().isEmpty());
    QVERIFY(!view.isStarted());
}

void TestHostStartup::programExitsNonZeroWithMessageWhenLibraryIsMissing() {
    ProgramCopy copy;
    QVERIFY(QFile::copy(kProgram, copy.program()));
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(env);
    process.start(copy.program(), {});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    QVERIFY2(QString::fromUtf8(process.readAllStandardError()).contains(u"仓立达无法启动"_s),
             "the reason is told");
}

void TestHostStartup::aSecondStartIsRefusedWhileOneRuns() {
    QTemporaryDir home;
    const QString lockFile = home.filePath(u".local/share/Tallyport/Tallyport/tallyport.lock"_s);
    QProcess first;
    startProgram(first, home.path());
    QTRY_VERIFY_WITH_TIMEOUT(holdsTheLock(first, lockFile), 30000);

    // Two terminals of one clerk would replay the same offline queue twice.
    QProcess second;
    startProgram(second, home.path());
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY(second.exitCode() != 0);
    QVERIFY2(QString::fromUtf8(second.readAllStandardError()).contains(u"仓立达已在运行"_s),
             "the reason is told");
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(holdsTheLock(first, lockFile));

    // A terminal that crashed leaves its lock behind; the next start takes it over.
    first.kill();
    QVERIFY(first.waitForFinished(10000));
    QVERIFY(QFile::exists(lockFile));
    QProcess third;
    startProgram(third, home.path());
    QTRY_VERIFY_WITH_TIMEOUT(holdsTheLock(third, lockFile), 30000);
    third.kill();
    QVERIFY(third.waitForFinished(10000));
}

void TestHostStartup::programFindsItsApplicationLibraryAndDrawsItsFirstScreen_data() {
    QTest::addColumn<bool>("installed");
    QTest::newRow("build tree: libApp.so next to the program") << false;
    QTest::newRow("installed: bin/ and lib/tallyport/") << true;
}

// The first-frame line comes only once the application's own screen has been
// painted, so a program that lost its library never writes it.
void TestHostStartup::programFindsItsApplicationLibraryAndDrawsItsFirstScreen() {
    QFETCH(bool, installed);
    QTemporaryDir prefix;
    QString program = kProgram;
    if (installed) {
        program = installCopy(prefix);
        QVERIFY(!program.isEmpty());
    }
    QTemporaryDir home;
    QProcess process;
    startProgram(process, home.path(), program, {u"TALLYPORT_REPORT_FIRST_FRAME=quit"_s});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(process.readAllStandardOutput().startsWith("first-frame "), "the first frame is reported");
}

void TestHostStartup::servicesBuiltAsModulesLoadOnTheirFirstCall_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("answers");
    const QStringList running{u"tallyport/camera_scanner ok"_s, u"tallyport/ble_central unknownDevice"_s,
                              u"tallyport/scan_sound badArguments"_s};
    QTest::newRow("build tree: modules next to the program") << u"build"_s << running;
    QTest::newRow("installed: modules in lib/tallyport/") << u"installed"_s << running;
    // A package that lost a module still starts; the service says why it cannot answer.
    QTest::newRow("module missing") << u"empty"_s
                                    << QStringList{u"tallyport/camera_scanner unavailable"_s,
                                                   u"tallyport/ble_central unavailable"_s,
                                                   u"tallyport/scan_sound unavailable"_s};
}

// The directory the program hands to the registry is where it found
// libApp.so: next to itself in the build tree, lib/tallyport/ when installed.
void TestHostStartup::servicesBuiltAsModulesLoadOnTheirFirstCall() {
    QFETCH(QString, layout);
    QFETCH(QStringList, answers);
    QTemporaryDir prefix;
    QString directory = QFileInfo(kProgram).absolutePath();
    if (layout == u"installed"_s) {
        QVERIFY(!installCopy(prefix).isEmpty());
        directory = prefix.filePath(u"lib/tallyport"_s);
    } else if (layout == u"empty"_s) {
        directory = prefix.path();
    }
    QTemporaryDir home;
    QProcess probe;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"HOME"_s, home.path());
    env.remove(u"XDG_DATA_HOME"_s);
    env.remove(u"XDG_CONFIG_HOME"_s);
    probe.setProcessEnvironment(env);
    probe.start(QString::fromUtf8(SERVICE_MODULE_PROBE), {directory});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    answers.sort();
    QCOMPARE(lines, answers);
}

TALLYPORT_TEST(TestHostStartup)
#include "test_host_startup.moc"
