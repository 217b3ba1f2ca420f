#pragma once
// Password hashes, random tokens and codes. Tokens and codes are stored only as their SHA-256; passwords as
// salted PBKDF2-HMAC-SHA256 ("pbkdf2-sha256$<iterations>$<salt>$<hash>", Base64).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavimo::devserver::crypto {

std::string hashPassword(std::string_view password, int iterations);
bool verifyPassword(std::string_view password, std::string_view stored);

// Password hashing done before a handler, outside the database lock, so a sign-in does not keep every
// other write waiting while it hashes (see RouteOptions::prepare). A route asks for the hashes and checks it
// will need; run() does them; while a Scope is alive on the thread, hashPassword and verifyPassword answer
// from it for the same inputs (a precomputed hash once, a check as often as asked) and compute anything
// else as usual, so an answer is never wrong, at worst computed under the lock.
class PasswordWork {
  public:
    void hash(std::string password, int iterations);
    void verify(std::string password, std::string stored);
    // A new secret (a temporary password) drawn now and hashed with the rest; the handler takes it with
    // takeDrawnPassword() and then gets its hash from hashPassword.
    void draw(std::string password, int iterations);
    void run();
    bool empty() const { return m_hashes.empty() && m_checks.empty(); }

    class Scope {
      public:
        explicit Scope(PasswordWork& work);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        PasswordWork* m_previous;
    };

  private:
    friend std::string hashPassword(std::string_view, int);
    friend bool verifyPassword(std::string_view, std::string_view);
    friend std::optional<std::string> takeDrawnPassword();
    struct Hash {
        std::string password;
        int iterations = 0;
        std::string result; // empty until run()
    };
    struct Check {
        std::string password;
        std::string stored;
        bool done = false;
        bool right = false;
    };
    std::vector<Hash> m_hashes;
    std::vector<Check> m_checks;
    std::vector<std::string> m_drawn; // not yet taken
};

// The first secret the thread's current PasswordWork drew that no one has taken; none without one.
std::optional<std::string> takeDrawnPassword();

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

// `plain` sealed with AES-256-GCM under a key made from `secret` (its SHA-256) and bound to `label`: Base64
// of nonce, cipher text and tag. Only one who holds `secret` can open it again.
std::string sealWith(std::string_view secret, std::string_view plain, std::string_view label);
// None when `sealed` was not sealed under `secret` for `label`.
std::optional<std::string> openWith(std::string_view secret, std::string_view sealed, std::string_view label);

// A throw-away certificate for 127.0.0.1 and localhost: {certificate PEM, private key PEM}.
std::pair<std::string, std::string> selfSignedCertificate();

} // namespace tavimo::devserver::crypto
