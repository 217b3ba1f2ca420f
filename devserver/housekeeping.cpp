#include "housekeeping.h"

#include "idempotency.h"

namespace tavimo::devserver::housekeeping {
namespace {
constexpr std::int64_t kHourMs = 3600LL * 1000;
} // namespace

int prune(Db& db, const ServerContext& server) {
    const std::int64_t now = server.now();
    int removed = 0;
    removed += db.run("DELETE FROM auth_codes WHERE used_at IS NOT NULL OR expires_at <= ?", now);
    removed += db.run("DELETE FROM support_codes WHERE expires_at <= ?", now);
    removed += db.run("DELETE FROM access_tokens WHERE expires_at <= ?", now);
    // A rotated refresh token stays until it expires: using it again is how a stolen copy is noticed.
    removed += db.run("DELETE FROM refresh_tokens WHERE expires_at <= ?", now);
    // A closed session, or one none of whose refresh tokens still works, can never be used again; its
    // tokens go with it.
    removed += db.run("DELETE FROM sessions WHERE revoked_at IS NOT NULL OR NOT EXISTS "
                      "(SELECT 1 FROM refresh_tokens t WHERE t.session_id = sessions.id AND t.revoked_at IS NULL)");
    // Counts that no longer hold anyone back (the longest window is an hour).
    removed += db.run("DELETE FROM auth_throttle WHERE last_at <= ? AND blocked_until <= ?", now - kHourMs, now);
    removed += idempotency::tidy(db, now, false);
    return removed;
}

} // namespace tavimo::devserver::housekeeping
