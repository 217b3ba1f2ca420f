#include "idempotency.h"

#include "api_error.h"
#include "crypto.h"

namespace tavimo::devserver::idempotency {

namespace {
constexpr std::int64_t kKeepMs = 7LL * 24 * 3600 * 1000;
}

bool validKey(std::string_view key) {
    if (key.size() != 24)
        return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

std::optional<Stored> begin(Db& db, std::int64_t userId, const std::string& key, const std::string& method,
                            const std::string& path, const std::string& body, std::int64_t now) {
    const std::string bodyHash = crypto::sha256Hex(body);
    auto row = db.query("SELECT method, path, body_hash, state, status, reply FROM idempotency_keys "
                        "WHERE user_id = ? AND key = ? AND created_at > ?",
                        userId, key, now - kKeepMs);
    if (row.step()) {
        if (row.text(0) != method || row.text(1) != path || row.text(2) != bodyHash)
            throw ApiError(422, "idempotency_key_reused",
                           "This request key was already used for a different request.");
        if (row.text(3) == "running")
            throw ApiError::conflict("in_progress",
                                     "This request is still being processed. Try again in a moment.");
        return Stored{static_cast<int>(row.integer(4)), row.text(5)};
    }
    db.run(
        "INSERT OR REPLACE INTO idempotency_keys (user_id, key, method, path, body_hash, state, created_at) "
        "VALUES (?, ?, ?, ?, ?, 'running', ?)",
        userId, key, method, path, bodyHash, now);
    return std::nullopt;
}

void finish(Db& db, std::int64_t userId, const std::string& key, int status, const std::string& body) {
    if (status >= 500) {
        db.run("DELETE FROM idempotency_keys WHERE user_id = ? AND key = ?", userId, key);
        return;
    }
    db.run("UPDATE idempotency_keys SET state = 'done', status = ?, reply = ? WHERE user_id = ? AND key = ?",
           status, body, userId, key);
}

int tidy(Db& db, std::int64_t now, bool afterRestart) {
    int dropped = db.run("DELETE FROM idempotency_keys WHERE created_at <= ?", now - kKeepMs);
    if (afterRestart)
        dropped += db.run("DELETE FROM idempotency_keys WHERE state = 'running'");
    return dropped;
}

} // namespace tavimo::devserver::idempotency
