/*
 * Turns scan results and discovered services into the maps and lists that go over the channel, and
 * brings UUID text into one spelling. The functions keep no state. The map keys are part of the
 * channel's replies, so renaming one here changes what callers receive.
 */
#include "ble_types.h"

#include <QBluetoothUuid>

using namespace Qt::StringLiterals;

QVariantMap toVariant(const BleScanResult& result) {
    return {{u"remoteId"_s, result.remoteId}, {u"name"_s, result.name}, {u"rssi"_s, result.rssi}};
}

QVariantList toVariant(const QList<BleService>& services) {
    QVariantList list;
    for (const BleService& service : services) {
        QVariantList characteristics;
        for (const BleCharacteristic& c : service.characteristics)
            characteristics.append(QVariantMap{{u"uuid"_s, c.uuid},
                                               {u"read"_s, c.read},
                                               {u"write"_s, c.write},
                                               {u"writeWithoutResponse"_s, c.writeWithoutResponse},
                                               {u"notify"_s, c.notify},
                                               {u"indicate"_s, c.indicate}});
        list.append(QVariantMap{{u"uuid"_s, service.uuid}, {u"characteristics"_s, characteristics}});
    }
    return list;
}

// Up to eight characters without a dash are read as hexadecimal: "ff00" becomes
// 0000ff00-0000-1000-8000-00805f9b34fb, and "zz" gives an empty string. Longer or dashed text has
// to parse as a whole UUID.
QString normalizedUuid(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Short forms are 16- or 32-bit values on the Bluetooth base UUID.
    if (trimmed.size() <= 8 && !trimmed.contains(u'-')) {
        bool ok = false;
        const quint32 value = trimmed.toUInt(&ok, 16);
        if (!ok)
            return {};
        return QBluetoothUuid(value).toString(QUuid::WithoutBraces).toLower();
    }
    const QBluetoothUuid uuid(trimmed);
    if (uuid.isNull())
        return {};
    return uuid.toString(QUuid::WithoutBraces).toLower();
}
