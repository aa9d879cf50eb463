#pragma once

#include <string>

// Salted PBKDF2-HMAC-SHA256. The stored form names the scheme and its cost so
// both can change without breaking accounts created earlier:
// "pbkdf2-sha256$<iterations>$<salt base64>$<key base64>".
class PasswordHasher {
public:
    static std::string hash(const std::string& password);
    static bool verify(const std::string& password, const std::string& stored);
    // Spends the same work as a real verification, so an unknown account answers
    // no faster than a wrong password.
    static void burn(const std::string& password);
};
