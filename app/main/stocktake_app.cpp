#include "main/stocktake_app.h"

#include "main/stocktake_app_state.h"
#include "platform/lazy_database.h"
#include "scan/scan_feedback.h"
#include "screens/home/pda_home_screen.h"
#include "screens/login/stocktake_login.h"
#include "state/pda_offline_queue.h"
#include "state/session.h"
#include "state/stocktake_schema.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/navigator.h"
#include "toolkit/toast.h"
#include "util/fire_and_forget.h"
#include "util/logging.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

StocktakeApp::StocktakeApp(ErpApiClient& api, ErpSession& session, platform::Preferences& prefs,
                           engine::Messenger& messenger, QWidget* parent)
    : QWidget(parent)
    , m_state(new StocktakeAppState(api, prefs, messenger, this))
    , m_feedback(std::make_unique<SystemScanFeedback>(messenger)) {
    m_scope.emplace(AppScope{api, session, messenger, m_state->stocktake(), m_state->offlineQueue(),
                             m_state->printer(), *m_feedback, m_state->currentWarehouse()});
    m_navigator = new Navigator(this);
    setObjectName(QStringLiteral("stocktakeApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    // Listening before the stores first open their databases, and taking
    // whatever an earlier opening of this engine left untold.
    connect(&platform::SetAsideNotices::of(messenger), &platform::SetAsideNotices::added, this,
            &StocktakeApp::takeSetAsideNotices);
    takeSetAsideNotices();
    // Runs beside the first screen; the counters show as soon as they are read.
    fireAndForget(m_state->start());
    connect(&session, &ErpSession::changed, this, &StocktakeApp::gate);
    gate();
}

StocktakeApp::~StocktakeApp() {
    // An open notice lives on the window, not here: it is let go, and its
    // waiting coroutine ends.
    m_disposing = true;
    if (m_telling)
        m_telling->detach();
    // The screens borrow the stores: they go first.
    delete m_navigator;
    delete m_state;
    m_feedback.reset();
}

void StocktakeApp::gate() {
    const bool signedIn = m_scope->session.isLoggedIn();
    if (m_gated && signedIn == m_showingSignedIn)
        return;
    m_gated = true;
    m_showingSignedIn = signedIn;
    // A refusal from an earlier try must not follow the clerk onto the home screen.
    Toast::clear(m_navigator);
    if (signedIn)
        m_navigator->setRoot(std::make_unique<PdaHomeScreen>(*m_scope));
    else
        m_navigator->setRoot(std::make_unique<StocktakeLoginScreen>(*m_scope));
}

QString StocktakeApp::setAsideMessage(const platform::SetAsideDatabase& notice) {
    QString what = u"本地数据库（%1）"_s.arg(notice.fileName);
    QString work = u"数据"_s;
    if (notice.fileName == QLatin1StringView(stocktake_schema::kFileName)) {
        what = u"本地盘点数据库（%1）"_s.arg(notice.fileName);
        work = u"盘点数量"_s;
    } else if (notice.fileName == QLatin1StringView(PdaOfflineQueue::kFileName)) {
        what = u"离线操作数据库（%1）"_s.arg(notice.fileName);
        work = u"离线操作"_s;
    }
    const QString why = notice.reason == platform::SetAsideDatabase::Reason::newerSchema
                            ? u"由更新版本的程序建立，本版本无法使用"_s
                            : u"已损坏"_s;
    return u"%1%2，已另存为 %3 并重新建立；其中未上传的%4可能需要重新录入。"_s.arg(
        what, why, notice.setAsideName(), work);
}

void StocktakeApp::takeSetAsideNotices() {
    const QList<platform::SetAsideDatabase> notices =
        platform::SetAsideNotices::of(m_scope->messenger).take();
    for (const platform::SetAsideDatabase& notice : notices) {
        qCWarning(lcDb).noquote()
            << u"database %1 could not be used (%2); moved aside to %3 and started afresh"_s.arg(
                   notice.fileName, notice.detail, notice.setAsidePath);
        m_untold.append(setAsideMessage(notice));
    }
    if (!m_untold.isEmpty() && !m_tellingRuns)
        fireAndForget(tellSetAside());
}

QCoro::Task<void> StocktakeApp::tellSetAside() {
    QPointer self(this);
    m_tellingRuns = true;
    while (!m_untold.isEmpty()) {
        ConfirmRequest request;
        request.title = u"本地数据已另存"_s;
        request.message = m_untold.takeFirst();
        request.confirmLabel = u"知道了"_s;
        request.cancelLabel = QString();
        // Over the whole window, so a change of the bottom page (signing in
        // or out) does not take the notice away unread.
        auto dialog = std::make_unique<ConfirmDialog>(this, request);
        dialog->setObjectName(u"setAsideNotice"_s);
        dialog->setBarrierDismissible(false);
        m_telling = dialog.get();
        co_await dialog->ask();
        if (!self || m_disposing)
            co_return;
        m_telling.clear();
    }
    m_tellingRuns = false;
}
