/*
 * Turns the command line into ServerOptions. Qt's parser splits the arguments and fills in
 * defaults; the values are then checked one after another, and the first bad one is reported on
 * stderr and ends the parsing with an empty result.
 */
#include "server_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
// The demo account's password is a setting like any other; this is its default.
constexpr auto kDefaultDemoPassword = "demo1234";

void complain(const QString& message) {
    std::fprintf(stderr, "erp-devserver: %s\n", qPrintable(message));
}
} // namespace

std::optional<ServerOptions> ServerOptions::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Development stand-in of the ERP web service, with demo data and fault "
                                     u"injection. Listens on 127.0.0.1 only."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    // Defaults are given here as text and pass through the same checks as typed values. The
    // parser's value replaces the struct's own default, so the two should be kept equal.
    const QCommandLineOption port(u"port"_s, u"TCP port on 127.0.0.1; 0 picks a free one."_s, u"P"_s,
                                  u"8765"_s);
    const QCommandLineOption data(
        u"data"_s, u"Folder of the service's SQLite file (created and seeded on first start)."_s, u"DIR"_s);
    const QCommandLineOption lifetime(u"token-lifetime"_s, u"Lifetime of bearer tokens in seconds."_s,
                                      u"SECONDS"_s, u"7200"_s);
    const QCommandLineOption password(u"demo-password"_s, u"Password of the demo account."_s, u"PW"_s,
                                      QString::fromLatin1(kDefaultDemoPassword));
    const QCommandLineOption log(u"log-requests"_s, u"Print one line per request on standard output."_s);
    parser.addOptions({port, data, lifetime, password, log});
    // Ends the process itself for --help, --version and unknown options, so only values are left
    // to check.
    parser.process(arguments);

    ServerOptions options;
    bool ok = false;
    // Text that is no number converts to 0, which is a valid port here, so ok has to be tested
    // too.
    options.port = parser.value(port).toInt(&ok);
    if (!ok || options.port < 0 || options.port > 65535) {
        complain(u"--port must be a number from 0 to 65535"_s);
        return std::nullopt;
    }
    options.dataDir = parser.value(data).toStdString();
    // The option has no default, so leaving it out and giving an empty value both end here.
    if (options.dataDir.empty()) {
        complain(u"--data DIR is required"_s);
        return std::nullopt;
    }
    options.tokenLifetimeSeconds = parser.value(lifetime).toInt(&ok);
    if (!ok || options.tokenLifetimeSeconds < 1) {
        complain(u"--token-lifetime must be a positive number of seconds"_s);
        return std::nullopt;
    }
    options.demoPassword = parser.value(password).toStdString();
    if (options.demoPassword.empty()) {
        complain(u"--demo-password must not be empty"_s);
        return std::nullopt;
    }
    options.logRequests = parser.isSet(log);
    return options;
}
