// Where the secure store keeps a secret when the keyring works, fails, or
// stays silent. No keyring answers on the test machines, so the keyring is
// scripted here; the secret file is real.

#include "plugins/preferences/keyring.h"
#include "plugins/preferences/secret_file.h"
#include "plugins/preferences/secure_store.h"
#include "test_registry.h"

#include <QEventLoop>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Recorded when the request arrives, not when it is carried out, so requests held by a silent
// keyring are counted too.
struct KeyringCall {
    QString request;
    QString key;
};

// What the scripted keyring did, kept beyond the store that owns the keyring.
struct KeyringLog {
    // The keyring's contents. Tests fill and read them directly, without a logged call.
    QMap<QString, QString> entries;
    QList<KeyringCall> calls;
    // Requests a silent keyring holds until the test lets them through.
    QList<std::function<void()>> held;
};

// Each request wraps its effect on the log in a function and leaves it to answer() to decide when
// that runs. A held request changes nothing until the test releases it, and then acts and calls
// back like a keyring that wakes up late.
class ScriptedKeyring : public Keyring {
public:
    enum class Mode { Working, Failing, Silent };

    ScriptedKeyring(Mode mode, std::shared_ptr<KeyringLog> log)
        : m_mode(mode)
        , m_log(std::move(log)) {}

    void read(const QString& key, Callback done) override {
        // Captures a plain pointer because a silent keyring stores this function inside the log
        // itself, and a shared pointer there would keep the log alive forever. The test holds the
        // log for longer than the store.
        answer(u"read"_s, key, std::move(done), [log = m_log.get(), key] {
            if (!log->entries.contains(key))
                return Answer{Outcome::notFound, {}, {}};
            return Answer{Outcome::done, log->entries.value(key), {}};
        });
    }
    void write(const QString& key, const QString& secret, Callback done) override {
        answer(u"write"_s, key, std::move(done), [log = m_log.get(), key, secret] {
            log->entries.insert(key, secret);
            return Answer{Outcome::done, {}, {}};
        });
    }
    void remove(const QString& key, Callback done) override {
        answer(u"remove"_s, key, std::move(done), [log = m_log.get(), key] {
            // QMap::remove gives the number of entries removed, so 1 becomes done and 0 becomes
            // notFound.
            return Answer{log->entries.remove(key) ? Outcome::done : Outcome::notFound, {}, {}};
        });
    }

private:
    // Answers later, like the real one; a silent keyring only when released.
    void answer(const QString& request, const QString& key, Callback done, std::function<Answer()> act) {
        m_log->calls.append({request, key});
        // Replaces the whole action, so a failed write leaves the entries as they were.
        if (m_mode == Mode::Failing)
            act = [] {
                return Answer{Outcome::failed, {}, u"No keyring service"_s};
            };
        // The effect and the callback run together, in that order, so the entries have already
        // changed when the store hears of it. An empty callback is allowed.
        auto run = [done = std::move(done), act = std::move(act)] {
            const Answer result = act();
            if (done)
                done(result);
        };
        if (m_mode == Mode::Silent)
            m_log->held.append(run);
        else
            QTimer::singleShot(0, &m_context, run);
    }

    Mode m_mode;
    std::shared_ptr<KeyringLog> m_log;
    // Context of the zero timers: answers still queued when the keyring is destroyed are dropped.
    QObject m_context;
};

// Turns a callback request into a blocking call. The result is empty if no reply comes within 20
// seconds, so a lost callback fails the test instead of hanging it.
std::optional<engine::MethodReply> waitFor(const std::function<void(engine::ReplyFn)>& request) {
    std::optional<engine::MethodReply> answer;
    QEventLoop loop;
    QTimer::singleShot(20s, &loop, &QEventLoop::quit);
    request([&answer, &loop](engine::MethodReply reply) {
        answer = std::move(reply);
        loop.quit();
    });
    // The reply may have come before request() returned. A quit() before exec() has no effect, so
    // entering the loop then would wait out the full 20 seconds.
    if (!answer)
        loop.exec();
    return answer;
}

// Keeps three outcomes apart: the secret, an invalid QVariant where none is stored, and the text
// <failed> for an error or no reply.
QVariant readSecret(SecureStore& store, const QString& key) {
    const auto reply = waitFor([&](engine::ReplyFn done) { store.read(key, std::move(done)); });
    return reply && !reply->isError() ? reply->value() : QVariant(u"<failed>"_s);
}

bool writeSecret(SecureStore& store, const QString& key, const QString& secret) {
    const auto reply = waitFor([&](engine::ReplyFn done) { store.write(key, secret, std::move(done)); });
    return reply && !reply->isError();
}

bool removeSecret(SecureStore& store, const QString& key) {
    const auto reply = waitFor([&](engine::ReplyFn done) { store.remove(key, std::move(done)); });
    return reply && !reply->isError();
}

int countOf(const KeyringLog& log, const QString& request) {
    return int(std::count_if(log.calls.cbegin(), log.calls.cend(),
                             [&request](const KeyringCall& call) { return call.request == request; }));
}

const QString kKey = u"erp_auth_token"_s;

} // namespace

class TestSecureStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void failingKeyringUsesFileAndIsNotAskedAgain_data();
    void failingKeyringUsesFileAndIsNotAskedAgain();
    void fileWinsUntilKeyringWriteMovesSecret();
    void lateKeyringAnswerLeavesNoSecondCopy();
    void deleteAfterWriteWinsOnSilentKeyring();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

void TestSecureStore::init() {
    // Runs before every test and every data row. Replacing the old object deletes its folder, so
    // no secret file carries over.
    m_dir = std::make_unique<QTemporaryDir>();
    m_file = m_dir->filePath(u"secrets.json"_s);
}

