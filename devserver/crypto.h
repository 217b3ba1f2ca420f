#pragma once
// Password hashes, random tokens and codes. Tokens and codes are stored only as their SHA-256; passwords as
// salted PBKDF2-HMAC-SHA256 ("pbkdf2-sha256$<iterations>$<salt>$<hash>", Base64).

#include <string>
#include <string_view>
#include <utility>

namespace tavimo::devserver::crypto {

std::string hashPassword(std::string_view password, int iterations);
bool verifyPassword(std::string_view password, std::string_view stored);

// 32 random bytes, Base64url without padding.
std::string randomToken();
// `length` characters drawn uniformly from `alphabet`.
std::string randomText(std::string_view alphabet, int length);
std::string randomDigits(int length);

std::string sha256Hex(std::string_view data);
// HMAC-SHA256 of `data` under `key`, as hex: how short codes are stored, so a copy of the database without
// its secret does not give them away to a brute-force search.
std::string hmacSha256Hex(std::string_view key, std::string_view data);
// A stored hash of no one's password with these iterations: checking a password against it costs what a
// real check costs, so a sign-in for an unknown account takes as long as one for a known account.
const std::string& decoyPasswordHash(int iterations);
bool equalConstantTime(std::string_view a, std::string_view b);

// A throw-away certificate for 127.0.0.1 and localhost: {certificate PEM, private key PEM}.
std::pair<std::string, std::string> selfSignedCertificate();

} // namespace tavimo::devserver::crypto
