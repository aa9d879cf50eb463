/*
 * Runs a real session, with real preferences and a real API client, against a local HTTP server
 * whose answers are scripted, and checks what ends up in memory, in storage and on the wire. A
 * test scripts the answers first, builds a fixture on the server's address, drives login, restore
 * or signOut to its end with awaitTask, and then compares. A restart of the program is imitated by
 * a second fixture on the home directory of the first, so the second session finds what was stored
 * before. One test talks to a development service process instead of scripted answers.
 */
#include "await_task.h"
#include "devserver_process.h"
#include "scripted_http_server.h"
#include "test_engine.h"
#include "test_registry.h"

#include "platform/preferences.h"
#include "state/session.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;

namespace {
// For bodies written as literals. Tests whose body is already a QByteArray, such as a table
// column, call ScriptedAnswer::json directly.
ScriptedAnswer json(int status, const char* body) {
    return ScriptedAnswer::json(status, QByteArray(body));
}

// A session over real preferences and a real client talking to `baseUrl`.
struct SessionFixture {
    // With `home` given, the fixture works on the data of an earlier one. Pass the other fixture's
    // engine.homeDir() to imitate a second start.
    explicit SessionFixture(const QString& baseUrl, const QString& home = {})
        : engine(home)
        , prefs(awaitTask(platform::Preferences::load(engine.messenger())))
        , api(baseUrl)
        , session(api, *prefs) {
        // Keeps the base delay between retries at a millisecond, so that tests with failing
        // answers or a closed port do not spend their time waiting.
        api.setRetryBaseDelay(1ms);
    }
    // The destructor body runs before any member is destroyed, so the messenger still exists while
    // its channels are drained.
    ~SessionFixture() { testsupport::drainChannels(engine.messenger()); }
    // The preferences as a fresh start of the program would find them.
    std::unique_ptr<platform::Preferences> reloadedPrefs() {
        // Loads a second, independent object. Comparing against it shows what was really stored,
        // where `prefs` could still answer from its own memory.
        return awaitTask(platform::Preferences::load(engine.messenger()));
    }
    // The order of these four members matters: they are built from top to bottom and destroyed in
    // reverse. prefs is loaded through the engine's messenger, and session is built on api and
    // *prefs, so it has to come last.
    testsupport::TestEngine engine;
    std::unique_ptr<platform::Preferences> prefs;
    ErpApiClient api;
    ErpSession session;
};

// Used as login answer and as bootstrap answer. The current store is the second in the list, so a
// test expecting store 2 would notice if the first one were simply taken.
const char* const kLoginOk = R"({"token":"t-1","user":{"id":7,"name":"王"},
    "enterprise":{"name":"鲜丰连锁"},"stores":[{"id":1,"name":"总店"},{"id":2,"name":"二店"}],
    "current_store":{"id":2,"name":"二店"}})";
} // namespace

// Qt Test finds these slots by name through moc. A slot X runs once for each row that X_data adds,
// and QFETCH looks columns up by name and type, so a renamed test or column has to be changed in
// both places.
class TestSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginReadsTokenAndUserFromEitherEnvelope_data();
    void loginReadsTokenAndUserFromEitherEnvelope();
    void loginFailureSetsTheMessageToShow_data();
    void loginFailureSetsTheMessageToShow();
    void permissionsAndPluginsFromLoginAndBootstrap_data();
    void permissionsAndPluginsFromLoginAndBootstrap();
    void bootstrapWithoutTheCurrentStoreSwitchesTheStoreHeader();
    void loginPersistsProfileAndKeepsTokenOutOfThePlainFile();
    void restore_data();
    void restore();
    void restoreMovesAPlainTokenIntoTheSecureStore();
    void restoreRenewsAnExpiredTokenAndStaysSignedIn();
    void signOutRemovesTheProfileButKeepsEnterpriseAndAddress();
    void signingOutWhileSigningInStoresNothing();
    void failedRenewalSignsOutSilentlyOnce();
    void signsInAndRestoresAgainstTheDevelopmentService();
    void idsKeepAll64Bits_data();
    void idsKeepAll64Bits();
    void plainTokenNeverStaysInThePlainFile_data();
    void plainTokenNeverStaysInThePlainFile();
    void renewalEndingAfterSignOutIsDropped_data();
    void renewalEndingAfterSignOutIsDropped();
    void restoreSurvivesADeeplyNestedAnswer();
};

