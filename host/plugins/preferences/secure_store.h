#pragma once

#include "keyring.h"
#include "secret_file.h"

#include <engine/channel_types.h>

#include <QObject>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

// One secret per key: in the keyring where one answers, otherwise in the
// user-only secret file; never in the preference file.
//
// The choice stays stable across calls and restarts: the file wins for a key
// it holds, a keyring write removes the key from the file, and a delete
// clears both. A keyring that fails or stays silent past the time limit is
// not asked again for the life of the store. Requests run one after the
// other, so a slow keyring answer cannot overtake a later request.
class SecureStore : public QObject {
    Q_OBJECT
public:
    SecureStore(std::unique_ptr<Keyring> keyring, QString filePath, std::chrono::milliseconds keyringTimeout,
                QObject* parent = nullptr);
    ~SecureStore() override;

    // Answers the secret, or null when there is none.
    void read(const QString& key, engine::ReplyFn reply);
    void write(const QString& key, const QString& secret, engine::ReplyFn reply);
    void remove(const QString& key, engine::ReplyFn reply);

    bool keyringFailed() const { return m_keyringFailed; }
    QString filePath() const { return m_file.path(); }

private:
    enum class Request { read, write, remove };
    using Step = std::function<void()>;

    void enqueue(Step step);
    void next();
    void askKeyring(Request request, const QString& key, const QString& secret,
                    std::function<void(const Keyring::Answer&)> done);
    engine::MethodReply writeToFile(const QString& key, const QString& secret);

    std::unique_ptr<Keyring> m_keyring;
    SecretFile m_file;
    std::chrono::milliseconds m_keyringTimeout;
    bool m_keyringFailed = false;
    // Failed by silence rather than an error: it may still act on what it was sent.
    bool m_keyringSilent = false;
    std::deque<Step> m_queue;
    bool m_running = false;
};
