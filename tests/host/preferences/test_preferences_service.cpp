// The preference service with its real files (and the real keyring, which
// does not answer here), driven through the typed client.

#include "await_task.h"
#include "test_engine.h"
#include "test_registry.h"

#include "platform/channel_call.h"
#include "platform/preferences.h"

#include <engine/messenger.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using platform::Preferences;
using testsupport::awaitTask;
using testsupport::TestEngine;

namespace {
// The hand-written secrets.json in filesAreTheUsersAlone spells this key out, so the two must stay
// the same or the old token is not found there.
const QString kToken = u"erp_auth_token"_s;
const QString kSecret = u"eyJhbGciOi.秘密-token.42"_s;

// A file that cannot be opened reads as empty, just like one with no bytes. A check that something
// is not contained therefore passes on a missing file too, unless the test first shows that the
// file has content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QFile does not create folders, so the parents are made first. The result of mkpath is not looked
// at, because a missing folder makes the open below fail anyway.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Shows a missing value distinctly in a comparison.
template <typename T> QVariant shown(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant(u"<none>"_s);
}

// Waits until loading has finished and hands the client to the caller. In each use here the engine
// is declared before the client, so the client is destroyed first.
std::unique_ptr<Preferences> loadPreferences(TestEngine& engine) {
    return awaitTask(Preferences::load(engine.messenger()));
}

// Only builds the path, so it can be called before the file exists, and the result stays usable
// after the engine is gone.
QString secretFile(const TestEngine& engine) {
    return QDir(engine.appDataDir()).filePath(u"secrets.json"_s);
}

// A failed stat gives mode_t(-1), which no expected mode can equal, because a successful result is
// cut to twelve bits.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    // Drops the file type bits: a regular file with st_mode 0100600 comes out as 0600.
    return info.st_mode & 07777;
}

// chmod sets exactly the given mode; unlike file creation, it does not pass through the umask.
bool setMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Lets a test create files as under the loosest umask, and puts it back.
struct OpenUmask {
    // The umask belongs to the whole process, so it also applies to files that a service creates
    // on another thread. With 0, a file requested as 0666 stays 0666, where 022 would have made it
    // 0644.
    OpenUmask()
        : previous(::umask(0)) {}
    // Runs on an early return too, so a failing QVERIFY does not leave the open umask to the tests
    // after it.
    ~OpenUmask() { ::umask(previous); }
    mode_t previous;
};
} // namespace

// Each test builds its own engine, so no client or service passes from one to the next. A restart
// is played by destroying one engine and building another on the same temporary home.
class TestPreferencesService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void valuesSurviveNewServiceInstance();
    void gettersReadTheFileStrictly_data();
    void gettersReadTheFileStrictly();
    void secretsFallBackToOwnerOnlyFile();
    void filesAreTheUsersAlone_data();
    void filesAreTheUsersAlone();
    void badArgumentsAnswerErrors_data();
    void badArgumentsAnswerErrors();
};

// QtTest runs this once before the first test function, so the variable is in place before any
// engine is created.
void TestPreferencesService::initTestCase() {
    // A session bus that is not there: no keyring answers, as on the build
    // machines, and a developer's own keyring is never touched.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tallyport-test-bus");
}

