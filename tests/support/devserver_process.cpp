/*
 * Runs the development server as a child process for a test and reads its address from what it
 * prints. The constructor blocks until that line appears; if the start fails, the process exits or
 * 20 seconds pass, the base URL stays empty and isRunning() is false.
 */
#include "devserver_process.h"

#include <QElapsedTimer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace testsupport {

DevServerProcess::DevServerProcess(QStringList extraArguments) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(
        QString::fromUtf8(TALLYPORT_DEVSERVER),
        QStringList{u"--port"_s, u"0"_s, u"--data"_s, m_data.path(), u"--demo-password"_s, demoPassword()} +
            extraArguments);
    if (!m_process.waitForStarted(10000))
        return;
    static const QRegularExpression listening(u"listening on (http://127\\.0\\.0\\.1:\\d+/api)"_s);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        m_output += QString::fromUtf8(m_process.readAll());
        // Searched in all output so far, since the line can arrive split over reads; the closing
        // /api keeps a port cut short from matching.
        const auto match = listening.match(m_output);
        if (match.hasMatch()) {
            m_baseUrl = match.captured(1);
            return;
        }
    }
}

DevServerProcess::~DevServerProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        // Gives a killed process time to exit before the data folder is removed.
        m_process.waitForFinished(2000);
    }
}

QString DevServerProcess::demoAccount() {
    return u"demo"_s;
}

QString DevServerProcess::demoPassword() {
    return u"test-pass-7391"_s;
}

} // namespace testsupport
