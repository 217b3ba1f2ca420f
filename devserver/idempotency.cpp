/*
 * Keeps a repeated keyed request from running twice: it gets the kept reply, or a refusal while
 * the first still runs. A request is reduced to a Claim, which Running holds from enter() to
 * leave() and the table holds once finish() has written the reply. The order is enter(), stored(),
 * the work with finish() in its transaction, commit, leave(); a lookup before entering, or leaving
 * before the commit, opens a gap in which a repeat runs again.
 */
#include "idempotency.h"

#include "api_error.h"
#include "crypto.h"

namespace tavimo::devserver::idempotency {

namespace {
constexpr std::int64_t kKeepMs = 7LL * 24 * 3600 * 1000;

ApiError reused() {
    return ApiError(422, "idempotency_key_reused", "This request key was already used for a different request.");
}

std::string fingerprint(const Claim& claim) {
    return claim.method + " " + claim.path + " " + claim.bodyHash;
}

// A kept reply may hold what is shown only once (a temporary password): the store holds the key's hash
// and the reply sealed under the key itself, which only the caller has.
constexpr std::string_view kSealLabel = "idempotent reply";
std::string storedKey(const Claim& claim) {
    return crypto::sha256Hex(claim.key);
}
} // namespace

bool validKey(std::string_view key) {
    if (key.size() != 24)
        return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

Claim claimOf(std::int64_t userId, std::string key, std::string method, std::string path, std::string_view body) {
    return Claim{userId, std::move(key), std::move(method), std::move(path), crypto::sha256Hex(body)};
}

std::optional<Stored> stored(Db& db, const Claim& claim, std::int64_t now) {
    // The cutoff is strict here and inclusive in tidy(): at now = 604,801,000 a row created at
    // 1,000 is no longer replayed, even if tidy() has not run yet.
    auto row = db.query("SELECT method, path, body_hash, status, reply FROM idempotency_keys "
                        "WHERE user_id = ? AND key = ? AND state = 'done' AND created_at > ?",
                        claim.userId, storedKey(claim), now - kKeepMs);
    if (!row.step())
        return std::nullopt;
    if (row.text(0) != claim.method || row.text(1) != claim.path || row.text(2) != claim.bodyHash)
        throw reused();
    std::optional<std::string> reply = crypto::openWith(claim.key, row.text(4), kSealLabel);
    // Returning nothing would read as a first request and run it again, so a reply that does not
    // open is an error.
    if (!reply)
        throw std::runtime_error("A kept reply could not be opened");
    return Stored{static_cast<int>(row.integer(3)), std::move(*reply)};
}

void finish(Db& db, const Claim& claim, int status, const std::string& body, std::int64_t now) {
    // A 4xx is kept and replayed like a success.
    if (status >= 500)
        return;
    db.run("INSERT OR REPLACE INTO idempotency_keys (user_id, key, method, path, body_hash, state, status, reply, "
           "created_at) VALUES (?, ?, ?, ?, ?, 'done', ?, ?, ?)",
           claim.userId, storedKey(claim), claim.method, claim.path, claim.bodyHash, status,
           crypto::sealWith(claim.key, body, kSealLabel), now);
}

int tidy(Db& db, std::int64_t now, bool afterRestart) {
    int dropped = db.run("DELETE FROM idempotency_keys WHERE created_at <= ?", now - kKeepMs);
    if (afterRestart)
        dropped += db.run("DELETE FROM idempotency_keys WHERE state = 'running'");
    return dropped;
}

void Running::enter(const Claim& claim) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Tests and claims in one step under the lock; on a clash the running request's entry stays as
    // it is and `it` points at it.
    auto [it, added] = m_requests.emplace(std::make_pair(claim.userId, claim.key), fingerprint(claim));
    if (added)
        return;
    if (it->second != fingerprint(claim))
        throw reused();
    throw ApiError::conflict("in_progress", "This request is still being processed. Try again in a moment.");
}

// Only for a caller whose enter() returned: after a refusal this would erase the entry of the
// request still running.
void Running::leave(const Claim& claim) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_requests.erase(std::make_pair(claim.userId, claim.key));
}

} // namespace tavimo::devserver::idempotency
