/*
 * Keeps the sign-in state of the terminal: the user, stores, permissions and plugins, and the
 * token held by the API client. login() and restore() install the token with its hooks first and
 * then load the profile. persistProfile() copies the profile to the preferences, where
 * restoreFromCache() finds it when the start-up request fails for reasons other than a refusal.
 * clearLocal() drops the session and raises m_signOuts; login(), loadBootstrap() and
 * refreshToken() compare that counter across their waits to notice a sign-out in between.
 */
#include "state/session.h"

#include "platform/preferences.h"
#include "util/fire_and_forget.h"
#include "util/logging.h"
#include "util/task_timeout.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The lists serve as sets that keep the order in which values were first seen.
void insertUnique(QStringList& set, const QString& value) {
    if (!set.contains(value))
        set.append(value);
}

QString key(const char* name) {
    return QString::fromLatin1(name);
}

} // namespace

ErpSession::ErpSession(ErpApiClient& api, platform::Preferences& prefs, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_prefs(prefs) {}

// Needs both, because login() and restore() set the token before a user is known.
bool ErpSession::isLoggedIn() const {
    return m_api.token.has_value() && m_user.has_value();
}

// Runs before the bootstrap request, which needs the token in place. The hooks capture `this`, so
// the session must live as long as the client may call them.
void ErpSession::installRenewal(const QString& token) {
    m_api.token = token;
    m_api.tokenRefresher = [this] {
        return refreshToken();
    };
    // Not awaited: the request that met the 401 returns while signing out runs.
    m_api.onUnauthorized = [this] {
        // Silent, because the service has just refused the token and a logout request with it
        // would serve no purpose.
        fireAndForget(signOut(true));
    };
}

// Gives false with m_error set when the service refuses or answers no token, and false without an
// error when a sign-out overtook the login.
QCoro::Task<bool> ErpSession::login(QString account, QString password) {
    const quint64 signOutsBefore = m_signOuts;
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();

    Json body = Json::object();
    body["email"] = account.toStdString();
    body["account"] = account.toStdString();
    body["password"] = password.toStdString();
    body["device_name"] = "boss";
    const ApiResult<Json> result = co_await m_api.post(u"/login"_s, body);
    if (!result.isSuccess()) {
        m_error = result.error()->userMessage();
        endLogin();
        co_return false;
    }

    const Json& answer = result.data();
    const QString token = readSessionToken(answer);
    if (token.isEmpty()) {
        m_error = u"登录返回数据异常，请联系管理员"_s;
        endLogin();
        co_return false;
    }
    installRenewal(token);

    // Lays the user's fields over the top level, so that the profile is read from one flat object.
    // Where a name occurs twice, the user's value wins: {"id": 1, "user": {"id": 7}} gives id 7.
    // Writing to a copy leaves the object being iterated untouched.
    Json profile = answer;
    const Json& user = jsonAt(answer, "user");
    if (user.is_object())
        for (const auto& [name, value] : user.items())
            profile[name] = value;
    applyProfile(profile);

    // No result to test: if this fails, the profile from the login answer stays in force.
    co_await loadBootstrap();
    // The clerk may sign out from the home screen while the rest of signing
    // in is still under way; nothing of this login may be stored after that.
    if (m_signOuts != signOutsBefore) {
        endLogin();
        co_return false;
    }
    // A token that could not be kept still signs in for this run; only the
    // next start would ask for the password again.
    co_await m_prefs.secureWrite(key(kTokenKey), token);
    // The sign-out came while the write was pending, so the token just written is deleted again.
    if (m_signOuts != signOutsBefore) {
        co_await m_prefs.secureDelete(key(kTokenKey));
        endLogin();
        co_return false;
    }
    // loadBootstrap() has stored the profile already if it succeeded; this covers the case where
    // it did not.
    persistProfile();
    endLogin();
    co_return true;
}

// Every way out of login() passes here, so the busy flag cannot stay set after it ends.
void ErpSession::endLogin() {
    m_busy = false;
    Q_EMIT changed();
}

// What the input lacks keeps its present value, except the enterprise name, which is replaced even
// by nothing.
void ErpSession::applyProfile(const Json& input) {
    SessionProfile profile = readSessionProfile(input);
    if (profile.user)
        m_user = std::move(profile.user);
    m_enterpriseName = std::move(profile.enterpriseName);
    if (profile.stores)
        m_stores = std::move(*profile.stores);
    // A store named by the profile wins; otherwise the first of the list is taken, so stores 3 and
    // 8 with none named give 3. With neither, the present store stays.
    if (profile.currentStore)
        m_currentStore = std::move(profile.currentStore);
    else if (!m_stores.isEmpty())
        m_currentStore = m_stores.first();
    if (m_currentStore)
        m_api.storeId = m_currentStore->id;
    if (profile.permissions)
        m_permissions = std::move(*profile.permissions);
    if (profile.enabledPlugins)
        m_enabledPlugins = std::move(*profile.enabledPlugins);
}

// Best effort: on a failed or unreadable answer the session stays as it was and no error is
// reported.
QCoro::Task<void> ErpSession::loadBootstrap() {
    const quint64 signOutsBefore = m_signOuts;
    const ApiResult<Json> result = co_await m_api.get(u"/desktop/bootstrap"_s);
    // The counter test keeps the answer to a request made before a sign-out from refilling the
    // cleared session.
    if (!result.isSuccess() || m_signOuts != signOutsBefore)
        co_return;
    std::optional<SessionBootstrap> bootstrap = readSessionBootstrap(result.data());
    if (!bootstrap)
        co_return;
    if (bootstrap->permissions)
        m_permissions = std::move(*bootstrap->permissions);
    if (bootstrap->enabledPlugins)
        m_enabledPlugins = std::move(*bootstrap->enabledPlugins);
    if (!bootstrap->stores.isEmpty()) {
        const QList<ErpStore>& list = bootstrap->stores;
        // Keeps the clerk's store while the service still lists it, but takes the fresh record.
        // With store 8 current, the list 3, 8 keeps 8, and the list 3, 5 switches to 3.
        const auto same = std::find_if(list.begin(), list.end(), [this](const ErpStore& store) {
            return m_currentStore && store.id == m_currentStore->id;
        });
        m_currentStore = same != list.end() ? *same : list.first();
        m_stores = list;
        m_api.storeId = m_currentStore->id;
    }

    persistProfile();
    Q_EMIT changed();
}

void ErpSession::persistProfile() {
    // Not awaited: the store keeps the values in memory for reads in this run.
    const Json user = m_user ? m_user->toJson() : Json::object();
    fireAndForget(m_prefs.setString(key(kUserJsonKey), QString::fromStdString(user.dump())));
    if (m_enterpriseName)
        fireAndForget(m_prefs.setString(key(kEnterpriseNameKey), *m_enterpriseName));
    if (m_currentStore) {
        // As text: the preference store's integers are 32-bit, store ids are not.
        fireAndForget(m_prefs.setString(key(kCurrentStoreIdKey), QString::number(m_currentStore->id)));
        fireAndForget(m_prefs.setString(key(kStoreNameKey), m_currentStore->name));
    }
    fireAndForget(m_prefs.setStringList(key(kPermissionsKey), m_permissions));
    fireAndForget(m_prefs.setStringList(key(kEnabledPluginsKey), m_enabledPlugins));
}

// The copy in the secure store wins. A plain copy is used only when the secure store gives no
// token, and only once it has been written there.
QCoro::Task<std::optional<QString>> ErpSession::readStoredToken() {
    const std::optional<QString> secured = co_await m_prefs.secureRead(key(kTokenKey));
    // Older installations kept the token with the plain preferences. It never
    // stays there: it is moved, or, when it cannot be moved, dropped, and the
    // clerk signs in again rather than working on with a token in the open.
    const std::optional<QString> plain = m_prefs.getString(key(kTokenKey));
    // Asked apart from the value, because an entry that is empty or gives no text has to be
    // removed as well.
    const bool plainLeft = m_prefs.containsKey(key(kTokenKey));
    if (secured && !secured->isEmpty()) {
        if (plainLeft && !co_await m_prefs.remove(key(kTokenKey)))
            qCWarning(lcApi)
                << "an old copy of the sign-in token could not be removed from the preference file";
        co_return secured;
    }
    if (!plainLeft)
        co_return std::nullopt;
    // The secure write comes before the removal below, so the plain copy is not deleted until the
    // move has been tried. An empty value skips the write and counts as not moved.
    const bool moved = plain && !plain->isEmpty() && co_await m_prefs.secureWrite(key(kTokenKey), *plain);
    if (!co_await m_prefs.remove(key(kTokenKey)))
        qCWarning(lcApi) << "the sign-in token could not be removed from the preference file";
    if (!moved) {
        if (plain && !plain->isEmpty())
            qCWarning(lcApi) << "the sign-in token of an older version could not be moved to the secure "
                                "store; signing in again is needed";
        co_return std::nullopt;
    }
    co_return plain;
}

QCoro::Task<void> ErpSession::restore() {
    Q_EMIT changed();
    // The stored address must be set before the first request goes out.
    const std::optional<QString> baseUrl = m_prefs.getString(key(kBaseUrlKey));
    if (baseUrl && !baseUrl->isEmpty())
        m_api.setBaseUrl(*baseUrl);

    const std::optional<QString> token = co_await readStoredToken();
    if (!token || token->isEmpty()) {
        Q_EMIT changed();
        co_return;
    }
    installRenewal(*token);

    // withTimeout() gives nothing once 12 seconds have passed. That is turned into an ordinary
    // timeout failure, so the branches below treat it like a lost connection and use the cache.
    const std::optional<ApiResult<Json>> answer =
        co_await withTimeout(m_api.get(u"/desktop/bootstrap"_s), 12s);
    const ApiResult<Json> result =
        answer ? *answer : ApiResult<Json>::failure(ApiException{ApiErrorKind::timeout, u"请求超时"_s});
    if (result.isSuccess()) {
        applyProfile(result.data());
        // Asks the same path again: applyProfile() read the answer as a profile, while this reads
        // it as a bootstrap and also stores the outcome.
        co_await loadBootstrap();
    } else if (result.error()->kind == ApiErrorKind::unauthorized ||
               result.error()->kind == ApiErrorKind::forbidden) {
        // The service refused the token, so the cached profile must not be used with it.
        co_await clearLocal();
    } else {
        restoreFromCache();
    }
    Q_EMIT changed();
}

// Runs with the token already installed. If the cached user is missing or unreadable, m_user is
// not set here, and at start-up isLoggedIn() stays false.
void ErpSession::restoreFromCache() {
    const std::optional<QString> userJson = m_prefs.getString(key(kUserJsonKey));
    if (userJson) {
        if (std::optional<ErpUser> cached = ErpUser::fromCachedText(*userJson))
            m_user = std::move(cached);
    }
    m_enterpriseName = m_prefs.getString(key(kEnterpriseNameKey));
    m_permissions.clear();
    for (const QString& permission : m_prefs.getStringList(key(kPermissionsKey)).value_or(QStringList()))
        insertUnique(m_permissions, permission);
    m_enabledPlugins.clear();
    for (const QString& plugin : m_prefs.getStringList(key(kEnabledPluginsKey)).value_or(QStringList()))
        insertUnique(m_enabledPlugins, plugin);
    // Written as text; older versions wrote an integer, which reads back as text too.
    const std::optional<QString> storedId = m_prefs.getString(key(kCurrentStoreIdKey));
    const std::optional<qint64> storeId =
        storedId ? jsonIntOrNull(Json(storedId->toStdString())) : std::optional<qint64>();
    if (storeId) {
        // Only the current store is cached, so the list holds that single store until the service
        // supplies the full one.
        const ErpStore store{*storeId, m_prefs.getString(key(kStoreNameKey)).value_or(u"当前门店"_s)};
        m_currentStore = store;
        m_stores = {store};
        m_api.storeId = store.id;
    }
}

// Stores the new token but leaves m_api.token alone; the caller receives it as the result. An
// empty result means that there was nothing to renew, that renewal failed, or that a sign-out came
// in between.
QCoro::Task<std::optional<QString>> ErpSession::refreshToken() {
    if (!m_api.token)
        co_return std::nullopt;
    const quint64 signOutsBefore = m_signOuts;
    ErpApiClient::PostOptions options;
    options.timeout = 10s;
    options.tokenRenewal = true;
    const ApiResult<Json> result = co_await m_api.post(u"/refresh"_s, std::nullopt, options);
    if (!result.isSuccess())
        co_return std::nullopt;
    const QString token = readSessionToken(result.data());
    // Tested before the write, so a token that arrives after a sign-out is not stored at all.
    if (token.isEmpty() || m_signOuts != signOutsBefore)
        co_return std::nullopt;
    co_await m_prefs.secureWrite(key(kTokenKey), token);
    // A sign-out while the token was being stored removes it after this write
    // (the secure store keeps the order of calls); it must not come back in
    // memory either.
    if (m_signOuts != signOutsBefore)
        co_return std::nullopt;
    co_return token;
}

// The logout request has to go before clearLocal(), which drops the token it is sent with.
// `silent` skips the request.
QCoro::Task<void> ErpSession::signOut(bool silent) {
    if (!silent) {
        ErpApiClient::PostOptions options;
        options.timeout = 5s;
        // Whatever the service says, or if it says nothing, the terminal signs out.
        co_await withTimeout(m_api.post(u"/logout"_s, std::nullopt, options), 5s);
    }
    co_await clearLocal();
    Q_EMIT changed();
}

QCoro::Task<void> ErpSession::clearLocal() {
    // Raised before the first wait, so a coroutine that resumes while the deletions are still
    // running already sees the sign-out. The fields below are cleared in the same stretch, so no
    // other coroutine on this thread meets a half-cleared session.
    ++m_signOuts;
    m_api.token.reset();
    m_api.storeId.reset();
    m_user.reset();
    m_currentStore.reset();
    m_enterpriseName.reset();
    m_stores.clear();
    m_permissions.clear();
    m_enabledPlugins.clear();

    // The token goes first: if the run ends before the rest is removed, restore() finds no token
    // here and does not use the leftover profile.
    co_await m_prefs.secureDelete(key(kTokenKey));
    if (m_prefs.containsKey(key(kTokenKey)))
        co_await m_prefs.remove(key(kTokenKey));
    for (const char* name :
         {kUserJsonKey, kPermissionsKey, kEnabledPluginsKey, kCurrentStoreIdKey, kStoreNameKey})
        co_await m_prefs.remove(key(name));
}
