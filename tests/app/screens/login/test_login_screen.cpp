/*
 * Tests signing in and out through the whole app root, from the login fields to the switch between
 * the login and home screens. The fixture builds engine, preferences, API client, session and app
 * on top of each other; a test fills in the fields, submits, and waits for the root to follow the
 * session. Two tests talk to a development service for real accounts and messages, the others to a
 * scripted server that can delay or refuse. The last test leaves the app out and calls the login
 * state directly, since disabled fields would hide what it checks.
 */
#include "await_task.h"
#include "devserver_process.h"
#include "scripted_http_server.h"
#include "scripted_screen_host.h"
#include "test_engine.h"
#include "test_registry.h"

#include "api/api_client.h"
#include "main/stocktake_app.h"
#include "platform/preferences.h"
#include "screens/login/stocktake_login.h"
#include "screens/login/stocktake_login_state.h"
#include "state/session.h"
#include "tokens/theme.h"
#include "toolkit/animations.h"
#include "toolkit/navigator.h"
#include "toolkit/toast.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;

namespace {
// The root over a real session, talking to `baseUrl`, shown in a PDA-sized window.
struct AppFixture {
    explicit AppFixture(const QString& baseUrl)
        : prefs(awaitTask(platform::Preferences::load(engine.messenger())))
        , api(baseUrl)
        , session(api, *prefs) {
        // Shortens the wait before a retry, so a request that is tried again does not hold up the
        // test.
        api.setRetryBaseDelay(1ms);
        app = std::make_unique<StocktakeApp>(api, session, *prefs, engine.messenger());
        app->resize(360, 640);
        app->show();
        // A widget gets keyboard focus only in the active window, and several tests check
        // hasFocus().
        app->activateWindow();
    }
    ~AppFixture() {
        // Signing in goes on after the root has switched sides (bootstrap,
        // token and profile writes); let it end before the session goes.
        QTRY_VERIFY_WITH_TIMEOUT(!session.busy(), 15000);
        // The app goes first because it uses the session, the client and the preferences. The
        // channels are drained after that, while the engine still exists.
        app.reset();
        testsupport::drainChannels(engine.messenger());
    }
    template <typename T = QWidget> T* find(const QString& name) const { return app->findChild<T*>(name); }
    // Asks for one screen and the absence of the other, so while both are still in the tree during
    // a switch, neither this nor onSignedInSide() is true.
    bool onLoginScreen() const { return find(u"loginScreen"_s) && !find(u"homeScreen"_s); }
    bool onSignedInSide() const { return find(u"homeScreen"_s) && !find(u"loginScreen"_s); }
    QString toastText() const {
        const Toast* toast = Toast::current(app->navigator());
        return toast ? toast->message() : QString();
    }
    // The click is handled before mouseClick returns, so a refusal of missing input can be checked
    // right after this call, while an answer from the service has to be waited for.
    void typeAndSubmit(const QString& account, const QString& password) {
        find<QLineEdit>(u"accountEdit"_s)->setText(account);
        find<QLineEdit>(u"passwordEdit"_s)->setText(password);
        QTest::mouseClick(find<QPushButton>(u"loginButton"_s), Qt::LeftButton);
    }

    // The order of these members matters: each is built from those above it, and they are
    // destroyed in reverse, so the engine's messenger outlives the preferences and the client
    // outlives the session.
    testsupport::TestEngine engine;
    std::unique_ptr<platform::Preferences> prefs;
    ErpApiClient api;
    ErpSession session;
    std::unique_ptr<StocktakeApp> app;
};

const QByteArray kLoginOk =
    R"({"token":"t","user":{"id":1,"name":"张三"},"current_store":{"id":1,"name":"人民路店"}})";
} // namespace

class TestLoginScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void signingInSwitchesToTheSignedInSide();
    void wrongPasswordShowsTheServiceMessage();
    void missingInputIsRefusedWithoutARequest_data();
    void missingInputIsRefusedWithoutARequest();
    void passwordIsSentAsTypedAndEnterSubmits();
    void anEarlierRefusalIsGoneOnceSignedIn();
    void fieldsAreDisabledWhileSigningIn();
    void eyeButtonShowsAndHidesThePassword();
    void silentSignOutBringsBackTheLoginScreen();
    void aRefusalAfterTheScreenWasReplacedShowsNothing();
    void signOutFromTheSignedInSide();
    void aSecondSubmitWhileSigningInSendsNothing();
};

