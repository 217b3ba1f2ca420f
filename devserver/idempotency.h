#pragma once
// Replay protection for creating calls that carry an Idempotency-Key. Per (user, key) the service keeps the
// method, path and body hash of the first request and, once it finished below 500, its status and body.

#include "store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavimo::devserver::idempotency {

// 24 characters of a–z and 0–9.
bool validKey(std::string_view key);

struct Stored {
    int status = 0;
    std::string body;
};

// Claims the key for this request and returns none, or returns the stored reply of an earlier identical
// request. Throws 409 in_progress while the first is still running, 422 idempotency_key_reused for a
// different method, path or body.
std::optional<Stored> begin(Db& db, std::int64_t userId, const std::string& key, const std::string& method,
                            const std::string& path, const std::string& body, std::int64_t now);

// Stores the reply when `status` is below 500; otherwise forgets the key so it may be tried again.
void finish(Db& db, std::int64_t userId, const std::string& key, int status, const std::string& body);

// Drops keys older than seven days, and claims left behind by a run that stopped mid-request. Returns the
// keys dropped.
int tidy(Db& db, std::int64_t now, bool afterRestart);

} // namespace tavimo::devserver::idempotency
