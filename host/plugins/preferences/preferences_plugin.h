#pragma once

#include <engine/channel_types.h>

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace engine {
class Messenger;
class PluginRegistrar;
} // namespace engine

class Keyring;
class QSettings;
class SecureStore;

// Key-value preferences (QSettings) and the secure store for secrets, on
// `tallyport/preferences`. See docs/channels.md.
class PreferencesPlugin : public QObject {
    Q_OBJECT
public:
    // How long a keyring may stay silent (a locked one waits for a password
    // prompt) before secrets go to the user-only file instead.
    static constexpr std::chrono::milliseconds kKeyringTimeout{3000};

    static void registerWith(engine::PluginRegistrar* registrar);

    // Without `keyring` the desktop's own is used.
    PreferencesPlugin(engine::Messenger& messenger, QObject* parent,
                      std::chrono::milliseconds keyringTimeout = kKeyringTimeout,
                      std::unique_ptr<Keyring> keyring = {});
    ~PreferencesPlugin() override;

    QString settingsPath() const { return m_settingsPath; }
    QString secretFilePath() const;

private:
    void handle(const QString& method, const QVariant& arguments, const engine::ReplyFn& reply);
    std::unique_ptr<QSettings> openSettings() const;
    engine::MethodReply getAll() const;
    engine::MethodReply store(const QString& method, const QString& key, const QVariant& value);
    engine::MethodReply remove(const QString& key);
    void keepFilePrivate() const;

    QString m_settingsPath;
    // A file we name ourselves (not the platform's store), so its rights are ours to keep.
    bool m_ownsFileRights = false;
    SecureStore* m_secureStore = nullptr;
};
