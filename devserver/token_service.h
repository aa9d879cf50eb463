#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class Database;

struct TokenGrant {
    std::string token;
    std::int64_t expiresIn = 0; // seconds
};

struct TokenOwner {
    std::int64_t tokenId = 0;
    std::int64_t userId = 0;
};

// Bearer tokens. Only a SHA-256 of each token is stored, so the database file
// holds nothing that signs anybody in. Tokens survive a restart of the service.
class TokenService {
public:
    TokenService(Database& db, std::chrono::seconds lifetime);

    TokenGrant issue(std::int64_t userId, const std::string& deviceName);
    // A token that is known, not revoked and not expired.
    std::optional<TokenOwner> authenticate(const std::string& token) const;
    // Renewal accepts an expired token (that is when clients renew) as long as it
    // was not revoked and is inside the renewal window; the old token is revoked.
    std::optional<TokenGrant> refresh(const std::string& token);
    void revoke(std::int64_t tokenId);
    // Every live token becomes expired (still renewable); gives how many.
    int expireAll();

private:
    Database& m_db;
    std::chrono::seconds m_lifetime;
};
