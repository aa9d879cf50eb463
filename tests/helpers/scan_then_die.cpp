// A terminal that dies the moment it has acknowledged its scans: it counts
// the code it is given `count` times through the scan screen's state and ends
// the process with _Exit(kDiedAfterTheClick) inside the last click, before any
// clean-up or flush could run. The test that starts it then reads the
// database the way the next start would.
#include "await_task.h"
#include "scripted_screen_host.h"
#include "test_engine.h"

#include "api/api_client.h"
#include "platform/sqlite_client.h"
#include "scan/scan_feedback.h"
#include "screens/stocktake/scan_screen_state.h"
#include "state/stocktake_session.h"
#include "util/fire_and_forget.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>

namespace {
constexpr int kDiedAfterTheClick = 42;

class DieAtTheLastClick : public ScanFeedback {
public:
    explicit DieAtTheLastClick(int clicks)
        : m_left(clicks) {}
    void success() override {
        if (--m_left == 0)
            std::_Exit(kDiedAfterTheClick);
    }
    void error() override { std::_Exit(1); }

private:
    int m_left;
};

struct NoSheet : CountSheetHost {
    QCoro::Task<std::optional<double>> askCount(CountRequest) override { co_return std::nullopt; }
};
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const QString code = args.at(2);
    const int count = args.at(3).toInt();
    testsupport::TestEngine engine(args.at(1));
    ErpApiClient api(QStringLiteral("http://127.0.0.1:1/api"));
    StocktakeSession store(api, engine.messenger());
    testsupport::awaitTask(store.loadCounters());
    testsupport::ScriptedScreenHost host;
    NoSheet sheets;
    DieAtTheLastClick feedback(count);
    ScanScreenState state(store, host, sheets, feedback, PageFactory());
    // All at once, as a trigger scanner faster than the disk would send them.
    for (int i = 0; i < count; ++i)
        fireAndForget(state.onCode(code));
    QTimer::singleShot(20000, &app, [] { std::_Exit(3); });
    return app.exec();
}
