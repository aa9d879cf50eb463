#pragma once

#include <QNetworkInterface>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace engine {
class Messenger;
class PluginRegistrar;
} // namespace engine

// What one network interface looks like to the fallback poll.
struct InterfaceSnapshot {
    QString name;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    bool upAndRunning = false;
    bool loopback = false;
    bool hasAddress = false;
};

// The kinds of connection now available ("wifi", "ethernet", "mobile", "other"),
// or just "none". Sorted and without repeats so equal states compare equal.
QStringList connectionKindsFromInterfaces(const QList<InterfaceSnapshot>& interfaces);

// Network reachability on `tallyport/reachability`. Uses the system's network
// information backend where one loads (NetworkManager); otherwise polls the
// interfaces every few seconds. Events go out only when the list changes.
class ReachabilityPlugin : public QObject {
    Q_OBJECT
public:
    static void registerWith(engine::PluginRegistrar* registrar);

    ReachabilityPlugin(engine::Messenger& messenger, QObject* parent);

    QStringList currentKinds();

private:
    void ensureBackend();
    void startWatching();
    void stopWatching();
    void refresh();

    engine::Messenger& m_messenger;
    QTimer m_pollTimer;
    bool m_backendTried = false;
    bool m_haveBackend = false;
    bool m_watching = false;
    QStringList m_lastSent;
};
