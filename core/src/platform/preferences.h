#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace engine {
class Messenger;
}

namespace platform {

// The key-value preference store and the secure store for secrets.
//
// All keys are loaded once; getters answer from that in-memory copy at once,
// setters change it at once and then tell the host service. Values are kept
// in the form the preference file gives back after a restart (numbers and
// flags as text), and every getter reads that form strictly, so a value reads
// the same before and after a restart: "42" is an int, "4x" is not; "true"
// and "false" are bools; a list of one text reads back as that text.
class Preferences {
public:
    // A store that could not be loaded starts empty.
    static QCoro::Task<std::unique_ptr<Preferences>> load(engine::Messenger& messenger);

    // std::nullopt when the key is missing or its value is not of the asked type.
    std::optional<QString> getString(const QString& key) const;
    std::optional<int> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    bool containsKey(const QString& key) const;
    QStringList keys() const { return m_values.keys(); }

    // True once the service has stored the change.
    QCoro::Task<bool> setString(const QString& key, const QString& value);
    QCoro::Task<bool> setInt(const QString& key, int value);
    QCoro::Task<bool> setBool(const QString& key, bool value);
    QCoro::Task<bool> setStringList(const QString& key, const QStringList& value);
    QCoro::Task<bool> remove(const QString& key);

    // Secrets never enter the preference file or the in-memory copy.
    QCoro::Task<std::optional<QString>> secureRead(const QString& key);
    QCoro::Task<bool> secureWrite(const QString& key, const QString& value);
    QCoro::Task<bool> secureDelete(const QString& key);

    // The form the preference file gives a value back in.
    static QVariant storedForm(const QVariant& value);

private:
    Preferences(engine::Messenger& messenger, QVariantMap values);
    QCoro::Task<bool> set(const QString& method, const QString& key, const QVariant& value);

    QPointer<engine::Messenger> m_messenger;
    QVariantMap m_values;
};

} // namespace platform
