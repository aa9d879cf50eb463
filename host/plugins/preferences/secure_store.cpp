/*
 * Runs secret requests one at a time and decides for each whether the keyring or the file serves
 * it. Public calls wrap their work in a step and queue it; a step must reply and then call next()
 * once, or the queue stalls or two steps overlap. askKeyring() turns an answer or a timeout into a
 * single call of `done`. Once the keyring has failed, later steps go by the file alone.
 */
#include "secure_store.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const QString kSecureStoreFailed = u"secureStoreFailed"_s;
}

SecureStore::SecureStore(std::unique_ptr<Keyring> keyring, QString filePath,
                         std::chrono::milliseconds keyringTimeout, QObject* parent)
    : QObject(parent)
    , m_keyring(std::move(keyring))
    , m_file(std::move(filePath))
    , m_keyringTimeout(keyringTimeout) {}

SecureStore::~SecureStore() {
    // The keyring goes first so none of its answers reaches a half-destroyed store.
    m_keyring.reset();
}

void SecureStore::read(const QString& key, engine::ReplyFn reply) {
    enqueue([this, key, reply = std::move(reply)] {
        // The file is asked first even while the keyring works: a copy there comes from a write
        // the keyring did not confirm, so it is the one to trust over an older keyring entry.
        if (const auto fromFile = m_file.value(key)) {
            reply(engine::MethodReply::success(*fromFile));
            next();
            return;
        }
        if (m_keyringFailed) {
            reply(engine::MethodReply::success(QVariant()));
            next();
            return;
        }
        askKeyring(Request::read, key, {}, [this, reply](const Keyring::Answer& answer) {
            // A missing entry and a failed keyring look the same to the caller: a successful reply
            // holding null.
            reply(engine::MethodReply::success(
                answer.outcome == Keyring::Outcome::done ? QVariant(answer.secret) : QVariant()));
            next();
        });
    });
}

void SecureStore::write(const QString& key, const QString& secret, engine::ReplyFn reply) {
    enqueue([this, key, secret, reply = std::move(reply)] {
        if (m_keyringFailed) {
            reply(writeToFile(key, secret));
            next();
            return;
        }
        askKeyring(Request::write, key, secret, [this, key, secret, reply](const Keyring::Answer& answer) {
            // Any failure, the timeout included, sends the secret to the file within the same
            // request, so the caller sees an error only if the file fails as well.
            if (answer.outcome != Keyring::Outcome::done)
                reply(writeToFile(key, secret));
            else if (m_file.remove(key))
                reply(engine::MethodReply::success(true));
            else
                // The older copy in the file would win over the keyring's on the next read.
                reply(engine::MethodReply::failure(
                    kSecureStoreFailed, u"The old secret could not be removed from %1"_s.arg(m_file.path())));
            next();
        });
    });
}

void SecureStore::remove(const QString& key, engine::ReplyFn reply) {
    enqueue([this, key, reply = std::move(reply)] {
        // The file goes first: if it cannot be changed, the request fails before the keyring is
        // touched.
        if (!m_file.remove(key)) {
            reply(engine::MethodReply::failure(
                kSecureStoreFailed, u"The secret could not be removed from %1"_s.arg(m_file.path())));
            next();
            return;
        }
        if (m_keyringFailed) {
            // A keyring that only went silent (locked) may still hold a copy;
            // it is asked to forget it whenever it wakes up.
            if (m_keyringSilent)
                m_keyring->remove(key, {});
            reply(engine::MethodReply::success(true));
            next();
            return;
        }
        askKeyring(Request::remove, key, {}, [this, reply](const Keyring::Answer&) {
            reply(engine::MethodReply::success(true));
            next();
        });
    });
}

void SecureStore::enqueue(Step step) {
    m_queue.push_back(std::move(step));
    // While a step waits for the keyring, m_running stays true and new requests only line up; the
    // waiting step's next() picks them up.
    if (!m_running)
        next();
}

void SecureStore::next() {
    if (m_queue.empty()) {
        m_running = false;
        return;
    }
    m_running = true;
    // The step leaves the queue before it runs, because it may call next() before returning and so
    // change the queue under itself.
    Step step = std::move(m_queue.front());
    m_queue.pop_front();
    step();
}

void SecureStore::askKeyring(Request request, const QString& key, const QString& secret,
                             std::function<void(const Keyring::Answer&)> done) {
    // Shared by the timer and the answer, whichever comes first. The winner sets it and calls
    // `done`; the loser sees it set and must not, since `done` replies and advances the queue.
    auto settled = std::make_shared<bool>(false);
    QTimer::singleShot(m_keyringTimeout, this, [this, settled, done] {
        if (*settled)
            return;
        *settled = true;
        m_keyringFailed = true;
        m_keyringSilent = true;
        done({Keyring::Outcome::failed, {}, u"The keyring did not answer"_s});
    });
    // Example: a write times out, so `done` stores the secret in the file. If the keyring then
    // reports that write as done, its entry is removed again, while a late read or remove is
    // simply dropped.
    Keyring::Callback answered = [this, settled, done, request, key](const Keyring::Answer& answer) {
        if (*settled) {
            // Too late: the secret went to the file meanwhile, which must stay
            // the only copy.
            if (request == Request::write && answer.outcome == Keyring::Outcome::done)
                m_keyring->remove(key, {});
            return;
        }
        *settled = true;
        // notFound is a normal answer and leaves the keyring in use; only failed turns it off.
        if (answer.outcome == Keyring::Outcome::failed)
            m_keyringFailed = true;
        done(answer);
    };
    switch (request) {
    case Request::read:
        m_keyring->read(key, std::move(answered));
        break;
    case Request::write:
        m_keyring->write(key, secret, std::move(answered));
        break;
    case Request::remove:
        m_keyring->remove(key, std::move(answered));
        break;
    }
}

engine::MethodReply SecureStore::writeToFile(const QString& key, const QString& secret) {
    if (m_file.setValue(key, secret))
        return engine::MethodReply::success(true);
    return engine::MethodReply::failure(kSecureStoreFailed,
                                        u"The secret could not be written to %1"_s.arg(m_file.path()));
}