// The rows give the same facts in different shapes: at the top level, inside "data", under other
// key names, or without a "user" object.
void TestSession::loginReadsTokenAndUserFromEitherEnvelope_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("token");
    QTest::addColumn<qint64>("userId");
    QTest::addColumn<QString>("userName");
    QTest::newRow("top level") << QByteArray(R"({"token":"abc","user":{"id":7,"name":"王"}})") << u"abc"_s
                               << qint64(7) << u"王"_s;
    QTest::newRow("inside data") << QByteArray(R"({"data":{"token":"abc","user":{"id":7,"name":"王"}}})")
                                 << u"abc"_s << qint64(7) << u"王"_s;
    QTest::newRow("access_token, username")
        << QByteArray(R"({"access_token":"xyz","user":{"id":8,"username":"li"}})") << u"xyz"_s << qint64(8)
        << u"li"_s;
    // Without a "user" object the id and name are taken from the answer itself. The id 9.7 is cut
    // to 9, not rounded to 10.
    QTest::newRow("user fields at top level")
        << QByteArray(R"({"token":"abc","id":9.7,"name":"赵"})") << u"abc"_s << qint64(9) << u"赵"_s;
}

void TestSession::loginReadsTokenAndUserFromEitherEnvelope() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, token);
    QFETCH(qint64, userId);
    QFETCH(QString, userName);
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/login", ScriptedAnswer::json(200, answer));
    // A bootstrap answering 404 must not fail the login, and it leaves the login answer as the
    // only source for the values compared below.
    server.script("GET", "/api/desktop/bootstrap", json(404, "{}"));
    SessionFixture f(server.url(u"/api"_s));
    QSignalSpy changed(&f.session, &ErpSession::changed);

    QVERIFY(awaitTask(f.session.login(u"clerk@example.com"_s, u" pass word "_s)));
    QVERIFY(f.session.isLoggedIn());
    QVERIFY(!f.session.busy());
    QCOMPARE(f.api.token, std::optional<QString>(token));
    QCOMPARE(f.session.user()->id, userId);
    QCOMPARE(f.session.user()->name, userName);
    // Only a lower bound, so further notifications do not break the test.
    QVERIFY(changed.count() >= 2);

    // Comparing the dumped text checks the order of the keys as well as their values. The account
    // is sent under both "email" and "account", and the spaces around the password must arrive
    // untouched.
    const Json body = Json::parse(server.requests("POST", "/api/login").first().body.toStdString());
    QCOMPARE(
        QString::fromStdString(body.dump()),
        uR"({"email":"clerk@example.com","account":"clerk@example.com","password":" pass word ","device_name":"boss"})"_s);
}

// A message from the service is shown as it is. A 200 answer without a usable token counts as a
// failure too and gets a fixed text, and so does a 503 with an empty body.
void TestSession::loginFailureSetsTheMessageToShow_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    QTest::newRow("refused with message")
        << 422 << QByteArray(R"({"message":"账号或密码错误"})") << u"账号或密码错误"_s;
    QTest::newRow("no token") << 200 << QByteArray(R"({"user":{"id":1}})")
                              << u"登录返回数据异常，请联系管理员"_s;
    QTest::newRow("empty token") << 200 << QByteArray(R"({"token":""})")
                                 << u"登录返回数据异常，请联系管理员"_s;
    QTest::newRow("server down") << 503 << QByteArray() << u"服务暂时不可用，请稍后重试"_s;
}

void TestSession::loginFailureSetsTheMessageToShow() {
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/login", ScriptedAnswer::json(status, answer));
    SessionFixture f(server.url(u"/api"_s));
    QVERIFY(!awaitTask(f.session.login(u"a"_s, u"b"_s)));
    QCOMPARE(f.session.error(), std::optional<QString>(error));
    QVERIFY(!f.session.busy());
    QVERIFY(!f.session.isLoggedIn());
    // Asks whether any value was read back, not what it says: a failed login must leave no token
    // behind, not even the empty one from the "empty token" row.
    QVERIFY(!awaitTask(f.prefs->secureRead(QString::fromLatin1(ErpSession::kTokenKey))));
}

