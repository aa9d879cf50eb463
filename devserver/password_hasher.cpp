/*
 * Derives a key from a password and a random salt, and packs scheme, cost, salt and key into one
 * string. Verification splits that string, repeats the derivation with the stored salt and cost,
 * and compares the keys.
 */
#include "password_hasher.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {
constexpr int kIterations = 60000;
constexpr int kKeyLength = 32;
constexpr int kSaltLength = 16;
const QByteArray kScheme = QByteArrayLiteral("pbkdf2-sha256");

QByteArray derive(const std::string& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArray::fromStdString(password),
                                              salt, iterations, kKeyLength);
}

// Differences are gathered over all bytes with no early exit, so the time taken does not tell how
// many leading bytes matched.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

std::string PasswordHasher::hash(const std::string& password) {
    QByteArray salt(kSaltLength, Qt::Uninitialized);
    // The generator fills 32-bit words: 16 bytes are 4 of them, so the salt length must stay a
    // multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltLength / 4);
    const QByteArray key = derive(password, salt, kIterations);
    const QByteArray stored =
        kScheme + '$' + QByteArray::number(kIterations) + '$' + salt.toBase64() + '$' + key.toBase64();
    return stored.toStdString();
}

bool PasswordHasher::verify(const std::string& password, const std::string& stored) {
    const QList<QByteArray> parts = QByteArray::fromStdString(stored).split('$');
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The upper bound limits how much work one stored record can demand.
    if (!ok || iterations < 1 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2]);
    const QByteArray expected = QByteArray::fromBase64(parts[3]);
    if (salt.isEmpty() || expected.size() != kKeyLength)
        return false;
    // The record's own cost is used, so raising kIterations leaves older records verifiable.
    return constantTimeEquals(derive(password, salt, iterations), expected);
}

void PasswordHasher::burn(const std::string& password) {
    static const QByteArray salt(kSaltLength, 'x');
    derive(password, salt, kIterations);
}
