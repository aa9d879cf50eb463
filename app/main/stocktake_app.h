#pragma once

#include "main/app_scope.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class ModalSheet;
class Navigator;
class StocktakeAppState;
class SystemScanFeedback;

namespace platform {
class Preferences;
struct SetAsideDatabase;
} // namespace platform

// The application root: it owns the shared stores and the upload triggers,
// and its navigation stack's bottom page is the gate's choice, the login
// screen or the home screen, following the session.
class StocktakeApp : public QWidget {
    Q_OBJECT
public:
    StocktakeApp(ErpApiClient& api, ErpSession& session, platform::Preferences& prefs,
                 engine::Messenger& messenger, QWidget* parent = nullptr);
    ~StocktakeApp() override;

    Navigator* navigator() const { return m_navigator; }
    const AppScope& scope() const { return *m_scope; }
    StocktakeAppState& state() const { return *m_state; }

private:
    // What the clerk is told about a database that had to be set aside.
    static QString setAsideMessage(const platform::SetAsideDatabase& notice);
    // Takes the databases set aside so far, logs each and tells the clerk of
    // each once, one dialog after another; the dialog stays until answered.
    void takeSetAsideNotices();
    QCoro::Task<void> tellSetAside();

    // _Gate: switches the bottom page when the signed-in state flips, with no
    // navigation call from the screens themselves.
    void gate();

    StocktakeAppState* m_state;
    std::unique_ptr<SystemScanFeedback> m_feedback;
    std::optional<AppScope> m_scope;
    Navigator* m_navigator;
    bool m_showingSignedIn = false;
    bool m_gated = false;
    QStringList m_untold;
    QPointer<ModalSheet> m_telling;
    bool m_tellingRuns = false;
    bool m_disposing = false;
};
