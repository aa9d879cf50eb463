/*
 * Lets a test decide what the service sees of the radio and its links. The test fills in the
 * radio's device before a connect; createLink() copies that script into the new link, so later
 * changes reach only links made afterwards. Links post their scripted answers through a zero
 * timer, never from inside the call, and answers the script withholds wait in the link until it is
 * closed, dropped or destroyed.
 */
#pragma once

// A Bluetooth adapter and devices the test scripts, in place of the hardware.

#include "plugins/ble_central/ble_link.h"
#include "plugins/ble_central/ble_radio.h"

#include <QList>
#include <QPointer>
#include <QTimer>

struct ScriptedDevice {
    bool opens = true;         // false: the link never comes up (out of range)
    bool answersWrites = true; // false: acknowledgements never come
    std::optional<BleError> writeError;
    QList<BleService> services;
};

class ScriptedLink : public BleLink {
    Q_OBJECT
public:
    explicit ScriptedLink(ScriptedDevice device)
        : m_device(std::move(device)) {}
    ~ScriptedLink() override {
        failWaiting({QStringLiteral("disconnected"), QStringLiteral("link destroyed")});
    }

    void open(BleDone done) override {
        if (!m_device.opens) {
            m_waiting.push_back(std::move(done));
            return;
        }
        // The link is the timer's context, so destroying it first cancels the callback.
        QTimer::singleShot(0, this, [this, done] {
            up = true;
            done(std::nullopt);
        });
    }
    void discoverServices(BleServicesDone done) override {
        QTimer::singleShot(0, this, [done, services = m_device.services] { done(services); });
    }
    void write(const QString& serviceUuid, const QString& characteristicUuid, const QByteArray& value,
               bool withoutResponse, BleDone done) override {
        writes.append({serviceUuid, characteristicUuid, value, withoutResponse});
        if (!m_device.answersWrites) {
            m_waiting.push_back(std::move(done));
            return;
        }
        QTimer::singleShot(0, this, [done, error = m_device.writeError] { done(error); });
    }
    void close(std::function<void()> done) override {
        closed = true;
        up = false;
        // Withheld answers fail before done is even posted, so waiting callers hear first.
        failWaiting({QStringLiteral("disconnected"), QStringLiteral("link closed")});
        QTimer::singleShot(0, this, std::move(done));
    }

    // The device went away.
    void drop() {
        up = false;
        failWaiting({QStringLiteral("disconnected"), QStringLiteral("link dropped")});
        Q_EMIT dropped();
    }

    struct Write {
        QString serviceUuid;
        QString characteristicUuid;
        QByteArray value;
        bool withoutResponse;
    };
    QList<Write> writes;
    bool up = false;
    bool closed = false;

private:
    void failWaiting(const BleError& error) {
        // The member is emptied before the first callback runs, so a callback that adds a new wait
        // does not disturb the loop.
        for (auto& done : std::exchange(m_waiting, {}))
            done(error);
    }

    ScriptedDevice m_device;
    std::vector<BleDone> m_waiting;
};

class ScriptedRadio : public BleRadio {
    Q_OBJECT
public:
    QString state = QStringLiteral("on");
    ScriptedDevice device;
    bool scanning = false;
    int scanTimeoutMs = 0;
    // Every link handed out; the ones the service dropped read null.
    QList<QPointer<ScriptedLink>> links;

    QString adapterState() override { return state; }
    // Just records the limit; no timer runs, so the scan lasts until endScan() or stopScan().
    void startScan(int timeoutMs) override {
        scanning = true;
        scanTimeoutMs = timeoutMs;
    }
    void stopScan() override { endScan({}); }
    std::unique_ptr<BleLink> createLink(const QString& remoteId) override {
        // Counting colons is the whole check: "AA:BB:CC:00:00:01" has five and gets a link,
        // "probe" has none and gets null.
        if (remoteId.count(QLatin1Char(':')) != 5)
            return nullptr;
        auto link = std::make_unique<ScriptedLink>(device);
        links.append(link.get());
        return link;
    }

    void see(const QString& id, const QString& name, int rssi) { Q_EMIT deviceSeen({id, name, rssi}); }
    void endScan(const QString& error) {
        // Emits only on the change from scanning to stopped, so ending a scan twice signals once.
        if (std::exchange(scanning, false))
            Q_EMIT scanStopped(error);
    }
    ScriptedLink* liveLink() const {
        // Searches newest first, so after a reconnect the current link is found even if an older
        // one still exists.
        for (auto it = links.crbegin(); it != links.crend(); ++it)
            if (*it)
                return *it;
        return nullptr;
    }
};
