/*
 * Turns loosely shaped service answers, and the cached copy of the user, into typed values for the
 * session. Lookups go through field and firstPresent, which answer a miss with a shared null, so
 * the readers can chain them and test the shape only at the end. A wrongly typed value leads to a
 * default or an unset part, not to an exception. No state is kept between calls.
 */
#include "state/session_profile.h"

#include "util/json_bounded.h"
#include "util/json_num.h"

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

// Misses are returned as a reference to this object, so it has to outlive each call. Hits refer
// into the caller's document instead and are valid only as long as that document is.
const Json kNull;

// obj[key], or null when obj is no object or has no such key.
const Json& field(const Json& obj, const char* key) {
    if (!obj.is_object())
        return kNull;
    const auto it = obj.find(key);
    return it == obj.end() ? kNull : *it;
}

// The first of the keys whose value is not null.
const Json& firstPresent(const Json& obj, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const Json& value = field(obj, key);
        if (!value.is_null())
            return value;
    }
    return kNull;
}

// Numbers and booleans count as text: 12 gives "12". An empty string is still a present value, so
// callers that fall back with value_or keep it.
std::optional<QString> optionalText(const Json& value) {
    if (value.is_null() || value.is_object() || value.is_array())
        return std::nullopt;
    return jsonText(value);
}

// A repeated value keeps its first position, which is what makes the lists insertion-ordered sets.
void insertUnique(QStringList& set, const QString& value) {
    if (!set.contains(value))
        set.append(value);
}

// The texts of an array's scalar elements, as an insertion-ordered set.
QStringList textsOf(const Json& array) {
    QStringList result;
    if (!array.is_array())
        return result;
    for (const Json& element : array)
        if (const auto text = optionalText(element))
            insertUnique(result, *text);
    return result;
}

// The keys of an object whose value is true.
QStringList keysThatAreTrue(const Json& object) {
    QStringList result;
    // Only a real boolean counts: with {"a": true, "b": 1, "c": "true"} the result is just "a".
    for (const auto& [key, value] : object.items())
        if (value.is_boolean() && value.get<bool>())
            insertUnique(result, QString::fromStdString(key));
    return result;
}

bool isTrue(const Json& value) {
    return value.is_boolean() && value.get<bool>();
}

// Elements that are not objects are skipped, so an array without usable entries gives an empty
// list, not an absent one.
QList<ErpStore> storesOf(const Json& array) {
    QList<ErpStore> result;
    for (const Json& element : array)
        if (element.is_object())
            result.append(ErpStore::fromJson(element));
    return result;
}

// Industry plug-ins that switch on a feature of the terminal.
struct IndustryFeature {
    const char* featureKey;
    std::initializer_list<const char*> plugins;
};
// One installed plug-in of a row is enough to switch its feature on. A new feature needs only a
// new row here; readSessionBootstrap walks the whole table.
const IndustryFeature kIndustryFeatures[] = {
    {"lot_expiry", {"pharmacy_gsp", "food_beverage_grain", "supermarket_life"}},
};

// Ids are 64-bit: read as such (reals truncated), never through a double.
qint64 idOf(const Json& json) {
    // Numeric text works too: "17.9" gives 17. A missing or unreadable id becomes 0.
    return jsonIntTruncOrNull(field(json, "id")).value_or(0);
}

} // namespace

ErpUser ErpUser::fromJson(const Json& json) {
    ErpUser user;
    user.id = idOf(json);
    // The fallback to username happens only when name is missing or null; an empty name is kept as
    // it is.
    user.name = optionalText(firstPresent(json, {"name", "username"})).value_or(QString());
    user.email = optionalText(field(json, "email"));
    user.phone = optionalText(field(json, "phone"));
    user.avatar = optionalText(field(json, "avatar"));
    user.position = optionalText(field(json, "position"));
    // Two shapes are accepted: a nested department object, or the flat department_name. The flat
    // one is what toJson writes, so a cached user comes back through the second branch.
    const Json& department = field(json, "department");
    user.departmentName = department.is_object() ? optionalText(field(department, "name"))
                                                 : optionalText(field(json, "department_name"));
    return user;
}

Json ErpUser::toJson() const {
    // An unset field is written as null, which optionalText turns back into an unset one, so the
    // user survives the round trip unchanged.
    const auto optional = [](const std::optional<QString>& value) {
        return value ? Json(value->toStdString()) : Json();
    };
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name.toStdString();
    json["email"] = optional(email);
    json["phone"] = optional(phone);
    json["avatar"] = optional(avatar);
    json["position"] = optional(position);
    json["department_name"] = optional(departmentName);
    return json;
}