// Both answers can carry permissions and plug-ins in several forms. The last two columns are the
// lists the session must hold after both answers are in, order included.
void TestSession::permissionsAndPluginsFromLoginAndBootstrap_data() {
    QTest::addColumn<QByteArray>("login");
    QTest::addColumn<QByteArray>("bootstrap");
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<QStringList>("plugins");
    // "all": true is turned into the entry "*", placed after the listed names.
    QTest::newRow("names + all")
        << QByteArray(R"({"token":"t","id":1,"permissions":{"names":["a","b"],"all":true}})")
        << QByteArray("{}") << QStringList{u"a"_s, u"b"_s, u"*"_s} << QStringList{};
    // In the flag form only the names set to true count, so "b" is left out.
    QTest::newRow("flags in login")
        << QByteArray(R"({"token":"t","id":1,"permissions":{"a":true,"b":false},"plugins":["x"]})")
        << QByteArray("{}") << QStringList{u"a"_s} << QStringList{u"x"_s};
    // The flag form that works in the login yields an empty list here, and that empty list
    // replaces the "p" from the login.
    QTest::newRow("flags in bootstrap give nothing")
        << QByteArray(R"({"token":"t","id":1,"permissions":["p"]})")
        << QByteArray(R"({"data":{"permissions":{"a":true}}})") << QStringList{} << QStringList{};
    // lot_expiry is not in the answer: the session adds it, behind the plug-in that brings it.
    QTest::newRow("food plug-in enables lot expiry")
        << QByteArray(R"({"token":"t","id":1})")
        << QByteArray(R"({"data":{"industry_modules":{"plugins":["food_beverage_grain"]}}})") << QStringList{}
        << QStringList{u"food_beverage_grain"_s, u"lot_expiry"_s};
    // The result holds the bootstrap's list alone; "old" from the login does not show up in it.
    QTest::newRow("retail enables nothing more")
        << QByteArray(R"({"token":"t","id":1,"enabled_plugins":{"old":true}})")
        << QByteArray(R"({"data":{"industry_modules":{"plugins":["retail"]}}})") << QStringList{}
        << QStringList{u"retail"_s};
    // Neither a number in place of a name, nor a text in place of the store list, nor an array in
    // place of "data" may make the login fail.
    QTest::newRow("values of odd types are ignored")
        << QByteArray(
               R"({"token":"t","user":{"id":"12","name":5,"phone":13800138000,"department":{"name":null}},"permissions":7,"stores":"x"})")
        << QByteArray(R"({"data":[]})") << QStringList{} << QStringList{};
}

void TestSession::permissionsAndPluginsFromLoginAndBootstrap() {
    QFETCH(QByteArray, login);
    QFETCH(QByteArray, bootstrap);
    QFETCH(QStringList, permissions);
    QFETCH(QStringList, plugins);
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/login", ScriptedAnswer::json(200, login));
    server.script("GET", "/api/desktop/bootstrap", ScriptedAnswer::json(200, bootstrap));
    SessionFixture f(server.url(u"/api"_s));
    QVERIFY(awaitTask(f.session.login(u"a"_s, u"b"_s)));
    QCOMPARE(f.session.permissions(), permissions);
    QCOMPARE(f.session.enabledPlugins(), plugins);
    // The "?" tells a missing key from an empty list: a missing key would give ["?"] and fail, so
    // the permissions must be written even when there are none.
    QCOMPARE(f.prefs->getStringList(QString::fromLatin1(ErpSession::kPermissionsKey))
                 .value_or(QStringList{u"?"_s}),
             permissions);
}

void TestSession::bootstrapWithoutTheCurrentStoreSwitchesTheStoreHeader() {
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/login", json(200, kLoginOk));
    // The login puts the session into store 2, which is not in this list, so the session has to
    // move to the first store offered, 5.
    server.script("GET", "/api/desktop/bootstrap",
                  json(200, R"({"data":{"stores":[{"id":5,"name":"新店"},{"id":6,"name":"六店"}]}})"));
    server.script("GET", "/api/stock", json(200, "{}"));
    SessionFixture f(server.url(u"/api"_s));
    QVERIFY(awaitTask(f.session.login(u"a"_s, u"b"_s)));
    QCOMPARE(f.session.currentStore()->id, 5);
    QCOMPARE(f.session.stores().size(), 2);
    // A further request is sent only to see its header: the new store must reach the client too,
    // not just the session's own state.
    awaitTask(f.api.get(u"/stock"_s));
    QCOMPARE(server.requests("GET", "/api/stock").first().header("X-Store-Id"), QByteArray("5"));
}