void TestLoginScreen::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
}

void TestLoginScreen::signingInSwitchesToTheSignedInSide() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    AppFixture f(devserver.baseUrl());
    QVERIFY(f.onLoginScreen());
    // The spaces around the account must be cut off for this sign-in to succeed; the password is
    // passed on exactly as given.
    f.typeAndSubmit(u"  "_s + testsupport::DevServerProcess::demoAccount() + u" "_s,
                    testsupport::DevServerProcess::demoPassword());
    // The longer limit allows for a separate server process, where the scripted tests manage with
    // the default.
    QTRY_VERIFY_WITH_TIMEOUT(f.onSignedInSide(), 15000);
    QVERIFY(f.session.isLoggedIn());
    QVERIFY(f.toastText().isEmpty());
}

void TestLoginScreen::wrongPasswordShowsTheServiceMessage() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    AppFixture f(devserver.baseUrl());
    f.typeAndSubmit(testsupport::DevServerProcess::demoAccount(), u"not the password"_s);
    QTRY_COMPARE_WITH_TIMEOUT(f.toastText(), u"账号或密码错误"_s, 15000);
    QVERIFY(f.onLoginScreen());
    auto* password = f.find<QLineEdit>(u"passwordEdit"_s);
    QVERIFY(password->isEnabled());
    // Ready for the clerk to type the password again over the wrong one.
    QVERIFY(password->hasFocus());
    QCOMPARE(password->selectedText(), u"not the password"_s);
}

void TestLoginScreen::missingInputIsRefusedWithoutARequest_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // An account of three spaces counts as missing, and the password is filled in so that the
    // account is the one thing to complain about. The second row turns this round.
    QTest::newRow("blank account") << u"   "_s << u"secret"_s << u"请输入账号"_s;
    QTest::newRow("no password") << u"demo"_s << QString() << u"请输入密码"_s;
}

void TestLoginScreen::missingInputIsRefusedWithoutARequest() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, message);
    testsupport::ScriptedHttpServer server;
    AppFixture f(server.url(u"/api"_s));
    f.typeAndSubmit(account, password);
    QCOMPARE(f.toastText(), message);
    // Signing in would have set the session busy before the click returned.
    QVERIFY(!f.session.busy());
    QCOMPARE(server.requestCount(), 0);
    // The field to fix takes the focus, so the next scan lands there.
    const QString missing = account.trimmed().isEmpty() ? u"accountEdit"_s : u"passwordEdit"_s;
    QTRY_VERIFY(f.find<QLineEdit>(missing)->hasFocus());
}

void TestLoginScreen::passwordIsSentAsTypedAndEnterSubmits() {
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/login", ScriptedAnswer::json(422, R"({"message":"账号或密码错误"})"));
    AppFixture f(server.url(u"/api"_s));
    f.find<QLineEdit>(u"accountEdit"_s)->setText(u"clerk"_s);
    // Three spaces are a valid password: unlike the account it is not trimmed before the check for
    // missing input, so a request is sent and must carry the spaces unchanged.
    QTest::keyClicks(f.find<QLineEdit>(u"passwordEdit"_s), u"   "_s);
    QTest::keyClick(f.find<QLineEdit>(u"passwordEdit"_s), Qt::Key_Return);
    // Waiting here also makes sure that the request list is not empty when first() is read below.
    QVERIFY(server.waitForRequests("POST", "/api/login", 1));
    const Json body = Json::parse(server.requests().first().body.toStdString());
    QCOMPARE(body.at("account").get<std::string>(), "clerk");
    QCOMPARE(body.at("password").get<std::string>(), "   ");
    QTRY_COMPARE(f.toastText(), u"账号或密码错误"_s);
}

