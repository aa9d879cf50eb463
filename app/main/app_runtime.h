#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>

class ErpApiClient;
class ErpSession;
class StocktakeApp;

namespace engine {
class AppContext;
}
namespace platform {
class Preferences;
}

// What the entry creates for the life of the process: the preference store,
// the API client and the session; then, once the session is restored, the
// root. Nothing is shown before restore ends.
class AppRuntime : public QObject {
    Q_OBJECT
public:
    explicit AppRuntime(engine::AppContext& context);
    ~AppRuntime() override;

    QCoro::Task<void> start();

    StocktakeApp* root() const;

Q_SIGNALS:
    void rootShown();

private:
    engine::AppContext& m_context;
    std::unique_ptr<platform::Preferences> m_prefs;
    ErpApiClient* m_api = nullptr;
    ErpSession* m_session = nullptr;
    QPointer<StocktakeApp> m_root;
};