void TestSession::loginPersistsProfileAndKeepsTokenOutOfThePlainFile() {
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/login", json(200, kLoginOk));
    // With the bootstrap failing, everything stored below must come from the login answer alone.
    server.script("GET", "/api/desktop/bootstrap", json(500, "{}"));
    SessionFixture f(server.url(u"/api"_s));
    QVERIFY(awaitTask(f.session.login(u"a"_s, u"b"_s)));
    QCOMPARE(f.session.enterpriseName(), std::optional<QString>(u"鲜丰连锁"_s));
    QCOMPARE(f.session.currentStore()->id, 2);
    QCOMPARE(f.api.storeId, std::optional<qint64>(2));

    auto stored = f.reloadedPrefs();
    // The cached profile is compared as exact text: fields the service did not send are written as
    // null, and the order of the keys is fixed.
    QCOMPARE(
        stored->getString(u"erp_user_json"_s),
        std::optional<QString>(
            uR"({"id":7,"name":"王","email":null,"phone":null,"avatar":null,"position":null,"department_name":null})"_s));
    QCOMPARE(stored->getString(u"erp_enterprise_name"_s), std::optional<QString>(u"鲜丰连锁"_s));
    QCOMPARE(stored->getInt(u"erp_current_store_id"_s), std::optional<int>(2));
    QCOMPARE(stored->getString(u"erp_store_name"_s), std::optional<QString>(u"二店"_s));
    QCOMPARE(awaitTask(stored->secureRead(u"erp_auth_token"_s)), std::optional<QString>(u"t-1"_s));
    // Both stores use the same key name, so the token must be found by the secure read above and
    // be absent from the plain preferences.
    QVERIFY(!stored->containsKey(u"erp_auth_token"_s));
    // Searching the raw bytes also finds a token that was written under some other key or inside
    // another value.
    QFile settings(f.engine.settingsFile());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains("t-1"));
}

void TestSession::restore_data() {
    // What the terminal stored at its last run, what the service answers now,
    // and how the session comes up.
    QTest::addColumn<bool>("tokenStored");
    QTest::addColumn<bool>("serviceUp");
    QTest::addColumn<int>("bootstrapStatus");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("storeName");
    QTest::addColumn<bool>("profileKept");
    // The test plants a profile in each row. Without a token there is no sign-in, but the profile
    // is not removed either.
    QTest::newRow("never signed in") << false << true << 200 << false << QString() << true;
    QTest::newRow("online") << true << true << 200 << true << u"二店"_s << true;
    // Only the id of the last store is planted, not its name, so a session that cannot ask the
    // service shows the placeholder name. The status 0 is never served, because the server is gone
    // by then.
    QTest::newRow("offline") << true << false << 0 << true << u"当前门店"_s << true;
    QTest::newRow("service failing") << true << true << 500 << true << u"当前门店"_s << true;
    // Unlike a failing service, a refusal ends the session: 401 and 403 sign the clerk out and
    // remove the cached profile.
    QTest::newRow("token rejected") << true << true << 401 << false << QString() << false;
    QTest::newRow("store forbidden") << true << true << 403 << false << QString() << false;
}

void TestSession::restore() {
    QFETCH(bool, tokenStored);
    QFETCH(bool, serviceUp);
    QFETCH(int, bootstrapStatus);
    QFETCH(bool, loggedIn);
    QFETCH(QString, storeName);
    QFETCH(bool, profileKept);

    auto server = std::make_unique<testsupport::ScriptedHttpServer>();
    server->script(
        "GET", "/api/desktop/bootstrap",
        ScriptedAnswer::json(bootstrapStatus, bootstrapStatus == 200 ? QByteArray(kLoginOk) : "{}"));
    // The renewal is refused as well, so the 401 row cannot recover by getting a new token.
    server->script("POST", "/api/refresh", json(401, "{}"));
    // Taken now because the server may be destroyed on the next lines, while its address is still
    // needed.
    const QString address = server->url(u"/api"_s);
    if (!serviceUp)
        server.reset(); // nothing listens on the port any more

    // This address is a decoy. The session must take the real one from the preferences, which the
    // comparison of baseUrl() after restore() proves.
    SessionFixture f(u"https://unused.invalid/api"_s);
    awaitTask(f.prefs->setString(u"erp_api_base_url"_s, address));
    if (tokenStored)
        QVERIFY(awaitTask(f.prefs->secureWrite(u"erp_auth_token"_s, u"stored"_s)));
    awaitTask(f.prefs->setString(u"erp_user_json"_s, uR"({"id":3,"name":"旧用户"})"_s));
    awaitTask(f.prefs->setInt(u"erp_current_store_id"_s, 4));
    awaitTask(f.prefs->setString(u"erp_enterprise_name"_s, u"旧企业"_s));

    SessionFixture restarted(u"https://unused.invalid/api"_s, f.engine.homeDir());
    awaitTask(restarted.session.restore());
    QCOMPARE(restarted.api.baseUrl(), address);
    QCOMPARE(restarted.session.isLoggedIn(), loggedIn);
    if (loggedIn)
        QCOMPARE(restarted.session.currentStore()->name, storeName);
    // first() needs at least one recorded request, so the check is skipped where no server is left
    // or no token was stored.
    if (server && tokenStored)
        QCOMPARE(server->requests("GET", "/api/desktop/bootstrap").first().header("Authorization"),
                 QByteArray("Bearer stored"));
    auto stored = restarted.reloadedPrefs();
    // The enterprise name has to survive in each row, while the profile goes only when the service
    // refused the token.
    QCOMPARE(stored->containsKey(u"erp_user_json"_s), profileKept);
    QCOMPARE(stored->containsKey(u"erp_enterprise_name"_s), true);
}

