#pragma once

#include "keyring.h"

#include <QObject>

namespace QKeychain {
class Job;
}

// The desktop keyring through QtKeychain, one entry per key under the
// service name "Tallyport". Never falls back to plain storage itself.
class SystemKeyring : public QObject, public Keyring {
    Q_OBJECT
public:
    explicit SystemKeyring(QObject* parent = nullptr);

    void read(const QString& key, Callback done) override;
    void write(const QString& key, const QString& secret, Callback done) override;
    void remove(const QString& key, Callback done) override;

private:
    void start(QKeychain::Job* job, const QString& key, Callback done);
};
