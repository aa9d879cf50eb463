#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A real erp-devserver on a free loopback port with its own data folder, for
// the life of the object.
class DevServerProcess {
public:
    explicit DevServerProcess(QStringList extraArguments = {});
    ~DevServerProcess();

    bool isRunning() const { return !m_baseUrl.isEmpty(); }
    // e.g. http://127.0.0.1:40123/api
    QString baseUrl() const { return m_baseUrl; }
    QString output() const { return m_output; }
    // The service's own SQLite file, for checking what it booked.
    QString databaseFile() const { return m_data.filePath(QStringLiteral("erp-devserver.sqlite")); }

    static QString demoAccount();
    static QString demoPassword();

private:
    QTemporaryDir m_data;
    QProcess m_process;
    QString m_baseUrl;
    QString m_output;
};

} // namespace testsupport