void TestSession::restoreMovesAPlainTokenIntoTheSecureStore() {
    testsupport::ScriptedHttpServer server;
    server.script("GET", "/api/desktop/bootstrap", json(200, kLoginOk));
    SessionFixture f(server.url(u"/api"_s));
    // The token sits in the plain preferences under the key that the secure store uses for it.
    // restore() must move it and sign in with it in the same run.
    awaitTask(f.prefs->setString(u"erp_auth_token"_s, u"plain-token"_s));

    SessionFixture restarted(server.url(u"/api"_s), f.engine.homeDir());
    awaitTask(restarted.session.restore());
    QVERIFY(restarted.session.isLoggedIn());
    QCOMPARE(restarted.api.token, std::optional<QString>(u"plain-token"_s));
    auto stored = restarted.reloadedPrefs();
    QVERIFY(!stored->containsKey(u"erp_auth_token"_s));
    QCOMPARE(awaitTask(stored->secureRead(u"erp_auth_token"_s)), std::optional<QString>(u"plain-token"_s));
}

void TestSession::restoreRenewsAnExpiredTokenAndStaysSignedIn() {
    testsupport::ScriptedHttpServer server;
    // The answers are served in order: the 401 makes the client ask for a new token, and the
    // repeated bootstrap then gets the 200.
    server.script("GET", "/api/desktop/bootstrap", {json(401, "{}"), json(200, kLoginOk)});
    server.script("POST", "/api/refresh", json(200, R"({"token":"renewed"})"));
    SessionFixture f(server.url(u"/api"_s));
    QVERIFY(awaitTask(f.prefs->secureWrite(u"erp_auth_token"_s, u"old"_s)));

    awaitTask(f.session.restore());
    QVERIFY(f.session.isLoggedIn());
    const auto bootstraps = server.requests("GET", "/api/desktop/bootstrap");
    // Guards the at(1) below, which must not be called on a shorter list.
    QVERIFY(bootstraps.size() >= 2);
    QCOMPARE(bootstraps.at(1).header("Authorization"), QByteArray("Bearer renewed"));
    // The renewed token must also replace the old one in the secure store, or the next start would
    // begin with the expired one.
    QCOMPARE(awaitTask(f.prefs->secureRead(u"erp_auth_token"_s)), std::optional<QString>(u"renewed"_s));
}

void TestSession::signOutRemovesTheProfileButKeepsEnterpriseAndAddress() {
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/login", json(200, kLoginOk));
    server.script("GET", "/api/desktop/bootstrap", json(200, "{}"));
    server.script("POST", "/api/logout", json(500, "{}")); // a failing logout still signs out
    SessionFixture f(server.url(u"/api"_s));
    // Written by the test itself, so that the check at the end has an address to find.
    awaitTask(f.prefs->setString(u"erp_api_base_url"_s, server.url(u"/api"_s)));
    QVERIFY(awaitTask(f.session.login(u"a"_s, u"b"_s)));

    awaitTask(f.session.signOut());
    QVERIFY(!f.session.isLoggedIn());
    QVERIFY(!f.api.token);
    QVERIFY(!f.api.storeId);
    QVERIFY(f.session.stores().isEmpty());
    // The 500 must not lead to a second attempt: sign-out asks once and then goes on.
    QCOMPARE(server.requestCount("POST", "/api/logout"), 1);
    auto stored = f.reloadedPrefs();
    // The key is passed on as the failure message, so a failing run names the entry that was left
    // behind.
    for (const char* gone : {"erp_user_json", "erp_permissions", "erp_enabled_plugins",
                             "erp_current_store_id", "erp_store_name"})
        QVERIFY2(!stored->containsKey(QString::fromLatin1(gone)), gone);
    QVERIFY(stored->containsKey(u"erp_enterprise_name"_s));
    QVERIFY(stored->containsKey(u"erp_api_base_url"_s));
    QVERIFY(!awaitTask(stored->secureRead(u"erp_auth_token"_s)));
}

