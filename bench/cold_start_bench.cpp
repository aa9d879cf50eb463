// Cold start as the clerk sees it, whole processes on this machine: from
// starting Tallyport (fork/exec) to its login screen's first frame, and its
// peak memory by then, against bench_bare_window (a Qt Widgets window with
// one Chinese label in the same family); then the time from the tap on
// "登录" to the home screen drawn, against erp-devserver, through the real
// window, engine and libApp.so.
//
// The window system is the real xcb one on a private Xvfb when there is no
// display (offscreen skips font rasterising and the window system's round
// trips); QT_QPA_PLATFORM or DISPLAY, when set, are used as they are.
//
//   bench_cold_start [rounds]
#include "app_delegate.h"
#include "devserver_process.h"
#include "main_window.h"

#include <engine/engine_view.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 15;
constexpr double kStartTarget = 1.3;
constexpr double kMemoryTarget = 1.4;
constexpr int kChildTimeoutMs = 60000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// ---- the signing-in round, run in a child process of its own ----------------

// Notes the first frame painted with a widget of the given name in it.
class FramePainted : public QObject {
public:
    explicit FramePainted(QString name)
        : m_name(std::move(name)) {
        qApp->installEventFilter(this);
    }
    ~FramePainted() override { qApp->removeEventFilter(this); }
    bool done() const { return m_done; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_pending && watched->isWidgetType() && within(watched)) {
            m_pending = true;
            // On screen once the backing store is flushed, at the end of this pass.
            QTimer::singleShot(0, this, [this] { m_done = true; });
        }
        return false;
    }

private:
    bool within(QObject* object) const {
        for (; object; object = object->parent()) {
            if (object->objectName() == m_name)
                return true;
        }
        return false;
    }
    QString m_name;
    bool m_pending = false;
    bool m_done = false;
};

bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QTimer heartbeat;
    heartbeat.start(20);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

template <typename T> T* shownChild(QWidget& window, const QString& name) {
    T* widget = window.findChild<T*>(name);
    return widget && widget->isVisible() ? widget : nullptr;
}

// Starts the terminal's window in this process (HOME is the parent's private
// one, pointing at erp-devserver), signs in through the login screen and
// prints "sign-in <ms>" once the home screen is drawn.
int signInRound(int argc, char** argv, const QString& account, const QString& password) {
    QApplication app(argc, argv);
    AppDelegate delegate(app);
    MainWindow window{engine::EngineSettings{}};
    window.show();
    QPointer<QLineEdit> accountEdit;
    if (!spinUntil(
            [&] {
                accountEdit = shownChild<QLineEdit>(window, u"accountEdit"_s);
                return !accountEdit.isNull();
            },
            kChildTimeoutMs)) {
        std::fprintf(stderr, "the login screen did not show\n");
        return 1;
    }
    auto* passwordEdit = window.findChild<QLineEdit*>(u"passwordEdit"_s);
    auto* submit = window.findChild<QPushButton*>(u"loginButton"_s);
    if (!passwordEdit || !submit) {
        std::fprintf(stderr, "the login screen has no password field or button\n");
        return 1;
    }
    accountEdit->setText(account);
    passwordEdit->setText(password);
    FramePainted home(u"homeScreen"_s);
    const Clock::time_point start = Clock::now();
    submit->click();
    if (!spinUntil([&] { return home.done(); }, kChildTimeoutMs)) {
        std::fprintf(stderr, "the home screen was not drawn after signing in\n");
        return 1;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("sign-in %.3f\n", ms);
    std::fflush(stdout);
    // What signing in set off (profile and token writes) ends with the window.
    return 0;
}

// ---- the parent: processes, clocks, memory ---------------------------------

struct ChildRun {
    bool ok = false;
    double ms = 0;     // from fork to the reported moment
    long maxRssKb = 0; // the child's peak resident memory
};

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides,
                                         const std::vector<std::string>& removed) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string line(*entry);
        const std::string name = line.substr(0, line.find('='));
        if (overrides.count(name) || std::find(removed.begin(), removed.end(), name) != removed.end())
            continue;
        result.push_back(line);
    }
    for (const auto& [name, value] : overrides)
        result.push_back(name + '=' + value);
    return result;
}