// Stores each kind of value through one engine, destroys it, and reads everything back through a
// second one on the same home. The second client knows nothing of the first, so what it returns
// has come from storage.
void TestPreferencesService::valuesSurviveNewServiceInstance() {
    // Declared outside the block so that the folder outlives the first engine; QTemporaryDir
    // deletes it on destruction.
    QTemporaryDir home;
    QString settingsFile;
    {
        TestEngine engine(home.path());
        settingsFile = engine.settingsFile();
        auto prefs = loadPreferences(engine);
        QVERIFY(prefs);
        QVERIFY(!prefs->containsKey(u"erp_api_base_url"_s));

        // The in-memory copy changes before the service has answered.
        auto pending = prefs->setInt(u"erp_current_store_id"_s, 42);
        QCOMPARE(shown(prefs->getInt(u"erp_current_store_id"_s)), QVariant(42));
        // Still has to be awaited: the read above proves only the copy in memory, this proves the
        // service accepted the write.
        QVERIFY(awaitTask(std::move(pending)));

        QVERIFY(awaitTask(prefs->setString(u"erp_api_base_url"_s, u"http://127.0.0.1:8080/api"_s)));
        // A bare comma separates list entries in a QSettings INI file, so this text has to be
        // written in a way that brings it back as one string.
        QVERIFY(awaitTask(prefs->setString(u"erp_store_name"_s, u"一号店, 北区"_s)));
        QVERIFY(awaitTask(prefs->setBool(u"pda_sound"_s, true)));
        QVERIFY(awaitTask(prefs->setStringList(u"erp_permissions"_s, {u"stock.view"_s, u"*"_s})));
        // One entry leaves no comma in the file, so it looks like plain text there and must still
        // come back as a list.
        QVERIFY(awaitTask(prefs->setStringList(u"erp_enabled_plugins"_s, {u"lot_expiry"_s})));
        QVERIFY(awaitTask(prefs->setStringList(u"pda_empty"_s, {})));
        QVERIFY(awaitTask(prefs->setString(u"erp_user_json"_s, u"{}"_s)));
        QVERIFY(awaitTask(prefs->remove(u"erp_user_json"_s)));
        QVERIFY(!prefs->containsKey(u"erp_user_json"_s));
        // Read now as they will read after a restart.
        QCOMPARE(shown(prefs->getString(u"erp_current_store_id"_s)), QVariant(u"42"_s));
        QVERIFY(!prefs->getBool(u"erp_current_store_id"_s));
        QVERIFY(!prefs->getInt(u"pda_sound"_s));
        QVERIFY(!prefs->getString(u"erp_permissions"_s));
    }

    TestEngine engine(home.path());
    auto prefs = loadPreferences(engine);
    QCOMPARE(shown(prefs->getString(u"erp_api_base_url"_s)), QVariant(u"http://127.0.0.1:8080/api"_s));
    QCOMPARE(shown(prefs->getString(u"erp_store_name"_s)), QVariant(u"一号店, 北区"_s));
    QCOMPARE(shown(prefs->getInt(u"erp_current_store_id"_s)), QVariant(42));
    QCOMPARE(shown(prefs->getBool(u"pda_sound"_s)), QVariant(true));
    QCOMPARE(shown(prefs->getStringList(u"erp_permissions"_s)),
             QVariant((QStringList{u"stock.view"_s, u"*"_s})));
    QCOMPARE(shown(prefs->getStringList(u"erp_enabled_plugins"_s)), QVariant(QStringList{u"lot_expiry"_s}));
    QCOMPARE(shown(prefs->getStringList(u"pda_empty"_s)), QVariant(QStringList{}));
    QVERIFY(!prefs->containsKey(u"erp_user_json"_s));

    // Top level of the file, under exactly the given name: one line to edit.
    const QString text = QString::fromUtf8(readFile(settingsFile));
    // QSettings puts keys without a group under [General].
    QVERIFY2(text.startsWith(u"[General]\n"_s), qPrintable(text));
    // The line breaks on both sides pin a whole line, so a prefixed key or a quoted value would
    // not match.
    QVERIFY2(text.contains(u"\nerp_api_base_url=http://127.0.0.1:8080/api\n"_s), qPrintable(text));
    QVERIFY2(text.contains(u"\nerp_current_store_id=42\n"_s), qPrintable(text));
}

