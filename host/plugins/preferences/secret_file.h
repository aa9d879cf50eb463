#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Secrets kept in a file only the user can read (0600 from the moment it
// exists), for when no keyring answers. A JSON object of key -> secret,
// replaced as a whole on every change so a crash leaves the old or the new
// file, never half of one.
class SecretFile {
public:
    explicit SecretFile(QString path);

    QString path() const { return m_path; }
    std::optional<QString> value(const QString& key) const;
    // False when the file could not be written; the old one then stays.
    bool setValue(const QString& key, const QString& secret);
    bool remove(const QString& key);

private:
    QJsonObject load() const;
    bool save(const QJsonObject& secrets) const;

    QString m_path;
};
