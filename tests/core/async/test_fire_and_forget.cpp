/*
 * Starts tasks that nobody awaits and checks what reaches the log: a warning when the task throws,
 * nothing when it returns. Each table row picks an ending and whether the task first waits on a
 * timer, and a flag set by the task tells the test that the ending was reached.
 */
#include "test_registry.h"
#include "util/fire_and_forget.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {
// How the task ends: "returns", "std" (a std::exception), "other" (anything else).
QCoro::Task<int> endsBy(QString how, bool waitFirst, bool* ended) {
    // A QCoro task runs at once up to its first suspension. Without this wait it has already
    // thrown before fireAndForget receives it; with it, the throw comes later from the event loop.
    if (waitFirst) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(1ms);
        co_await timer;
    }
    *ended = true;
    if (how == QLatin1String("std"))
        throw std::runtime_error("stocktake row 7 missing");
    if (how == QLatin1String("other"))
        throw 42;
    co_return 1;
}
} // namespace

class TestFireAndForget : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whatATaskThrowsIsLogged_data();
    void whatATaskThrowsIsLogged();
};

void TestFireAndForget::whatATaskThrowsIsLogged_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("waitFirst");
    QTest::addColumn<QString>("logged"); // a pattern; empty: nothing is logged
    QTest::newRow("returns") << QStringLiteral("returns") << true << QString();
    QTest::newRow("a std::exception after a wait")
        << QStringLiteral("std") << true << QStringLiteral("failed:.*runtime_error.*stocktake row 7 missing");
    QTest::newRow("a std::exception before any wait")
        << QStringLiteral("std") << false
        << QStringLiteral("failed:.*runtime_error.*stocktake row 7 missing");
    QTest::newRow("something else") << QStringLiteral("other") << true
                                    << QStringLiteral("failed with an unknown exception");
}

// Regression: an exception thrown by a task nobody awaits vanished with it.
void TestFireAndForget::whatATaskThrowsIsLogged() {
    QFETCH(QString, how);
    QFETCH(bool, waitFirst);
    QFETCH(QString, logged);
    // This has to be set up before the task starts, since a task that does not wait may be logged
    // during the fireAndForget call itself.
    if (logged.isEmpty())
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    else
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
    bool ended = false;
    fireAndForget(endsBy(how, waitFirst, &ended));
    QTRY_VERIFY(ended);
}

TALLYPORT_GUILESS_TEST(TestFireAndForget)
#include "test_fire_and_forget.moc"