void TestLoginScreen::anEarlierRefusalIsGoneOnceSignedIn() {
    testsupport::ScriptedHttpServer server;
    // The answers are used in order, so the first submit is refused and the second succeeds
    // without changing the script between them.
    server.script(
        "POST", "/api/login",
        {ScriptedAnswer::json(422, R"({"message":"账号或密码错误"})"), ScriptedAnswer::json(200, kLoginOk)});
    server.script("GET", "/api/desktop/bootstrap", ScriptedAnswer::json(200, "{}"));
    AppFixture f(server.url(u"/api"_s));
    f.typeAndSubmit(u"clerk"_s, u"typo"_s);
    QTRY_COMPARE(f.toastText(), u"账号或密码错误"_s);
    f.typeAndSubmit(u"clerk"_s, u"right"_s);
    QTRY_VERIFY(f.onSignedInSide());
    QCOMPARE(f.toastText(), QString());
}

void TestLoginScreen::fieldsAreDisabledWhileSigningIn() {
    testsupport::ScriptedHttpServer server;
    // The delay holds the sign-in open long enough to look at the disabled fields; an immediate
    // reply could switch screens before the checks run.
    server.script("POST", "/api/login", ScriptedAnswer::json(200, kLoginOk).after(400ms));
    server.script("GET", "/api/desktop/bootstrap", ScriptedAnswer::json(200, "{}"));
    AppFixture f(server.url(u"/api"_s));
    f.typeAndSubmit(u"clerk"_s, u"pw"_s);
    QTRY_VERIFY(f.session.busy());
    QVERIFY(!f.find<QLineEdit>(u"accountEdit"_s)->isEnabled());
    QVERIFY(!f.find<QLineEdit>(u"passwordEdit"_s)->isEnabled());
    QVERIFY(!f.find<QPushButton>(u"loginButton"_s)->isEnabled());
    // A scanner's Enter that was already on its way when the fields were disabled sends nothing more.
    Q_EMIT f.find<QLineEdit>(u"passwordEdit"_s)->returnPressed();
    QTRY_VERIFY(f.onSignedInSide());
    QCOMPARE(server.requestCount("POST", "/api/login"), 1);
}

void TestLoginScreen::eyeButtonShowsAndHidesThePassword() {
    testsupport::ScriptedHttpServer server;
    AppFixture f(server.url(u"/api"_s));
    auto* password = f.find<QLineEdit>(u"passwordEdit"_s);
    // The toggle is an action inside the line edit and not a button of its own, so it is looked up
    // among the field's children and triggered without a click.
    auto* eye = password->findChild<QAction*>(u"obscureToggle"_s);
    QVERIFY(eye);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    eye->trigger();
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    eye->trigger();
    QCOMPARE(password->echoMode(), QLineEdit::Password);
}

void TestLoginScreen::silentSignOutBringsBackTheLoginScreen() {
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/login", ScriptedAnswer::json(200, kLoginOk));
    server.script("GET", "/api/desktop/bootstrap", ScriptedAnswer::json(200, "{}"));
    // Both the request and the attempt to renew the token are answered with 401. If the renewal
    // succeeded, the session would go on and the login screen would not come back.
    server.script("GET", "/api/stock", ScriptedAnswer::json(401, "{}"));
    server.script("POST", "/api/refresh", ScriptedAnswer::json(401, "{}"));
    AppFixture f(server.url(u"/api"_s));
    f.typeAndSubmit(u"clerk"_s, u"pw"_s);
    QTRY_VERIFY(f.onSignedInSide());

    // The token has expired and cannot be renewed: the next request signs out.
    awaitTask(f.api.get(u"/stock"_s));
    QTRY_VERIFY(f.onLoginScreen());
    // The service has already rejected the token, so this sign-out happens locally and sends no
    // logout, unlike the one the clerk asks for.
    QCOMPARE(server.requestCount("POST", "/api/logout"), 0);
    // The login screen is a fresh one: the account typed before signing in is not carried over.
    QCOMPARE(f.find<QLineEdit>(u"accountEdit"_s)->text(), QString());
}

