/*
 * Issues, checks, renews and revokes tokens kept as rows in api_tokens. A row carries two
 * deadlines, both counted from its creation: authenticate looks at expires_at, refresh at
 * renewable_until. The plain token exists only in the grant handed back, and later calls find its
 * row by hashing what the client sends.
 */
#include "token_service.h"

#include "database.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {
// How long after it was issued an expired token can still be renewed.
constexpr std::int64_t kRenewalWindowSeconds = 30LL * 24 * 3600;

// Wall-clock seconds since the epoch, because the values are stored and compared again after a
// restart, which a steady clock would not allow.
std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Fills 32 bytes from the system's random source as eight 32-bit words and writes them as 64 hex
// characters.
std::string newToken() {
    QByteArray raw(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    return raw.toHex().toStdString();
}

// Hashes the hex text, not the raw bytes. The same token must give the same digest every time,
// since rows are looked up by equality.
std::string digest(const std::string& token) {
    return QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}
} // namespace

TokenService::TokenService(Database& db, std::chrono::seconds lifetime)
    : m_db(db)
    , m_lifetime(lifetime) {}

TokenGrant TokenService::issue(std::int64_t userId, const std::string& deviceName) {
    const std::string token = newToken();
    const std::int64_t t = now();
    m_db.transaction([&](Database& db) {
        // Clears rows that can no longer be renewed, revoked ones included, so the table is
        // trimmed at each sign-in.
        db.execute("DELETE FROM api_tokens WHERE renewable_until < ?", {t});
        db.execute("INSERT INTO api_tokens (token_hash, user_id, device_name, created_at, expires_at, "
                   "renewable_until) "
                   "VALUES (?, ?, ?, ?, ?, ?)",
                   {digest(token), userId, deviceName, t, t + m_lifetime.count(), t + kRenewalWindowSeconds});
    });
    return {token, m_lifetime.count()};
}

std::optional<TokenOwner> TokenService::authenticate(const std::string& token) const {
    if (token.empty())
        return std::nullopt;
    return m_db.run([&](Database& db) -> std::optional<TokenOwner> {
        // The comparison is strict: a token is already expired in the second named by expires_at.
        auto st = db.prepare("SELECT id, user_id FROM api_tokens "
                             "WHERE token_hash = ? AND revoked_at IS NULL AND expires_at > ?");
        st.bindAll({digest(token), now()});
        if (!st.step())
            return std::nullopt;
        return TokenOwner{st.integer(0), st.integer(1)};
    });
}

std::optional<TokenGrant> TokenService::refresh(const std::string& token) {
    if (token.empty())
        return std::nullopt;
    std::optional<TokenGrant> grant;
    // Revoking the old row and inserting the new one share a transaction. A second refresh with
    // the same token finds revoked_at set and returns nothing.
    m_db.transaction([&](Database& db) {
        const std::int64_t t = now();
        auto st = db.prepare("SELECT id, user_id, device_name FROM api_tokens "
                             "WHERE token_hash = ? AND revoked_at IS NULL AND renewable_until > ?");
        st.bindAll({digest(token), t});
        if (!st.step())
            return;
        const std::int64_t oldId = st.integer(0);
        const std::int64_t userId = st.integer(1);
        const std::string device = st.text(2);
        db.execute("UPDATE api_tokens SET revoked_at = ? WHERE id = ?", {t, oldId});
        const std::string fresh = newToken();
        // The successor keeps the user and device but gets both deadlines afresh, counted from
        // now.
        db.execute("INSERT INTO api_tokens (token_hash, user_id, device_name, created_at, expires_at, "
                   "renewable_until) "
                   "VALUES (?, ?, ?, ?, ?, ?)",
                   {digest(fresh), userId, device, t, t + m_lifetime.count(), t + kRenewalWindowSeconds});
        grant = TokenGrant{fresh, m_lifetime.count()};
    });
    return grant;
}

void TokenService::revoke(std::int64_t tokenId) {
    // The NULL check keeps the time of the first revocation when called again.
    m_db.execute("UPDATE api_tokens SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL",
                 {now(), tokenId});
}

int TokenService::expireAll() {
    return m_db.run([](Database& db) {
        const std::int64_t t = now();
        // At t = 1000 an expiry of 5000 becomes 999, while a token already at 999 is neither
        // touched nor counted.
        db.execute("UPDATE api_tokens SET expires_at = ? WHERE revoked_at IS NULL AND expires_at > ?",
                   {t - 1, t - 1});
        return db.changes();
    });
}