// Each row names a key of the file written in the test and the getter to try on it. The getter
// texts must match the branches there; anything other than string, int or bool is read as a list.
void TestPreferencesService::gettersReadTheFileStrictly_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QVariant>("expected"); // invalid: std::nullopt

    QTest::newRow("text") << u"erp_api_base_url"_s << u"string"_s << QVariant(u"https://erp.test/api"_s);
    QTest::newRow("text is no int") << u"erp_api_base_url"_s << u"int"_s << QVariant();
    QTest::newRow("text is no bool") << u"erp_api_base_url"_s << u"bool"_s << QVariant();
    QTest::newRow("digits") << u"erp_current_store_id"_s << u"int"_s << QVariant(42);
    QTest::newRow("negative") << u"negative"_s << u"int"_s << QVariant(-7);
    // The whole text has to be a number; the leading 4 is not taken on its own.
    QTest::newRow("4x") << u"not_a_number"_s << u"int"_s << QVariant();
    // 4.5 is neither rounded nor cut to 4.
    QTest::newRow("decimal") << u"decimal"_s << u"int"_s << QVariant();
    // 99999999999 is above the int maximum of 2147483647 and must give no value rather than a
    // wrapped one.
    QTest::newRow("overflow") << u"too_big"_s << u"int"_s << QVariant();
    QTest::newRow("number is no bool") << u"erp_current_store_id"_s << u"bool"_s << QVariant();
    QTest::newRow("true") << u"flag_on"_s << u"bool"_s << QVariant(true);
    QTest::newRow("false") << u"flag_off"_s << u"bool"_s << QVariant(false);
    QTest::newRow("1 is no bool") << u"flag_one"_s << u"bool"_s << QVariant();
    QTest::newRow("bool is no int") << u"flag_on"_s << u"int"_s << QVariant();
    QTest::newRow("list") << u"erp_permissions"_s << u"list"_s << QVariant(QStringList{u"a"_s, u"b"_s});
    QTest::newRow("list is no text") << u"erp_permissions"_s << u"string"_s << QVariant();
    QTest::newRow("list is no int") << u"erp_permissions"_s << u"int"_s << QVariant();
    QTest::newRow("one-entry list") << u"erp_enabled_plugins"_s << u"list"_s
                                    << QVariant(QStringList{u"retail"_s});
    // @Invalid() is what QSettings itself writes for an empty string list. The key is present and
    // the list has no entries, unlike the absent key below.
    QTest::newRow("empty list") << u"empty_list"_s << u"list"_s << QVariant(QStringList{});
    QTest::newRow("missing text") << u"absent"_s << u"string"_s << QVariant();
    QTest::newRow("missing int") << u"absent"_s << u"int"_s << QVariant();
    QTest::newRow("missing list") << u"absent"_s << u"list"_s << QVariant();
}

void TestPreferencesService::gettersReadTheFileStrictly() {
    QFETCH(QString, key);
    QFETCH(QString, getter);
    QFETCH(QVariant, expected);
    QTemporaryDir home;
    // Has to come before the path lookup, since the standard locations depend on the home in use,
    // and the file must be in place before the engine starts.
    testsupport::useTestHome(home.path());
    // As an administrator would edit it; everything in the file is text.
    const QString settingsFile = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                     .filePath(u"Tallyport/Tallyport.conf"_s);
    QVERIFY(writeFile(settingsFile, "[General]\n"
                                    "erp_api_base_url=https://erp.test/api\n"
                                    "erp_current_store_id=42\n"
                                    "negative=-7\n"
                                    "not_a_number=4x\n"
                                    "decimal=4.5\n"
                                    "too_big=99999999999\n"
                                    "flag_on=true\n"
                                    "flag_off=false\n"
                                    "flag_one=1\n"
                                    "erp_permissions=a, b\n"
                                    "erp_enabled_plugins=retail\n"
                                    "empty_list=@Invalid()\n"));
    TestEngine engine(home.path());
    // Shows that the service reads the very file written above; otherwise the rows expecting no
    // value could pass for the wrong reason.
    QCOMPARE(engine.settingsFile(), settingsFile);
    auto prefs = loadPreferences(engine);
    // A refused value still counts as present: not_a_number has a key but no int.
    QCOMPARE(prefs->containsKey(key), key != u"absent"_s);

    // Stays invalid when the getter gives nothing, which is how the rows write std::nullopt.
    QVariant actual;
    if (getter == u"string"_s) {
        if (const auto value = prefs->getString(key))
            actual = *value;
    } else if (getter == u"int"_s) {
        if (const auto value = prefs->getInt(key))
            actual = *value;
    } else if (getter == u"bool"_s) {
        if (const auto value = prefs->getBool(key))
            actual = *value;
    } else if (const auto value = prefs->getStringList(key)) {
        actual = *value;
    }
    QCOMPARE(actual, expected);
}