// Runs `program`, waits for the line starting with `key`, then for the
// process to end. For "first-frame" the line carries the child's own clock;
// for anything else, a number of milliseconds measured by the child.
ChildRun runChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                  const std::string& key) {
    ChildRun run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const long long started = nowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // Warnings of the children would break up the table.
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    std::string buffer;
    std::optional<std::string> line;
    const long long deadline = started + kChildTimeoutMs * 1000000LL;
    while (!line && nowNs() < deadline) {
        pollfd fd{out[0], POLLIN, 0};
        if (poll(&fd, 1, 200) <= 0)
            continue;
        char chunk[512];
        const ssize_t got = read(out[0], chunk, sizeof chunk);
        if (got <= 0)
            break;
        buffer.append(chunk, std::size_t(got));
        for (std::size_t end; !line && (end = buffer.find('\n')) != std::string::npos;) {
            std::string one = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (one.rfind(key + ' ', 0) == 0)
                line = one.substr(key.size() + 1);
        }
    }
    // Drain what else it prints so it never blocks on a full pipe, until it ends.
    int status = 0;
    rusage usage{};
    while (true) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (nowNs() > deadline + 20000000000LL) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        pollfd fd{out[0], POLLIN, 0};
        if (poll(&fd, 1, 50) > 0) {
            char chunk[512];
            if (read(out[0], chunk, sizeof chunk) <= 0)
                usleep(20000);
        }
    }
    close(out[0]);
    if (!line || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.ok = true;
    run.ms = key == "first-frame" ? double(std::stoll(*line) - started) / 1e6 : std::stod(*line);
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

ChildRun mustRun(const char* what, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::string& key) {
    const ChildRun run = runChild(arguments, environment, key);
    if (!run.ok)
        qFatal("%s did not report \"%s\" and end cleanly", what, key.c_str());
    return run;
}

// A private X server when there is no display: the terminal's own window
// system, with real font rasterising and window round trips.
class VirtualDisplay {
public:
    VirtualDisplay() {
        if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            m_description = "QT_QPA_PLATFORM=" + qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
            return;
        }
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            m_display = qEnvironmentVariable("DISPLAY").toStdString();
            m_description = "xcb on the display " + m_display;
            return;
        }
        const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
        if (xvfb.isEmpty()) {
            m_description = "offscreen (no display and no Xvfb)";
            m_offscreen = true;
            return;
        }
        for (int number = 180; number < 200; ++number) {
            if (QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)) ||
                QFileInfo::exists(u"/tmp/.X%1-lock"_s.arg(number)))
                continue;
            const QString display = u":%1"_s.arg(number);
            m_server.start(xvfb, {display, u"-screen"_s, u"0"_s, u"1280x900x24"_s, u"-nolisten"_s, u"tcp"_s});
            if (!m_server.waitForStarted(5000))
                break;
            const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
            while (!QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)) && Clock::now() < deadline &&
                   m_server.state() == QProcess::Running)
                m_server.waitForFinished(50);
            if (m_server.state() != QProcess::Running)
                continue;
            m_display = display.toStdString();
            m_description = "xcb on a private Xvfb (" + m_display + ")";
            return;
        }
        m_description = "offscreen (Xvfb did not start)";
        m_offscreen = true;
    }
    ~VirtualDisplay() {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(5000);
        }
    }
    // What the children get, on top of the parent's environment.
    void addTo(std::map<std::string, std::string>& environment) const {
        if (m_offscreen)
            environment["QT_QPA_PLATFORM"] = "offscreen";
        else if (!m_display.empty()) {
            environment["DISPLAY"] = m_display;
            environment["QT_QPA_PLATFORM"] = "xcb";
        }
    }
    const std::string& description() const { return m_description; }

