/*
 * Keeps string secrets as one JSON object on disk. Nothing is cached: a lookup parses the file
 * afresh, and a change loads it, edits the object and hands it to save(). That method writes a
 * sibling file, syncs it and renames it over the old one, so a reader meets the old content or the
 * new.
 */
#include "secret_file.h"

#include "plugins/common/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

SecretFile::SecretFile(QString path)
    : m_path(std::move(path)) {}

std::optional<QString> SecretFile::value(const QString& key) const {
    const QJsonValue secret = load().value(key);
    // A value of another JSON type counts as no secret, just like an absent key.
    if (!secret.isString())
        return std::nullopt;
    return secret.toString();
}

bool SecretFile::setValue(const QString& key, const QString& secret) {
    QJsonObject secrets = load();
    secrets.insert(key, secret);
    return save(secrets);
}

bool SecretFile::remove(const QString& key) {
    QJsonObject secrets = load();
    // An absent key is already the wanted result, so the disk stays untouched. This also covers a
    // file that does not exist.
    if (!secrets.contains(key))
        return true;
    secrets.remove(key);
    return save(secrets);
}

QJsonObject SecretFile::load() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A damaged file holds nothing usable; the next write replaces it.
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool SecretFile::save(const QJsonObject& secrets) const {
    // Removing the last secret deletes the file instead of leaving an empty object behind; no file
    // to delete is success too.
    if (secrets.isEmpty())
        return !QFile::exists(m_path) || QFile::remove(m_path);

    const QString directory = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(directory))
        return false;
    const QString temporary = m_path + u".new"_s;
    // NewOnly below refuses an existing name, so a leftover would block every later save.
    QFile::remove(temporary); // left over from a crash
    QFile file(temporary);
    // Created with owner-only permissions, never widened later: there is no
    // moment in which another user could read it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray bytes = QJsonDocument(secrets).toJson(QJsonDocument::Compact);
    // The bytes must be on disk before the rename; otherwise a power cut could leave the final
    // name on an incomplete file.
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written ||
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    private_files::syncFolder(directory);
    return true;
}