// Follows one secret through three engines on the same home: the first writes it, the second reads
// and deletes it, the third must not find it again.
void TestPreferencesService::secretsFallBackToOwnerOnlyFile() {
    QTemporaryDir home;
    QString settingsFile;
    QString secrets;
    {
        TestEngine engine(home.path());
        settingsFile = engine.settingsFile();
        secrets = secretFile(engine);
        auto prefs = loadPreferences(engine);
        // Makes sure the settings file has content, so that not finding the secret in it later
        // means something.
        QVERIFY(awaitTask(prefs->setString(u"erp_api_base_url"_s, u"http://127.0.0.1:1/api"_s)));
        QVERIFY(!awaitTask(prefs->secureRead(kToken)));

        // Even with a umask that lets everyone read new files.
        const mode_t previous = ::umask(0);
        // The result is kept and checked only after the umask is back, because a failing QVERIFY
        // returns at once and would leave umask 0 in force.
        const bool written = awaitTask(prefs->secureWrite(kToken, kSecret));
        ::umask(previous);
        QVERIFY(written);
        QCOMPARE(shown(awaitTask(prefs->secureRead(kToken))), QVariant(kSecret));
        // Secrets are kept apart from preferences: the key is not listed among them even while a
        // secret is stored.
        QVERIFY(!prefs->containsKey(kToken));
    }
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(secrets).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
    QVERIFY(readFile(secrets).contains(kSecret.toUtf8()));
    const QByteArray preferences = readFile(settingsFile);
    QVERIFY(!preferences.isEmpty());
    QVERIFY(!preferences.contains(kSecret.toUtf8()));
    QVERIFY(!preferences.contains(kToken.toUtf8()));

    {
        TestEngine engine(home.path());
        auto prefs = loadPreferences(engine);
        QVERIFY(!prefs->containsKey(kToken));
        QCOMPARE(shown(awaitTask(prefs->secureRead(kToken))), QVariant(kSecret));
        QVERIFY(awaitTask(prefs->secureDelete(kToken)));
        QVERIFY(!awaitTask(prefs->secureRead(kToken)));
    }
    // The old text must be gone from the disk, not just unreachable through the service.
    QVERIFY(!readFile(secrets).contains(kSecret.toUtf8()));
    TestEngine engine(home.path());
    auto prefs = loadPreferences(engine);
    QVERIFY(!awaitTask(prefs->secureRead(kToken)));
}

void TestPreferencesService::filesAreTheUsersAlone_data() {
    QTest::addColumn<bool>("leftWide");
    QTest::newRow("first start") << false;
    QTest::newRow("left readable by an earlier build") << true;
}

void TestPreferencesService::filesAreTheUsersAlone() {
    QFETCH(bool, leftWide);
    QTemporaryDir home;
    testsupport::useTestHome(home.path());
    const QString settings = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                 .filePath(u"Tallyport/Tallyport.conf"_s);
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString secrets = QDir(dataFolder).filePath(u"secrets.json"_s);
    // Sets the modes explicitly, because those of newly created files and folders depend on the
    // umask the test was started with.
    if (leftWide) {
        QVERIFY(writeFile(settings, "[General]\nerp_store_name=人民路店\n"));
        QVERIFY(writeFile(secrets, R"({"erp_auth_token":"old-token"})"));
        QVERIFY(setMode(settings, 0644));
        QVERIFY(setMode(QFileInfo(settings).absolutePath(), 0755));
        QVERIFY(setMode(secrets, 0644));
        QVERIFY(setMode(dataFolder, 0755));
    }

    // Comes before the engine, so it is in force for everything the service creates, and is undone
    // after the engine is destroyed. Under umask 0, modes of 0600 and 0700 can only come from the
    // service asking for them.
    const OpenUmask everyoneMayRead;
    TestEngine engine(home.path());
    auto prefs = loadPreferences(engine);
    QVERIFY(prefs);
    if (leftWide) {
        // Narrowed at start, before anything is written, and nothing lost.
        QCOMPARE(modeOf(settings), mode_t(0600));
        QCOMPARE(modeOf(secrets), mode_t(0600));
        QCOMPARE(shown(prefs->getString(u"erp_store_name"_s)), QVariant(u"人民路店"_s));
        QCOMPARE(shown(awaitTask(prefs->secureRead(kToken))), QVariant(u"old-token"_s));
    }
    QVERIFY(awaitTask(prefs->setString(u"erp_user_json"_s, uR"({"id":3,"name":"赵敏"})"_s)));
    QVERIFY(awaitTask(prefs->secureWrite(kToken, kSecret)));
    // Proves that the path whose mode is checked next is the file the service really writes.
    QVERIFY(readFile(settings).contains("erp_user_json"));
    QCOMPARE(modeOf(settings), mode_t(0600));
    QCOMPARE(modeOf(QFileInfo(settings).absolutePath()), mode_t(0700));
    QCOMPARE(modeOf(dataFolder), mode_t(0700));
    QCOMPARE(modeOf(secrets), mode_t(0600));

    // Removed by hand while running: written again owner-only.
    QVERIFY(QFile::remove(settings));
    // The umask is still 0 here, so a file recreated without care for its mode would end up wider
    // than 0600.
    QVERIFY(awaitTask(prefs->setInt(u"erp_current_store_id"_s, 1)));
    QCOMPARE(modeOf(settings), mode_t(0600));
}

