#pragma once

#include "util/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// The signed-in user as the service describes them.
class ErpUser {
public:
    qint64 id = 0;
    QString name;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> avatar;
    std::optional<QString> position;
    std::optional<QString> departmentName;

    static ErpUser fromJson(const Json& json);
    // What the session keeps of the user between runs; fromJson reads it back.
    Json toJson() const;
    // The user kept by toJson, as read back from the preference file;
    // nothing for an empty, "{}" or unreadable text.
    static std::optional<ErpUser> fromCachedText(const QString& text);

    bool operator==(const ErpUser&) const = default;
};

class ErpStore {
public:
    qint64 id = 0;
    QString name;

    static ErpStore fromJson(const Json& json);
    bool operator==(const ErpStore&) const = default;
};

// What a sign-in answer (or a profile in its shape) says of the signed-in
// state. A part the answer does not mention is absent, so the session keeps
// what it had.
struct SessionProfile {
    std::optional<ErpUser> user;
    std::optional<QString> enterpriseName; // taken as it is: an answer without one clears it
    std::optional<QList<ErpStore>> stores;
    std::optional<ErpStore> currentStore;
    std::optional<QStringList> permissions; // insertion-ordered sets
    std::optional<QStringList> enabledPlugins;
};

// The profile of an answer: its "data" object when it holds one and no "user",
// else the answer itself.
SessionProfile readSessionProfile(const Json& answer);

// What the bootstrap answer's "data" says; absent parts and an empty store
// list leave the session's own.
struct SessionBootstrap {
    std::optional<QStringList> permissions;
    std::optional<QStringList> enabledPlugins; // the installed plug-ins and the features they switch on
    QList<ErpStore> stores;
};

// Nothing when the answer has no "data" object.
std::optional<SessionBootstrap> readSessionBootstrap(const Json& answer);

// The token of a sign-in or renewal answer; empty when it carries none.
QString readSessionToken(const Json& answer);