void TestSecureStore::failingKeyringUsesFileAndIsNotAskedAgain_data() {
    QTest::addColumn<bool>("silent");
    QTest::newRow("error") << false;
    // A locked keyring waiting on a password prompt nobody answers.
    QTest::newRow("no answer") << true;
}

// An error and a silence must lead to the same end: the secret goes to the file, and later reads
// and writes no longer try the keyring.
void TestSecureStore::failingKeyringUsesFileAndIsNotAskedAgain() {
    QFETCH(bool, silent);
    auto log = std::make_shared<KeyringLog>();
    // A silent keyring never calls back here, so the write can finish only by the store giving up,
    // which the 10ms makes quick.
    SecureStore store(std::make_unique<ScriptedKeyring>(
                          silent ? ScriptedKeyring::Mode::Silent : ScriptedKeyring::Mode::Failing, log),
                      m_file, 10ms);

    QVERIFY(writeSecret(store, kKey, u"first"_s));
    QVERIFY(store.keyringFailed());
    QCOMPARE(log->calls.size(), 1);
    QCOMPARE(SecretFile(m_file).value(kKey).value_or(QString()), u"first"_s);

    // Remembered: nothing waits on the keyring again.
    QVERIFY(writeSecret(store, kKey, u"second"_s));
    QCOMPARE(readSecret(store, kKey), QVariant(u"second"_s));
    // A key that was never written reads as no value, not as an error.
    QCOMPARE(readSecret(store, u"other"_s), QVariant());
    // Still only the first write. Removals are left out of this count.
    QCOMPARE(countOf(*log, u"write"_s) + countOf(*log, u"read"_s), 1);

    QVERIFY(removeSecret(store, kKey));
    QVERIFY(!SecretFile(m_file).value(kKey));
    QCOMPARE(readSecret(store, kKey), QVariant());
}

// Starts with different values in both places to show which one is used, then follows the secret
// as a successful write moves it to the keyring.
void TestSecureStore::fileWinsUntilKeyringWriteMovesSecret() {
    auto log = std::make_shared<KeyringLog>();
    log->entries.insert(kKey, u"stale in keyring"_s);
    // Written to the file while an earlier run had no keyring.
    QVERIFY(SecretFile(m_file).setValue(kKey, u"from file"_s));
    SecureStore store(std::make_unique<ScriptedKeyring>(ScriptedKeyring::Mode::Working, log), m_file, 10s);

    QCOMPARE(readSecret(store, kKey), QVariant(u"from file"_s));

    QVERIFY(writeSecret(store, kKey, u"renewed"_s));
    QCOMPARE(log->entries.value(kKey), u"renewed"_s);
    // The file copy has to go once the keyring holds the new value: the file is preferred when
    // reading, so "from file" would otherwise hide "renewed".
    QVERIFY(!SecretFile(m_file).value(kKey));
    QCOMPARE(readSecret(store, kKey), QVariant(u"renewed"_s));
    QVERIFY(!store.keyringFailed());

    // Puts a copy back beside the one in the keyring. The removal must clear both, or a read would
    // find the one left over.
    QVERIFY(SecretFile(m_file).setValue(kKey, u"file again"_s));
    QVERIFY(removeSecret(store, kKey));
    QVERIFY(!log->entries.contains(kKey));
    QVERIFY(!SecretFile(m_file).value(kKey));
    QCOMPARE(readSecret(store, kKey), QVariant());
}

void TestSecureStore::lateKeyringAnswerLeavesNoSecondCopy() {
    auto log = std::make_shared<KeyringLog>();
    SecureStore store(std::make_unique<ScriptedKeyring>(ScriptedKeyring::Mode::Silent, log), m_file, 10ms);

    QVERIFY(writeSecret(store, kKey, u"token 1"_s));
    QCOMPARE(SecretFile(m_file).value(kKey).value_or(QString()), u"token 1"_s);

    // The keyring wakes up and stores what it was given long ago.
    QCOMPARE(log->held.size(), 1);
    // Taken off the list before it is called, because the call makes the store send a removal,
    // which is held in turn. The list goes from one entry to none and back to one.
    log->held.takeFirst()();
    QCOMPARE(log->entries.value(kKey), u"token 1"_s);
    QCOMPARE(countOf(*log, u"remove"_s), 1);
    QCOMPARE(log->held.size(), 1);
    // Lets that removal through. The keyring is then empty again and the file keeps the only copy.
    log->held.takeFirst()();
    QVERIFY(!log->entries.contains(kKey));
    QCOMPARE(readSecret(store, kKey), QVariant(u"token 1"_s));
}

void TestSecureStore::deleteAfterWriteWinsOnSilentKeyring() {
    auto log = std::make_shared<KeyringLog>();
    SecureStore store(std::make_unique<ScriptedKeyring>(ScriptedKeyring::Mode::Silent, log), m_file, 10ms);

    // Sign-out right after a token renewal: both sent before either answers.
    // The write's fallback to the file must not land after the delete.
    int pending = 2;
    QEventLoop loop;
    const auto done = [&](const engine::MethodReply&) {
        if (--pending == 0)
            loop.quit();
    };
    store.write(kKey, u"renewed"_s, done);
    store.remove(kKey, done);
    if (pending > 0)
        loop.exec();
    // A fallback running after the delete would have left "renewed" here, and the user would still
    // be signed in.
    QVERIFY(!SecretFile(m_file).value(kKey));
    QCOMPARE(readSecret(store, kKey), QVariant());
}

TALLYPORT_GUILESS_TEST(TestSecureStore)
#include "test_secure_store.moc"