// Apart from the last row, each call names a real method and has one thing wrong with its
// arguments.
void TestPreferencesService::badArgumentsAnswerErrors_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantMap>("arguments");
    QTest::addColumn<QString>("code");

    const QString bad = u"badArguments"_s;
    QTest::newRow("no key") << u"setString"_s << QVariantMap{{u"value"_s, u"x"_s}} << bad;
    QTest::newRow("empty key") << u"remove"_s << QVariantMap{{u"key"_s, QString()}} << bad;
    // A slash separates groups in QSettings, so a/b would land in a section of its own instead of
    // at the top level.
    QTest::newRow("key as group") << u"setString"_s << QVariantMap{{u"key"_s, u"a/b"_s}, {u"value"_s, u"x"_s}}
                                  << bad;
    QTest::newRow("key not text") << u"secureRead"_s << QVariantMap{{u"key"_s, 5}} << bad;
    QTest::newRow("int for text") << u"setString"_s << QVariantMap{{u"key"_s, u"k"_s}, {u"value"_s, 5}}
                                  << bad;
    // Digits in the file may be read as an int, but a caller has to send a real number.
    QTest::newRow("text for int") << u"setInt"_s << QVariantMap{{u"key"_s, u"k"_s}, {u"value"_s, u"5"_s}}
                                  << bad;
    // 1 << 40 is 1099511627776. Cut to 32 bits it would become 0, so it must be refused, not
    // narrowed.
    QTest::newRow("int too big") << u"setInt"_s
                                 << QVariantMap{{u"key"_s, u"k"_s}, {u"value"_s, qlonglong(1) << 40}} << bad;
    QTest::newRow("int for bool") << u"setBool"_s << QVariantMap{{u"key"_s, u"k"_s}, {u"value"_s, 1}} << bad;
    QTest::newRow("numbers for list")
        << u"setStringList"_s << QVariantMap{{u"key"_s, u"k"_s}, {u"value"_s, QVariantList{1, 2}}} << bad;
    QTest::newRow("secret missing") << u"secureWrite"_s << QVariantMap{{u"key"_s, u"k"_s}} << bad;
    // A different code lets the caller tell an unknown method from a bad argument.
    QTest::newRow("unknown method") << u"setDate"_s << QVariantMap{{u"key"_s, u"k"_s}} << u"notImplemented"_s;
}

// Calls the channel directly, because the typed client gives no way to leave out a key or send a
// value of the wrong type.
void TestPreferencesService::badArgumentsAnswerErrors() {
    QFETCH(QString, method);
    QFETCH(QVariantMap, arguments);
    QFETCH(QString, code);
    TestEngine engine;
    const engine::MethodReply reply =
        awaitTask(platform::callChannel(engine.messenger(), u"tallyport/preferences"_s, method, arguments));
    QVERIFY(reply.isError());
    QCOMPARE(reply.error().code, code);

    // Nothing was stored on the way.
    auto prefs = loadPreferences(engine);
    QVERIFY(prefs->keys().isEmpty());
}

TALLYPORT_GUILESS_TEST(TestPreferencesService)
#include "test_preferences_service.moc"