std::optional<ErpUser> ErpUser::fromCachedText(const QString& text) {
    // "{}" would parse as a valid object and yield a user with id 0 and no name, so it is turned
    // away before parsing.
    if (text.isEmpty() || text == u"{}"_s)
        return std::nullopt;
    // The file may have been edited or damaged: read it as outside text.
    const std::optional<Json> parsed = parseJsonBounded(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return fromJson(*parsed);
}

ErpStore ErpStore::fromJson(const Json& json) {
    ErpStore store;
    store.id = idOf(json);
    store.name = optionalText(field(json, "name")).value_or(QString());
    return store;
}

SessionProfile readSessionProfile(const Json& answer) {
    const Json& data = field(answer, "data");
    // A non-null "user" beside "data" means the answer itself is the profile. For {"data":
    // {"user": {}}} the inner object is read instead.
    const Json& p = data.is_object() && field(answer, "user").is_null() ? data : answer;
    SessionProfile profile;

    const Json& user = field(p, "user");
    // Without a user object, the profile may itself be the user, which a name or an id at its top
    // level reveals. With neither, the user stays unset.
    if (user.is_object())
        profile.user = ErpUser::fromJson(user);
    else if (!field(p, "name").is_null() || !field(p, "id").is_null())
        profile.user = ErpUser::fromJson(p);

    const Json& enterprise = field(p, "enterprise");
    profile.enterpriseName = enterprise.is_object() ? optionalText(field(enterprise, "name"))
                                                    : optionalText(field(p, "enterprise_name"));

    // The first non-null key decides: store_list is not consulted when stores is present, whatever
    // its type. An empty array gives a present, empty list.
    const Json& stores = firstPresent(p, {"stores", "store_list"});
    if (stores.is_array())
        profile.stores = storesOf(stores);

    const Json& current = firstPresent(p, {"current_store", "store"});
    if (current.is_object())
        profile.currentStore = ErpStore::fromJson(current);

    const Json& permissions = field(p, "permissions");
    // This shape must be tested before the map of flags below: {"names": ["a"], "all": true} has
    // to give "a" and "*", whereas reading it as flags would give "all".
    if (permissions.is_object() && field(permissions, "names").is_array()) {
        QStringList names = textsOf(field(permissions, "names"));
        if (isTrue(field(permissions, "all")))
            insertUnique(names, u"*"_s);
        profile.permissions = std::move(names);
    } else if (permissions.is_array()) {
        profile.permissions = textsOf(permissions);
    } else if (permissions.is_object()) {
        // Here the permission names are the keys themselves, and those set to false are dropped.
        profile.permissions = keysThatAreTrue(permissions);
    }

    const Json& plugins = firstPresent(p, {"enabled_plugins", "plugins", "industry_plugins"});
    if (plugins.is_array())
        profile.enabledPlugins = textsOf(plugins);
    else if (plugins.is_object())
        profile.enabledPlugins = keysThatAreTrue(plugins);
    return profile;
}

std::optional<SessionBootstrap> readSessionBootstrap(const Json& answer) {
    // Unlike the sign-in reader, this one does not fall back to the top level of the answer.
    const Json& d = field(answer, "data");
    if (!d.is_object())
        return std::nullopt;
    SessionBootstrap bootstrap;

    const Json& permissions = field(d, "permissions");
    if (permissions.is_object()) {
        QStringList names = textsOf(field(permissions, "names"));
        if (isTrue(field(permissions, "all")))
            insertUnique(names, u"*"_s);
        bootstrap.permissions = std::move(names);
    } else if (permissions.is_array()) {
        bootstrap.permissions = textsOf(permissions);
    }

    const Json& industry = field(d, "industry_modules");
    if (industry.is_object()) {
        const QStringList installed = textsOf(field(industry, "plugins"));
        // Matching is done against installed while the additions go to enabled, so a feature key
        // never counts as a plug-in. Installed "food_beverage_grain" gives "food_beverage_grain",
        // "lot_expiry".
        QStringList enabled = installed;
        for (const IndustryFeature& feature : kIndustryFeatures) {
            for (const char* plugin : feature.plugins) {
                if (installed.contains(QString::fromLatin1(plugin))) {
                    insertUnique(enabled, QString::fromLatin1(feature.featureKey));
                    break;
                }
            }
        }
        bootstrap.enabledPlugins = std::move(enabled);
    }

    const Json& stores = field(d, "stores");
    if (stores.is_array())
        bootstrap.stores = storesOf(stores);
    return bootstrap;
}

QString readSessionToken(const Json& answer) {
    const Json& token = firstPresent(answer, {"token", "access_token"});
    // A non-null token at the top level settles the matter, even when it is empty or not a scalar;
    // "data" is looked at only when both top-level keys are missing or null.
    if (!token.is_null())
        return optionalText(token).value_or(QString());
    return optionalText(field(field(answer, "data"), "token")).value_or(QString());
}