void TestSession::signingOutWhileSigningInStoresNothing() {
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/login", json(200, kLoginOk));
    // The delay opens the gap in which the clerk signs out. The late answer names stores again, so
    // applying it would bring back the entries checked below.
    server.script("GET", "/api/desktop/bootstrap", json(200, kLoginOk).after(300ms));
    server.script("POST", "/api/logout", json(200, "{}"));
    SessionFixture f(server.url(u"/api"_s));
    // Starts as true, so that false at the end can only come from login() itself.
    bool signedIn = true;
    bool loginEnded = false;
    // The coroutine reaches its captures through the lambda object, not through its own frame, so
    // `login` must stay alive until the coroutine has ended.
    auto login = [&]() -> QCoro::Task<void> {
        signedIn = co_await f.session.login(u"a"_s, u"b"_s);
        loginEnded = true;
    };
    // The task starts running at the call and is held here while the test goes on beside it.
    auto running = login();
    // The home screen is up as soon as the profile is in; the clerk signs out
    // before the bootstrap has answered.
    QTRY_VERIFY(f.session.isLoggedIn());
    awaitTask(f.session.signOut());
    // Waits for the interrupted login to end before anything is compared; otherwise a late write
    // could come after the checks.
    QTRY_VERIFY(loginEnded);
    QVERIFY(!signedIn);
    QVERIFY(!f.session.isLoggedIn());
    QVERIFY(!f.session.busy());
    auto stored = f.reloadedPrefs();
    QVERIFY(!stored->containsKey(u"erp_user_json"_s));
    QVERIFY(!stored->containsKey(u"erp_current_store_id"_s));
    QVERIFY(!awaitTask(stored->secureRead(u"erp_auth_token"_s)));
}

// The first refused request triggers the renewal, which is refused too. The second request must
// fail without asking for another renewal, hence a single /refresh for two calls.
void TestSession::failedRenewalSignsOutSilentlyOnce() {
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/login", json(200, kLoginOk));
    server.script("GET", "/api/desktop/bootstrap", json(200, "{}"));
    server.script("GET", "/api/stock", json(401, "{}"));
    server.script("POST", "/api/refresh", json(401, "{}"));
    SessionFixture f(server.url(u"/api"_s));
    QVERIFY(awaitTask(f.session.login(u"a"_s, u"b"_s)));

    const auto first = awaitTask(f.api.get(u"/stock"_s));
    const auto second = awaitTask(f.api.get(u"/stock"_s));
    QCOMPARE(first.error()->kind, ApiErrorKind::unauthorized);
    QCOMPARE(second.error()->kind, ApiErrorKind::unauthorized);
    // Polled, because the session may react only after the request has already returned its error.
    QTRY_VERIFY(!f.session.isLoggedIn());
    QCOMPARE(server.requestCount("POST", "/api/refresh"), 1);
    QCOMPARE(server.requestCount("POST", "/api/logout"), 0); // silent
}

void TestSession::signsInAndRestoresAgainstTheDevelopmentService() {
    testsupport::DevServerProcess devserver;
    // Shows what the process printed if it did not start.
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    SessionFixture f(devserver.baseUrl());
    // The refused attempt comes first on the same session, so the sign-in below also shows that an
    // earlier error does not get in the way.
    QVERIFY(!awaitTask(f.session.login(testsupport::DevServerProcess::demoAccount(), u"wrong password"_s)));
    QVERIFY(f.session.error() && !f.session.error()->isEmpty());

    QVERIFY(awaitTask(f.session.login(testsupport::DevServerProcess::demoAccount(),
                                      testsupport::DevServerProcess::demoPassword())));
    QVERIFY(f.session.currentStore());
    QVERIFY(!f.session.stores().isEmpty());

    SessionFixture restarted(devserver.baseUrl(), f.engine.homeDir());
    awaitTask(restarted.session.restore());
    QVERIFY(restarted.session.isLoggedIn());
    // Compared with the first session and not with a fixed number, so the test does not depend on
    // the ids in the demo data.
    QCOMPARE(restarted.session.user()->id, f.session.user()->id);
    awaitTask(restarted.session.signOut());
    QVERIFY(!restarted.session.isLoggedIn());
}

void TestSession::idsKeepAll64Bits_data() {
    QTest::addColumn<QByteArray>("answer");
    // 2^53 + 1: the first integer a double cannot hold; and one beyond 32 bits.
    QTest::newRow("numbers") << QByteArray(
        R"({"token":"t","user":{"id":9007199254740993,"name":"王"},"current_store":{"id":9007199254740993,"name":"总店"}})");
    QTest::newRow("texts") << QByteArray(
        R"({"token":"t","user":{"id":"9007199254740993","name":"王"},"current_store":{"id":"9007199254740993","name":"总店"}})");
}

