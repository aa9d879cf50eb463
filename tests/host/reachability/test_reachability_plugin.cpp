/*
 * Checks how network interfaces are turned into a list of connection kinds. The table-driven test
 * hands made-up snapshots to connectionKindsFromInterfaces and compares the whole list, so its
 * result does not depend on the machine. The other test builds the plugin on a bare messenger and
 * asks about the real machine, where it can check only the rules that each answer must keep.
 */
#include "plugins/reachability/reachability_plugin.h"
#include "test_registry.h"

#include <engine/messenger.h>

#include <QNetworkInformation>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(QList<InterfaceSnapshot>)

class TestReachabilityPlugin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kindsFromInterfaces_data();
    void kindsFromInterfaces();
    void checkAnswersTheKindsOfThisMachine();
};

void TestReachabilityPlugin::kindsFromInterfaces_data() {
    QTest::addColumn<QList<InterfaceSnapshot>>("interfaces");
    QTest::addColumn<QStringList>("kinds");
    const InterfaceSnapshot lo{u"lo"_s, QNetworkInterface::Loopback, true, true, true};
    const InterfaceSnapshot eth{u"eth0"_s, QNetworkInterface::Ethernet, true, false, true};
    const InterfaceSnapshot wlan{u"wlan0"_s, QNetworkInterface::Wifi, true, false, true};
    // Differs from eth0 in nothing but its name, yet the last row expects it to count as mobile.
    const InterfaceSnapshot wwan{u"wwan0"_s, QNetworkInterface::Ethernet, true, false, true};
    const InterfaceSnapshot tun{u"tun0"_s, QNetworkInterface::Virtual, true, false, true};
    // Each of these copies changes one field, so that field alone must be enough to leave the
    // interface out.
    InterfaceSnapshot ethDown = eth;
    ethDown.upAndRunning = false;
    InterfaceSnapshot wlanNoAddress = wlan;
    wlanNoAddress.hasAddress = false;

    QTest::newRow("nothing") << QList<InterfaceSnapshot>{} << QStringList{u"none"_s};
    QTest::newRow("loopback only") << QList{lo} << QStringList{u"none"_s};
    QTest::newRow("down or unaddressed") << QList{lo, ethDown, wlanNoAddress} << QStringList{u"none"_s};
    QTest::newRow("ethernet") << QList{lo, eth} << QStringList{u"ethernet"_s};
    // Five interfaces give four kinds: the second eth adds nothing, and the result is in
    // alphabetical order whatever the input order.
    QTest::newRow("sorted, no repeats")
        << QList{wlan, eth, eth, wwan, tun} << QStringList{u"ethernet"_s, u"mobile"_s, u"other"_s, u"wifi"_s};
}

void TestReachabilityPlugin::kindsFromInterfaces() {
    QFETCH(QList<InterfaceSnapshot>, interfaces);
    QFETCH(QStringList, kinds);
    QCOMPARE(connectionKindsFromInterfaces(interfaces), kinds);
}

void TestReachabilityPlugin::checkAnswersTheKindsOfThisMachine() {
    engine::Messenger messenger;
    ReachabilityPlugin plugin(messenger, nullptr);
    const QStringList kinds = plugin.currentKinds();
    // Null when no backend is loaded; it is used only for the log line.
    const auto* backend = QNetworkInformation::instance();
    qInfo("this machine reports %s (backend: %s)", qPrintable(kinds.join(u", "_s)),
          backend ? qPrintable(backend->backendName()) : "none, polling interfaces");
    QVERIFY(!kinds.isEmpty());
    const QStringList known{u"wifi"_s, u"ethernet"_s, u"mobile"_s, u"other"_s, u"none"_s};
    for (const QString& kind : kinds)
        QVERIFY2(known.contains(kind), qPrintable(kind));
    // "none" means no connection at all, so it cannot stand beside another kind.
    if (kinds.contains(u"none"_s))
        QCOMPARE(kinds.size(), 1);
}

TALLYPORT_GUILESS_TEST(TestReachabilityPlugin)
#include "test_reachability_plugin.moc"