void TestLoginScreen::aRefusalAfterTheScreenWasReplacedShowsNothing() {
    testsupport::ScriptedHttpServer server;
    // The late refusal leaves time to replace the login page while the request is still running.
    server.script("POST", "/api/login",
                  ScriptedAnswer::json(422, R"({"message":"账号或密码错误"})").after(300ms));
    AppFixture f(server.url(u"/api"_s));
    f.typeAndSubmit(u"clerk"_s, u"pw"_s);
    QTRY_VERIFY(f.session.busy());
    f.app->navigator()->setRoot(std::make_unique<Page>());
    QTRY_VERIFY(!f.session.busy());
    // Once the session is idle, the event loop gets a little more time, so that a toast raised
    // just after that would be seen by the check.
    QTest::qWait(20);
    QCOMPARE(f.toastText(), QString());
}

void TestLoginScreen::signOutFromTheSignedInSide() {
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/login", ScriptedAnswer::json(200, kLoginOk));
    server.script("GET", "/api/desktop/bootstrap", ScriptedAnswer::json(200, "{}"));
    server.script("POST", "/api/logout", ScriptedAnswer::json(200, "{}"));
    AppFixture f(server.url(u"/api"_s));
    f.typeAndSubmit(u"clerk"_s, u"pw"_s);
    QTRY_VERIFY(f.onSignedInSide());
    // The home screen appears before the sign-in has finished its remaining work, so the test
    // waits for the session to be idle before it signs out.
    QTRY_VERIFY(!f.session.busy());
    // As the task list's sign-out does.
    awaitTask(f.session.signOut());
    QTRY_VERIFY(f.onLoginScreen());
    QCOMPARE(server.requestCount("POST", "/api/logout"), 1);
    // Ready for the next clerk's scanner.
    QTRY_VERIFY(f.find<QLineEdit>(u"accountEdit"_s)->hasFocus());
}

// Regression: the state signed in again for a submit that came while the
// first one ran (a scanner's second Enter, a tap and an Enter together); only
// the page's disabled fields kept it out.
void TestLoginScreen::aSecondSubmitWhileSigningInSendsNothing() {
    testsupport::ScriptedHttpServer server;
    server.script("POST", "/api/login",
                  ScriptedAnswer::json(422, R"({"message":"账号或密码错误"})").after(300ms));
    testsupport::TestEngine engine;
    const std::unique_ptr<platform::Preferences> prefs =
        awaitTask(platform::Preferences::load(engine.messenger()));
    ErpApiClient api(server.url(u"/api"_s));
    ErpSession session(api, *prefs);
    testsupport::ScriptedScreenHost host;
    StocktakeLoginScreenState state(session, host);
    // Records the state's busy flag at the moment of the signal. The expected list of a single
    // false proves two things: input was asked for once, and the flag had been cleared by then.
    QList<bool> busyWhenAskedForInput;
    connect(&state, &StocktakeLoginScreenState::needsInput, this,
            [&](StocktakeLoginScreenState::Field field) {
                QCOMPARE(field, StocktakeLoginScreenState::Field::password);
                busyWhenAskedForInput.append(state.busy());
            });

    // The task is kept and not awaited yet. submit() runs up to its first wait straight away, so
    // the state is already busy and the calls below fall into the delay of the first reply.
    auto first = state.submit(u"clerk"_s, u"pw"_s);
    QVERIFY(state.busy());
    awaitTask(state.submit(u"clerk"_s, u"pw"_s));
    // Blank input normally brings a toast and a request for the missing field. While the first
    // submit is running it must do neither, or the counts below would be higher.
    awaitTask(state.submit(u"  "_s, QString()));
    // Now the first submit is awaited to its end; the task is moved in because it can have one
    // owner only.
    awaitTask(std::move(first));

    QCOMPARE(server.requestCount("POST", "/api/login"), 1);
    QCOMPARE(host.toasts.size(), 1);
    QCOMPARE(host.toasts.first().first, ToastKind::error);
    QCOMPARE(host.toasts.first().second, u"账号或密码错误"_s);
    // The fields are usable again when the password is to take the focus.
    QCOMPARE(busyWhenAskedForInput, QList<bool>{false});
    QVERIFY(!state.busy());
    // Lets outstanding channel messages finish while the engine is still there, as this test has
    // no AppFixture to do it.
    testsupport::drainChannels(engine.messenger());
}

TALLYPORT_TEST(TestLoginScreen)
#include "test_login_screen.moc"
