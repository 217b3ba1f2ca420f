#pragma once
// Secrets the program sends (gateway key secret and webhook secret, a card machine's app key and username)
// are kept sealed: AES-256-GCM under a key of the service's own, in a file of mode 0600 beside the database
// (a fresh random key for a database in memory). Nothing sealed is ever sent back or written to a log.

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tavimo::devserver {

class SecretBox {
  public:
    // `databasePath` ":memory:" or "" keeps the key in memory only. The key file is read (or made) when a
    // secret is first sealed or opened, so a service that never starts (its port or database taken) leaves
    // no key beside a database it never made.
    explicit SecretBox(const std::string& databasePath);

    // Base64 of nonce, cipher text and tag; `label` binds the secret to its place (a key secret cannot be
    // swapped in as an app key).
    std::string seal(std::string_view plain, std::string_view label) const;
    // None when the text was not sealed by this key for this label.
    std::optional<std::string> open(std::string_view sealed, std::string_view label) const;

  private:
    const std::array<unsigned char, 32>& key() const;

    std::string m_keyPath; // empty: in memory
    mutable std::once_flag m_loaded;
    mutable std::array<unsigned char, 32> m_key{};
};

// Lower-case hex of HMAC-SHA256(key, data).
std::string hmacSha256Hex(std::string_view key, std::string_view data);

} // namespace tavimo::devserver