void TestSession::idsKeepAll64Bits() {
    QFETCH(QByteArray, answer);
    // Any detour shows up in the value: through a double it becomes 9007199254740992, and cut to
    // 32 bits it becomes 1.
    constexpr qint64 id = 9007199254740993;
    auto server = std::make_unique<testsupport::ScriptedHttpServer>();
    server->script("POST", "/api/login", ScriptedAnswer::json(200, answer));
    server->script("GET", "/api/desktop/bootstrap", json(404, "{}"));
    server->script("GET", "/api/stock", json(200, "{}"));
    SessionFixture f(server->url(u"/api"_s));
    QVERIFY(awaitTask(f.session.login(u"a"_s, u"b"_s)));
    QCOMPARE(f.session.user()->id, id);
    QCOMPARE(f.session.currentStore()->id, id);
    awaitTask(f.api.get(u"/stock"_s));
    // value(0) gives an empty record if no request arrived, so the test fails at the comparison
    // instead of running past the end of the list.
    QCOMPARE(server->requests("GET", "/api/stock").value(0).header("X-Store-Id"),
             QByteArray("9007199254740993"));

    // The next start, without network, works in the same store as the same user.
    const QString address = server->url(u"/api"_s);
    server.reset();
    SessionFixture restarted(address, f.engine.homeDir());
    awaitTask(restarted.session.restore());
    QVERIFY(restarted.session.isLoggedIn());
    QCOMPARE(restarted.session.user()->id, id);
    QCOMPARE(restarted.session.currentStore()->id, id);
    // The client must have the full id as well, since it is what fills the store header.
    QCOMPARE(restarted.api.storeId, std::optional<qint64>(id));
}

// The plain preferences hold "plain-token" at the start of each row; the columns say what the
// secure store does and which token is used in the end.
void TestSession::plainTokenNeverStaysInThePlainFile_data() {
    QTest::addColumn<QString>("secured"); // empty: none
    QTest::addColumn<bool>("secureStoreBroken");
    QTest::addColumn<QString>("usedToken"); // empty: signed out
    QTest::newRow("moved") << QString() << false << u"plain-token"_s;
    // When both copies exist the secure one wins, and the plain one is deleted without being used.
    QTest::newRow("copy left beside the secure one") << u"secure-token"_s << false << u"secure-token"_s;
    // Not used quietly from the plain file: the clerk signs in again.
    QTest::newRow("secure store cannot take it") << QString() << true << QString();
}

void TestSession::plainTokenNeverStaysInThePlainFile() {
    QFETCH(QString, secured);
    QFETCH(bool, secureStoreBroken);
    QFETCH(QString, usedToken);
    testsupport::ScriptedHttpServer server;
    server.script("GET", "/api/desktop/bootstrap", json(200, kLoginOk));
    SessionFixture f(server.url(u"/api"_s));
    QVERIFY(awaitTask(f.prefs->setString(u"erp_auth_token"_s, u"plain-token"_s)));
    if (!secured.isEmpty())
        QVERIFY(awaitTask(f.prefs->secureWrite(u"erp_auth_token"_s, secured)));
    // A directory now has the name the new file would need, and it is not empty, so it cannot
    // simply be removed or replaced.
    if (secureStoreBroken) // the secret file's replacement cannot be created
        QVERIFY(QDir().mkpath(QDir(f.engine.appDataDir()).filePath(u"secrets.json.new/in-the-way"_s)));

    SessionFixture restarted(server.url(u"/api"_s), f.engine.homeDir());
    awaitTask(restarted.session.restore());
    QCOMPARE(restarted.session.isLoggedIn(), !usedToken.isEmpty());
    QCOMPARE(restarted.api.token.value_or(QString()), usedToken);
    // Without a usable token restore() must not contact the service at all, not even for the
    // bootstrap.
    if (usedToken.isEmpty())
        QCOMPARE(server.requestCount(), 0);
    else
        QCOMPARE(server.requests("GET", "/api/desktop/bootstrap").value(0).header("Authorization"),
                 "Bearer " + usedToken.toUtf8());
    auto stored = restarted.reloadedPrefs();
    // This holds for the broken secure store too: the plain copy goes although it could not be
    // moved.
    QVERIFY(!stored->containsKey(u"erp_auth_token"_s));
    QFile settings(f.engine.settingsFile());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains("plain-token"));
}

void TestSession::renewalEndingAfterSignOutIsDropped_data() {
    QTest::addColumn<bool>("signInAgain");
    QTest::newRow("signed out") << false;
    QTest::newRow("signed in again") << true;
}

