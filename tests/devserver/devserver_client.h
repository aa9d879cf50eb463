// Talks to a real erp-devserver process over HTTP, for the tests of the service.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace devserver_client {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
inline const std::string kPassword = "demo1234"; // the default of --demo-password

struct Reply {
    bool transportError = false;
    int status = 0;
    Json body;
    httplib::Headers headers;
};

using Headers = httplib::Headers;

// One erp-devserver process.
class ServerProcess {
public:
    ~ServerProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool start(const QString& dataDir, const QStringList& extra = {}) {
        m_output.clear();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(ERP_DEVSERVER_PATH),
                        QStringList{u"--port"_s, u"0"_s, u"--data"_s, dataDir} + extra);
        if (!m_process.waitForStarted())
            return false;
        static const QRegularExpression listening(u"listening on http://127\\.0\\.0\\.1:(\\d+)/api\\n"_s);
        // Seeding a new folder under the sanitizers takes a while; the bound only stops a hung start.
        while (true) {
            const auto match = listening.match(m_output);
            if (match.hasMatch()) {
                m_port = match.captured(1).toInt();
                return true;
            }
            if (!m_process.waitForReadyRead(120000))
                return false;
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        }
    }

    // SIGTERM; true when the process ended on its own with status 0 (so also
    // without a sanitizer report).
    bool stop() {
        m_process.terminate();
        if (!m_process.waitForFinished(60000))
            return false;
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    int port() const { return m_port; }
    const QString& output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
    int m_port = 0;
};

inline Reply toReply(const httplib::Result& result) {
    Reply reply;
    if (!result) {
        reply.transportError = true;
        return reply;
    }
    reply.status = result->status;
    reply.headers = result->headers;
    reply.body = Json::parse(result->body, nullptr, false);
    return reply;
}

class Api {
public:
    explicit Api(int port)
        : m_port(port) {}

    Reply get(const std::string& path, const Headers& headers = {}, int readTimeoutSeconds = 60) const {
        httplib::Client client("127.0.0.1", m_port);
        client.set_read_timeout(readTimeoutSeconds, 0);
        return toReply(client.Get(path.c_str(), headers));
    }
    Reply post(const std::string& path, const std::string& body, const Headers& headers = {}) const {
        httplib::Client client("127.0.0.1", m_port);
        client.set_read_timeout(60, 0);
        return toReply(client.Post(path.c_str(), headers, body, "application/json"));
    }
    Reply post(const std::string& path, const Json& body, const Headers& headers = {}) const {
        return post(path, body.dump(), headers);
    }
    Reply put(const std::string& path, const Json& body, const Headers& headers = {}) const {
        httplib::Client client("127.0.0.1", m_port);
        client.set_read_timeout(60, 0);
        return toReply(client.Put(path.c_str(), headers, body.dump(), "application/json"));
    }
    Reply del(const std::string& path) const {
        httplib::Client client("127.0.0.1", m_port);
        return toReply(client.Delete(path.c_str()));
    }

    // Signs in as the terminal does and gives the token.
    std::string login(const std::string& password = kPassword) const {
        const Reply r = post(
            "/api/login",
            Json{{"email", "demo"}, {"account", "demo"}, {"password", password}, {"device_name", "boss"}});
        if (r.status != 200 || !r.body.is_object() || !r.body.value("token", Json()).is_string())
            return {};
        return r.body["token"].get<std::string>();
    }

private:
    int m_port;
};

inline Headers bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

inline Headers bearer(const std::string& token, const std::string& storeId) {
    return {{"Authorization", "Bearer " + token}, {"X-Store-Id", storeId}};
}

// A service of the test class's own in a temporary folder, signed in to
// store 1 (which sees the central warehouse 1, its own 2 and the defect
// warehouse 5).
struct SignedInService {
    QTemporaryDir dir;
    ServerProcess server;
    std::unique_ptr<Api> api;
    Headers headers;

    // False when the service did not start or refused the demo account.
    bool start() {
        if (!dir.isValid() || !server.start(dir.path()))
            return false;
        api = std::make_unique<Api>(server.port());
        const std::string token = api->login();
        headers = bearer(token, "1");
        return !token.empty();
    }
};

// The message and field errors of a refusal, as the terminal reads them.
inline void verifyRefusal(const Reply& r, int status, const std::string& field, const std::string& message) {
    QVERIFY2(!r.transportError, "no answer");
    QCOMPARE(r.status, status);
    QVERIFY2(r.body.is_object(), "the refusal is not a JSON object");
    QVERIFY(r.body.value("message", Json()).is_string());
    if (!message.empty())
        QCOMPARE(QString::fromStdString(r.body["message"].get<std::string>()),
                 QString::fromStdString(message));
    if (field.empty())
        return;
    QVERIFY2(r.body.value("errors", Json()).is_object(), "no errors object");
    const Json& messages = r.body["errors"].value(field, Json());
    QVERIFY2(messages.is_array() && !messages.empty() && messages[0].is_string(),
             ("no message list for " + field).c_str());
    // The summary message is the first field message, so both readers show the same text.
    QCOMPARE(messages[0].get<std::string>(), r.body["message"].get<std::string>());
}

} // namespace devserver_client
