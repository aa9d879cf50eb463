#pragma once

#include <QString>

#include <functional>

// The system's secret store as the secure store sees it. Each call answers
// at most once, later, on the UI thread; a locked keyring waiting for a
// password prompt may never answer, which the caller bounds with a time limit.
class Keyring {
public:
    enum class Outcome { done, notFound, failed };
    struct Answer {
        Outcome outcome = Outcome::failed;
        QString secret;
        QString message;
    };
    // May be empty for a request nobody waits for.
    using Callback = std::function<void(const Answer& answer)>;

    virtual ~Keyring() = default;
    virtual void read(const QString& key, Callback done) = 0;
    virtual void write(const QString& key, const QString& secret, Callback done) = 0;
    virtual void remove(const QString& key, Callback done) = 0;
};