// The token expires, its renewal is under way, and the clerk signs out (and
// maybe in again) before the service answers it.
void TestSession::renewalEndingAfterSignOutIsDropped() {
    QFETCH(bool, signInAgain);
    testsupport::ScriptedHttpServer server;
    // The second login brings a token of its own, so t-1, t-2 and "renewed" can be told apart at
    // the end.
    server.script("POST", "/api/login",
                  {json(200, kLoginOk), json(200, R"({"token":"t-2","user":{"id":8,"name":"李"}})")});
    server.script("GET", "/api/desktop/bootstrap", json(200, "{}"));
    server.script("POST", "/api/logout", json(200, "{}"));
    server.script("GET", "/api/stock", json(401, "{}"));
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Answers what is not scripted above, here the renewal. It blocks until the test releases it,
    // which fixes the order of events without relying on delays.
    server.setHandler([&](const testsupport::RecordedRequest& request) {
        if (request.path != "/api/refresh")
            return ScriptedAnswer::json(404, "{}");
        std::unique_lock lock(mutex);
        // The condition covers a release that came before the wait began, as well as a wake-up
        // without a cause.
        released.wait(lock, [&] { return release; });
        return ScriptedAnswer::json(200, R"({"token":"renewed"})");
    });
    const auto answerTheRenewal = [&] {
        {
            // The flag is changed under the mutex, so the handler cannot miss the change between
            // checking it and going to sleep.
            const std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
    };
    SessionFixture f(server.url(u"/api"_s));
    QVERIFY(awaitTask(f.session.login(u"a"_s, u"b"_s)));

    // Stays empty until the request has ended, so it serves as the sign of completion as well as
    // the result.
    std::optional<ApiResult<Json>> stock;
    auto request = [&]() -> QCoro::Task<void> {
        stock.emplace(co_await f.api.get(u"/stock"_s));
    };
    auto running = request();
    // The handler has to be released before QFAIL leaves the function, or it could go on waiting
    // while the server is being destroyed.
    if (!server.waitForRequests("POST", "/api/refresh", 1)) {
        answerTheRenewal();
        QFAIL("the token renewal did not start");
    }
    // The renewal is still unanswered here, so the sign-out, and the new login if there is one,
    // happen entirely while it is pending.
    awaitTask(f.session.signOut());
    if (signInAgain)
        QVERIFY(awaitTask(f.session.login(u"a"_s, u"b"_s)));
    answerTheRenewal();
    QTRY_VERIFY(stock);
    // Lets outstanding channel work finish, so that a token written late would be seen by the
    // reads below.
    testsupport::drainChannels(f.engine.messenger());

    QCOMPARE(stock->error()->kind, ApiErrorKind::unauthorized);
    QCOMPARE(f.session.isLoggedIn(), signInAgain);
    // In neither row may "renewed" appear: signed out means no token, signed in again means the
    // token of the new login.
    const std::optional<QString> expected = signInAgain ? std::optional<QString>(u"t-2"_s) : std::nullopt;
    QCOMPARE(f.api.token, expected);
    QCOMPARE(awaitTask(f.reloadedPrefs()->secureRead(u"erp_auth_token"_s)), expected);
    QCOMPARE(server.requestCount("POST", "/api/logout"), 1);
    // The refused request is not repeated with the renewed token, since that belongs to a session
    // that has ended.
    QCOMPARE(server.requestCount("GET", "/api/stock"), 1);
}

// nlohmann copies values recursively: an answer nested thousands of levels
// deep once overflowed the stack at every start.
void TestSession::restoreSurvivesADeeplyNestedAnswer() {
    // The brackets balance, so the text is well-formed JSON; only its depth of 200000 levels is
    // unusual.
    const QByteArray deep = QByteArray(200000, '[') + QByteArray(200000, ']');
    testsupport::ScriptedHttpServer server;
    server.script("GET", "/api/desktop/bootstrap", ScriptedAnswer::json(200, R"({"data":)" + deep + "}"));
    SessionFixture f(server.url(u"/api"_s));
    QVERIFY(awaitTask(f.prefs->secureWrite(u"erp_auth_token"_s, u"stored"_s)));
    awaitTask(f.prefs->setString(u"erp_user_json"_s, uR"({"id":3,"name":"旧用户"})"_s));

    awaitTask(f.session.restore());
    QVERIFY(f.session.isLoggedIn()); // from what was kept at the last run
    QCOMPARE(f.session.user()->id, 3);

    // The same for a cached profile that was tampered with: it is not used.
    awaitTask(f.prefs->setString(u"erp_user_json"_s,
                                 uR"({"id":4,"name":"x","extra":)"_s + QString::fromLatin1(deep) + u"}"_s));
    SessionFixture restarted(server.url(u"/api"_s), f.engine.homeDir());
    awaitTask(restarted.session.restore());
    // The bootstrap is still the nested one and cannot supply a user, so neither id 4 from the
    // cache nor any other may appear.
    QVERIFY(!restarted.session.user());
}

// The class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included below
// it.
TALLYPORT_GUILESS_TEST(TestSession)
#include "test_session.moc"
