#pragma once
// Replay protection for creating calls that carry an Idempotency-Key. Per (user, key) the service keeps the
// method, path and body hash of the first request with its reply (status below 500; under the key's hash,
// the reply sealed with the key, so the store alone reads no reply), written in the same
// transaction as the request's own rows: once those are committed a retry replays the reply, and a request
// that never committed leaves nothing behind, so its retry runs normally. While a request runs, its key is
// held in memory (Running), so a repeat meanwhile is told to wait, and no extra write is needed.

#include "store.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavimo::devserver::idempotency {

// 24 characters of a–z and 0–9.
bool validKey(std::string_view key);

struct Claim {
    std::int64_t userId = 0;
    std::string key;
    std::string method;
    std::string path;
    std::string bodyHash; // SHA-256 of the body as sent
};
Claim claimOf(std::int64_t userId, std::string key, std::string method, std::string path, std::string_view body);

struct Stored {
    int status = 0;
    std::string body;
};

// The stored reply of an earlier identical request, if any. Throws 422 idempotency_key_reused for a
// different method, path or body.
std::optional<Stored> stored(Db& db, const Claim& claim, std::int64_t now);

// Keeps the reply when `status` is below 500 (in the caller's transaction); a 5xx keeps nothing, so the key
// may be tried again.
void finish(Db& db, const Claim& claim, int status, const std::string& body, std::int64_t now);

// Drops keys older than seven days, and claims a run before this kind of key store left behind. Returns the
// keys dropped.
int tidy(Db& db, std::int64_t now, bool afterRestart);

// The keyed requests under way in this process.
class Running {
  public:
    // Throws 409 in_progress while the same request runs, 422 idempotency_key_reused for another one.
    void enter(const Claim& claim);
    void leave(const Claim& claim);

  private:
    std::mutex m_mutex;
    std::map<std::pair<std::int64_t, std::string>, std::string> m_requests; // → method, path, body hash
};

} // namespace tavimo::devserver::idempotency
