/*
 * Keeps one row per scope and key in auth_throttle, used in two ways: fail() counts failures and
 * sets the end of a wait that waiting() reads back, while allow() counts requests in a fixed
 * window. Both write the same count column, so a scope must serve only one of them or the counts
 * mix. Times are milliseconds passed in by the caller as `now`; no clock is read here. A second
 * table remembers the addresses of sign-ins for knownSignIn().
 */
#include "throttle.h"

#include <algorithm>

namespace tavimo::devserver::throttle {
namespace {
constexpr std::int64_t kForgetMs = 15LL * 60 * 1000;
constexpr std::int64_t kMaxWaitMs = 15LL * 60 * 1000;
constexpr std::int64_t kKnownForMs = 30LL * 24 * 3600 * 1000;
} // namespace

std::string_view schema() {
    return R"sql(
-- Failures (sign-in, codes) and requests (codes asked for) per scope and key (an account or an address).
CREATE TABLE IF NOT EXISTS auth_throttle (
  scope TEXT NOT NULL,
  key TEXT NOT NULL,
  count INTEGER NOT NULL,
  since INTEGER NOT NULL,
  last_at INTEGER NOT NULL,
  blocked_until INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (scope, key)
);

-- The addresses each account last signed in from (see rememberSignIn).
CREATE TABLE IF NOT EXISTS known_sign_ins (
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  address TEXT NOT NULL,
  last_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, address)
);
)sql";
}

std::optional<std::int64_t> waiting(Db& db, std::string_view scope, const std::string& key, std::int64_t now) {
    auto until = db.integer("SELECT blocked_until FROM auth_throttle WHERE scope = ? AND key = ?", scope, key);
    if (!until || *until <= now)
        return std::nullopt;
    return *until - now;
}

// Records the failure even while a wait is running, and each one restarts the 15 minutes after
// which the count is forgotten.
int fail(Db& db, std::string_view scope, const std::string& key, std::int64_t now, int free) {
    auto row = db.query("SELECT count, last_at FROM auth_throttle WHERE scope = ? AND key = ?", scope, key);
    int count = 1;
    if (row.step() && now - row.integer(1) < kForgetMs)
        count = static_cast<int>(row.integer(0)) + 1;
    // With `free` 5, the fifth failure waits 1 s and the eighth 8 s; the fifteenth would give
    // 1,024 s and is cut to 900 s. Bounding the doublings at 20 keeps the shift from overflowing
    // on long runs.
    std::int64_t wait = 0;
    if (count >= free) {
        const int doublings = std::min(count - free, 20);
        wait = std::min<std::int64_t>(1000LL << doublings, kMaxWaitMs);
    }
    // Without a wait blocked_until equals `now`, which waiting() takes as none.
    db.run("INSERT INTO auth_throttle (scope, key, count, since, last_at, blocked_until) VALUES (?, ?, ?, ?, ?, ?) "
           "ON CONFLICT (scope, key) DO UPDATE SET count = excluded.count, last_at = excluded.last_at, "
           "blocked_until = excluded.blocked_until",
           scope, key, count, now, now, now + wait);
    return count;
}

int failures(Db& db, std::string_view scope, const std::string& key, std::int64_t now) {
    auto row = db.query("SELECT count, last_at FROM auth_throttle WHERE scope = ? AND key = ?", scope, key);
    return row.step() && now - row.integer(1) < kForgetMs ? static_cast<int>(row.integer(0)) : 0;
}

void clear(Db& db, std::string_view scope, const std::string& key) {
    db.run("DELETE FROM auth_throttle WHERE scope = ? AND key = ?", scope, key);
}

void rememberSignIn(Db& db, std::int64_t userId, const std::string& address, std::int64_t now) {
    db.run("INSERT INTO known_sign_ins (user_id, address, last_at) VALUES (?, ?, ?) "
           "ON CONFLICT (user_id, address) DO UPDATE SET last_at = excluded.last_at",
           userId, address, now);
    // Prunes expired rows of all accounts, with the same cut-off that knownSignIn() applies.
    db.run("DELETE FROM known_sign_ins WHERE last_at <= ?", now - kKnownForMs);
}

bool knownSignIn(Db& db, std::int64_t userId, const std::string& address, std::int64_t now) {
    return db.integer("SELECT 1 FROM known_sign_ins WHERE user_id = ? AND address = ? AND last_at > ?", userId,
                      address, now - kKnownForMs)
        .has_value();
}

bool allow(Db& db, std::string_view scope, const std::string& key, std::int64_t now, int max,
           std::int64_t windowMs) {
    auto row = db.query("SELECT count, since FROM auth_throttle WHERE scope = ? AND key = ?", scope, key);
    if (row.step() && now - row.integer(1) < windowMs) {
        const std::int64_t count = row.integer(0) + 1;
        // Leaves `since` alone, so refused requests are counted too but don't prolong the window.
        db.run("UPDATE auth_throttle SET count = ?, last_at = ? WHERE scope = ? AND key = ?", count, now, scope,
               key);
        return count <= max;
    }
    // The request that opens a window is let through whatever `max` is.
    db.run("INSERT OR REPLACE INTO auth_throttle (scope, key, count, since, last_at) VALUES (?, ?, 1, ?, ?)",
           scope, key, now, now);
    return true;
}

} // namespace tavimo::devserver::throttle
