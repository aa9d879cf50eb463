/*
 * Carries out keyring requests as QtKeychain jobs, one new job per call. The public methods differ
 * just in the job they build; start() sets the common options, launches it and translates its
 * result into an Answer for the callback.
 */
#include "system_keyring.h"

#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {
const QString kService = u"Tallyport"_s;
}

SystemKeyring::SystemKeyring(QObject* parent)
    : QObject(parent) {}

void SystemKeyring::read(const QString& key, Callback done) {
    start(new QKeychain::ReadPasswordJob(kService), key, std::move(done));
}

void SystemKeyring::write(const QString& key, const QString& secret, Callback done) {
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setTextData(secret);
    start(job, key, std::move(done));
}

void SystemKeyring::remove(const QString& key, Callback done) {
    start(new QKeychain::DeletePasswordJob(kService), key, std::move(done));
}

void SystemKeyring::start(QKeychain::Job* job, const QString& key, Callback done) {
    // The job deletes itself once finished. It is not our child: a job still
    // waiting on the keyring daemon must not be torn down under it.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    // With `this` as context, the connection ends when the keyring is destroyed: the job may still
    // run on, but its callback is no longer called.
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* finished) {
        // An empty callback is allowed, for callers such as SecureStore that clean up without
        // waiting for the outcome.
        if (!done)
            return;
        Answer answer;
        switch (finished->error()) {
        case QKeychain::NoError:
            answer.outcome = Outcome::done;
            // Write and delete jobs fail this cast and leave the secret empty.
            if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                answer.secret = reader->textData();
            break;
        // Kept apart from failed, because SecureStore stops using a keyring that reports failed.
        case QKeychain::EntryNotFound:
            answer.outcome = Outcome::notFound;
            break;
        default:
            answer.outcome = Outcome::failed;
            answer.message = finished->errorString();
            break;
        }
        done(answer);
    });
    job->start();
}
