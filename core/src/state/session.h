#pragma once

#include "api/api_client.h"
#include "state/session_profile.h"
#include "util/json_num.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {
class Preferences;
}

// The signed-in state of the terminal: token (kept in the API client), profile,
// stores, permissions and industry plug-ins. Persists the profile so the
// terminal can start and count without network. Emits changed() after every
// change; the root switches between login and home on isLoggedIn().
class ErpSession : public QObject {
    Q_OBJECT
public:
    // Preference keys, as an administrator finds them in the preference file.
    static constexpr auto kBaseUrlKey = "erp_api_base_url";
    static constexpr auto kTokenKey = "erp_auth_token";
    static constexpr auto kUserJsonKey = "erp_user_json";
    static constexpr auto kEnterpriseNameKey = "erp_enterprise_name";
    static constexpr auto kCurrentStoreIdKey = "erp_current_store_id";
    static constexpr auto kStoreNameKey = "erp_store_name";
    static constexpr auto kPermissionsKey = "erp_permissions";
    static constexpr auto kEnabledPluginsKey = "erp_enabled_plugins";

    ErpSession(ErpApiClient& api, platform::Preferences& prefs, QObject* parent = nullptr);

    ErpApiClient& api() const { return m_api; }

    bool busy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<ErpUser>& user() const { return m_user; }
    const std::optional<QString>& enterpriseName() const { return m_enterpriseName; }
    const QList<ErpStore>& stores() const { return m_stores; }
    const std::optional<ErpStore>& currentStore() const { return m_currentStore; }
    // Sets in insertion order.
    const QStringList& permissions() const { return m_permissions; }
    const QStringList& enabledPlugins() const { return m_enabledPlugins; }
    bool isLoggedIn() const;

    QCoro::Task<void> restore();
    QCoro::Task<bool> login(QString account, QString password);
    QCoro::Task<void> loadBootstrap();
    QCoro::Task<void> signOut(bool silent = false);

    // Installed as the API client's token refresher.
    QCoro::Task<std::optional<QString>> refreshToken();

Q_SIGNALS:
    void changed();

private:
    void installRenewal(const QString& token);
    void applyProfile(const Json& profile);
    void persistProfile();
    void restoreFromCache();
    QCoro::Task<void> clearLocal();
    QCoro::Task<std::optional<QString>> readStoredToken();
    void endLogin();

    ErpApiClient& m_api;
    platform::Preferences& m_prefs;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<ErpUser> m_user;
    std::optional<QString> m_enterpriseName;
    QList<ErpStore> m_stores;
    std::optional<ErpStore> m_currentStore;
    QStringList m_permissions;
    QStringList m_enabledPlugins;
    // Counts sign-outs, so work begun before one knows not to store anything after it.
    quint64 m_signOuts = 0;
};
