/*
 * Tells over a method channel which kinds of connection are up, and over an event channel when
 * that list changes. Both go through currentKinds(), which asks Qt's network backend if one loaded
 * and the interface list if not. While someone listens, backend signals or the poll timer lead to
 * refresh(), which compares the fresh list with the last one and sends it if it differs.
 */
#include "reachability_plugin.h"

#include <engine/messenger.h>
#include <engine/plugin_registry.h>

#include <QNetworkInformation>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kChannel = u"tallyport/reachability"_s;
const QString kEventChannel = u"tallyport/reachability/changes"_s;
constexpr int kPollIntervalMs = 3000;

QString kindOfInterface(const InterfaceSnapshot& snapshot) {
    switch (snapshot.type) {
    case QNetworkInterface::Wifi:
        return u"wifi"_s;
    case QNetworkInterface::Ethernet:
        // Modems of cellular cards show up as Ethernet-like "wwan" devices.
        return snapshot.name.startsWith(u"wwan"_s) ? u"mobile"_s : u"ethernet"_s;
    case QNetworkInterface::Phonet:
        return u"mobile"_s;
    // The name still decides for types Qt cannot place: "wwan0" gives "mobile", a tunnel such as
    // "tun0" gives "other".
    default:
        return snapshot.name.startsWith(u"wwan"_s) ? u"mobile"_s : u"other"_s;
    }
}

// Reduces Qt's interface objects to plain values, so connectionKindsFromInterfaces() decides from
// its input alone and needs no real network.
QList<InterfaceSnapshot> snapshotInterfaces() {
    QList<InterfaceSnapshot> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        result.append(
            {iface.name(), iface.type(),
             flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning),
             flags.testFlag(QNetworkInterface::IsLoopBack), !iface.addressEntries().isEmpty()});
    }
    return result;
}

// The backend's word on being disconnected is final. If it does not know, the interfaces decide
// alone.
QStringList kindsFromBackend(const QNetworkInformation& info) {
    switch (info.reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return {u"none"_s};
    case QNetworkInformation::Reachability::Unknown:
        return connectionKindsFromInterfaces(snapshotInterfaces());
    // Any other level, a merely local network included, counts as connected; what remains is to
    // name the medium.
    default:
        break;
    }
    switch (info.transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {u"ethernet"_s};
    case QNetworkInformation::TransportMedium::WiFi:
        return {u"wifi"_s};
    case QNetworkInformation::TransportMedium::Cellular:
        return {u"mobile"_s};
    default: {
        // Some backends (GLib's) know that we are online but not over what:
        // the interfaces tell.
        const QStringList kinds = connectionKindsFromInterfaces(snapshotInterfaces());
        // The backend has already said there is a connection, so "none" from the interfaces would
        // contradict it; "other" is reported instead.
        return kinds == QStringList{u"none"_s} ? QStringList{u"other"_s} : kinds;
    }
    }
}
} // namespace

QStringList connectionKindsFromInterfaces(const QList<InterfaceSnapshot>& interfaces) {
    QStringList kinds;
    for (const InterfaceSnapshot& snapshot : interfaces) {
        // An interface counts when it is up and running, is not loopback and has an address. An
        // Ethernet port without an address is therefore left out.
        if (!snapshot.upAndRunning || snapshot.loopback || !snapshot.hasAddress)
            continue;
        const QString kind = kindOfInterface(snapshot);
        // Two Wi-Fi cards and one Ethernet port give {"ethernet", "wifi"}, not three entries.
        if (!kinds.contains(kind))
            kinds.append(kind);
    }
    if (kinds.isEmpty())
        return {u"none"_s};
    // The system may list interfaces in a different order next time; sorting keeps refresh() from
    // taking that for a change.
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

void ReachabilityPlugin::registerWith(engine::PluginRegistrar* registrar) {
    // The registrar's owner becomes the QObject parent and so deletes the plugin.
    auto* plugin = new ReachabilityPlugin(registrar->messenger(), registrar->owner());
    registrar->messenger().setMethodHandler(
        kChannel, [plugin](const QString& method, const QVariant&, const engine::ReplyFn& reply) {
            if (method == u"check"_s)
                reply(engine::MethodReply::success(plugin->currentKinds()));
            else
                reply(engine::MethodReply::failure(QString::fromLatin1(engine::kNotImplemented), method));
        });
    // The first callback runs when listening starts, the second when it ends.
    registrar->messenger().setEventStreamHandler(kEventChannel,
                                                 {[plugin](const QVariant&) { plugin->startWatching(); },
                                                  [plugin] {
                                                      plugin->stopWatching();
                                                  }});
}

ReachabilityPlugin::ReachabilityPlugin(engine::Messenger& messenger, QObject* parent)
    : QObject(parent)
    , m_messenger(messenger) {
    // Only the interval is set here; startWatching() starts the timer, and only without a backend.
    m_pollTimer.setInterval(kPollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &ReachabilityPlugin::refresh);
}

void ReachabilityPlugin::ensureBackend() {
    // The backend is a plug-in of its own (GLib's, NetworkManager's over
    // D-Bus) and costs the start a good part of its time: it loads at the
    // first question, once the window is up, not with the program.
    if (m_backendTried)
        return;
    // Set before the attempt, so a failed load is not repeated and the signals below are connected
    // just once.
    m_backendTried = true;
    // loadDefaultBackend() fails outright where NetworkManager is missing;
    // asking by feature takes whichever backend can tell reachability.
    m_haveBackend = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (m_haveBackend) {
        auto* info = QNetworkInformation::instance();
        // These connections outlast a listener; refresh() ignores their signals while nobody is
        // watching.
        connect(info, &QNetworkInformation::reachabilityChanged, this, &ReachabilityPlugin::refresh);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &ReachabilityPlugin::refresh);
    }
}

// The first call also loads the backend, so it can take noticeably longer than later ones.
QStringList ReachabilityPlugin::currentKinds() {
    ensureBackend();
    if (m_haveBackend)
        return kindsFromBackend(*QNetworkInformation::instance());
    return connectionKindsFromInterfaces(snapshotInterfaces());
}

void ReachabilityPlugin::startWatching() {
    m_watching = true;
    ensureBackend();
    // Listeners hear of changes only; `check` tells the state of the moment.
    m_lastSent = currentKinds();
    // A loaded backend signals changes itself, so polling is needed only without one.
    if (!m_haveBackend)
        m_pollTimer.start();
}

void ReachabilityPlugin::stopWatching() {
    m_watching = false;
    m_pollTimer.stop();
}

void ReachabilityPlugin::refresh() {
    if (!m_watching)
        return;
    const QStringList kinds = currentKinds();
    // One switch of network may raise both backend signals; the second finds the list already sent
    // and stays quiet.
    if (kinds == m_lastSent)
        return;
    m_lastSent = kinds;
    m_messenger.sendEvent(kEventChannel, kinds);
}