private:
    QProcess m_server;
    std::string m_display;
    std::string m_description;
    bool m_offscreen = false;
};

void writeTerminalPreference(const QString& home, const QString& key, const QString& value) {
    const QString folder = home + u"/.config/Tallyport"_s;
    QDir().mkpath(folder);
    QFile file(folder + u"/Tallyport.conf"_s);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(file.fileName()));
    file.write("[General]\n" + key.toUtf8() + '=' + value.toUtf8() + '\n');
}

void printRow(const char* what, double value, double reference, const char* unit, double target) {
    const double ratio = value / reference;
    std::printf("  %-34s %9.1f %s   %5.2fx the bare window (target <= %.1fx: %s)\n", what, value, unit, ratio,
                target, ratio <= target ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--sign-in") == 0)
        return signInRound(argc, argv, testsupport::DevServerProcess::demoAccount(),
                           testsupport::DevServerProcess::demoPassword());

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    const QString bin = QCoreApplication::applicationDirPath();
    const std::string terminal = QString(bin + u"/Tallyport"_s).toStdString();
    const std::string bare = QString(bin + u"/bench_bare_window"_s).toStdString();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    VirtualDisplay display;
    // The terminal's folders (settings, databases, the lock) in a private home
    // kept across the rounds: the second start of a terminal in use, not the
    // very first one ever.
    QTemporaryDir home;
    std::map<std::string, std::string> overrides{{"HOME", home.path().toStdString()},
                                                 {"TALLYPORT_REPORT_FIRST_FRAME", "quit"}};
    display.addTo(overrides);
    const std::vector<std::string> removed{"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                           "TALLYPORT_REPORT_FIRST_FRAME"};
    const std::vector<std::string> environment = environmentWith(overrides, removed);

    std::printf("cold start: %s, medians of %d rounds\n", display.description().c_str(), rounds);
    std::fflush(stdout);
    // One start of each first, so neither pays for the page cache alone.
    (void)mustRun("bench_bare_window", {bare}, environment, "first-frame");
    (void)mustRun("Tallyport", {terminal}, environment, "first-frame");
    std::vector<double> bareMs, bareKb, terminalMs, terminalKb;
    for (int round = 0; round < rounds; ++round) {
        const ChildRun b = mustRun("bench_bare_window", {bare}, environment, "first-frame");
        bareMs.push_back(b.ms);
        bareKb.push_back(double(b.maxRssKb));
        const ChildRun t = mustRun("Tallyport", {terminal}, environment, "first-frame");
        terminalMs.push_back(t.ms);
        terminalKb.push_back(double(t.maxRssKb));
    }
    std::printf("  %-34s %9.1f ms   peak %7.1f MiB\n", "bare window, first frame", median(bareMs),
                median(bareKb) / 1024);
    printRow("Tallyport, login screen's frame", median(terminalMs), median(bareMs), "ms ", kStartTarget);
    printRow("Tallyport, peak memory", median(terminalKb) / 1024, median(bareKb) / 1024, "MiB",
             kMemoryTarget);
    std::fflush(stdout);

    testsupport::DevServerProcess devserver;
    if (!devserver.isRunning())
        qFatal("erp-devserver did not start: %s", qPrintable(devserver.output()));
    std::vector<double> signIn;
    for (int round = 0; round <= rounds; ++round) {
        // Signed out each time: a fresh home that only knows the service.
        QTemporaryDir roundHome;
        writeTerminalPreference(roundHome.path(), u"erp_api_base_url"_s, devserver.baseUrl());
        std::map<std::string, std::string> roundOverrides{{"HOME", roundHome.path().toStdString()}};
        display.addTo(roundOverrides);
        const ChildRun run = mustRun("the signing-in round", {self, "--sign-in"},
                                     environmentWith(roundOverrides, removed), "sign-in");
        if (round > 0)
            signIn.push_back(run.ms);
    }
    std::printf("  %-34s %9.1f ms   (erp-devserver on loopback)\n", "tap on 登录 to the home screen drawn",
                median(signIn));
    return 0;
}
