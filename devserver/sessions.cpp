/*
 * Keeps each sign-in as a session row with hashed access and refresh tokens hanging from it. open
 * and refresh both end in issue, which adds one new pair to the session; authenticate turns an
 * access token back into its user. The session's revoked_at is the shared switch: refresh and
 * authenticate both read it, so closing a session takes one UPDATE and leaves the token rows
 * alone. Times are milliseconds of the service clock, so moving that clock expires tokens here
 * too.
 */
#include "sessions.h"

#include "crypto.h"

namespace tavimo::devserver::sessions {
namespace {

// The returned Tokens hold the only plain copy of the pair; the rows get hashes, so a token cannot
// be read back later.
Tokens issue(Db& db, const ServerContext& server, std::int64_t sessionId, SignedIn user) {
    const std::int64_t now = server.now();
    Tokens tokens;
    tokens.accessToken = crypto::randomToken();
    tokens.refreshToken = crypto::randomToken();
    tokens.expiresIn = server.options.accessTtl;
    tokens.user = user;
    db.run("INSERT INTO access_tokens (session_id, token_hash, expires_at) VALUES (?, ?, ?)", sessionId,
           crypto::sha256Hex(tokens.accessToken), now + std::int64_t(server.options.accessTtl) * 1000);
    // The lifetime is in seconds and is widened before the multiplication: 30 days is 2,592,000 s,
    // and its 2,592,000,000 ms would not fit a 32-bit int.
    db.run("INSERT INTO refresh_tokens (session_id, token_hash, expires_at) VALUES (?, ?, ?)", sessionId,
           crypto::sha256Hex(tokens.refreshToken), now + std::int64_t(server.options.refreshTtl) * 1000);
    // Expired access tokens are of no use to anyone; keep the table small.
    db.run("DELETE FROM access_tokens WHERE expires_at < ?", now - 24LL * 3600 * 1000);
    return tokens;
}

} // namespace

Tokens open(Db& db, const ServerContext& server, std::int64_t userId,
            std::optional<std::int64_t> supportBusinessId, const std::string& app,
            const std::string& device) {
    db.run(
        "INSERT INTO sessions (user_id, support_business_id, app, device, created_at) VALUES (?, ?, ?, ?, ?)",
        userId, supportBusinessId, app, device, server.now());
    // Read before issue inserts its token rows, which would replace the last id.
    std::int64_t sessionId = db.lastInsertId();
    db.run("UPDATE users SET last_login_at = ? WHERE id = ?", server.now(), userId);
    return issue(db, server, sessionId, SignedIn{userId, sessionId, supportBusinessId});
}

std::optional<Tokens> refresh(Db& db, const ServerContext& server, const std::string& refreshToken) {
    const std::int64_t now = server.now();
    auto row = db.query("SELECT t.id, t.expires_at, t.rotated_at, t.revoked_at, s.id, s.user_id, "
                        "s.support_business_id, s.revoked_at "
                        "FROM refresh_tokens t JOIN sessions s ON s.id = t.session_id WHERE t.token_hash = ?",
                        crypto::sha256Hex(refreshToken));
    if (!row.step())
        return std::nullopt;
    const std::int64_t tokenId = row.integer(0);
    const std::int64_t sessionId = row.integer(4);
    // Comes before the reuse checks, so an expired token is refused without ending its session.
    if (row.integer(1) <= now || !row.isNull(7))
        return std::nullopt;
    // Closing the session row is enough to kill all its tokens; a session already closed keeps its
    // first time.
    auto endFamily = [&] {
        db.run("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL", now, sessionId);
        return std::nullopt;
    };
    if (!row.isNull(3))
        return endFamily();
    SignedIn user{row.integer(5), sessionId, row.optInteger(6)};
    if (auto rotated = row.optInteger(2)) {
        // Later tokens of a session have higher ids. Say 5 was rotated into 6: a retry with 5
        // revokes 6 and gives 7, and a second retry with 5 finds 6 revoked and ends the session.
        const bool successorUsed =
            db.integer("SELECT COUNT(*) FROM refresh_tokens WHERE session_id = ? AND id > ? AND "
                       "(rotated_at IS NOT NULL OR revoked_at IS NOT NULL)",
                       sessionId, tokenId)
                .value_or(0) > 0;
        // With a refreshGrace of 30, a token rotated at 1,000,000 is still taken at 1,030,000 but
        // not a millisecond later.
        if (successorUsed || now > *rotated + std::int64_t(server.options.refreshGrace) * 1000)
            return endFamily();
        // The reply with the successor was lost: it goes, and so does every access token given since.
        db.run("UPDATE refresh_tokens SET revoked_at = ? WHERE session_id = ? AND id > ?", now, sessionId, tokenId);
        db.run("DELETE FROM access_tokens WHERE session_id = ?", sessionId);
    } else {
        // The row stays, marked, so that a second use can be recognised. Access tokens given
        // earlier run on until they expire.
        db.run("UPDATE refresh_tokens SET rotated_at = ? WHERE id = ?", now, tokenId);
    }
    // Must follow the revoking and deleting above, which would otherwise hit the new pair as well.
    return issue(db, server, user.sessionId, user);
}

std::optional<SignedIn> authenticate(Db& db, const ServerContext& server, const std::string& accessToken) {
    if (accessToken.empty())
        return std::nullopt;
    auto row = db.query("SELECT s.user_id, s.id, s.support_business_id, u.must_change_password FROM access_tokens a "
                        "JOIN sessions s ON s.id = a.session_id JOIN users u ON u.id = s.user_id "
                        "WHERE a.token_hash = ? AND a.expires_at > ? AND s.revoked_at IS NULL",
                        crypto::sha256Hex(accessToken), server.now());
    if (!row.step())
        return std::nullopt;
    // A support session opens the salon, not the owner's account: the owner's temporary password is theirs.
    return SignedIn{row.integer(0), row.integer(1), row.optInteger(2), row.flag(3) && row.isNull(2)};
}

// A rotated or expired refresh token still closes its session; an unknown one gives a NULL id,
// which matches no row.
void closeByRefreshToken(Db& db, const ServerContext& server, const std::string& refreshToken) {
    db.run("UPDATE sessions SET revoked_at = ? WHERE revoked_at IS NULL AND id = "
           "(SELECT session_id FROM refresh_tokens WHERE token_hash = ?)",
           server.now(), crypto::sha256Hex(refreshToken));
}

void closeAllOfUser(Db& db, const ServerContext& server, std::int64_t userId) {
    db.run("UPDATE sessions SET revoked_at = ? WHERE revoked_at IS NULL AND user_id = ?", server.now(),
           userId);
}

// `keep` is a session id; if it is none of this user's, all their sessions close.
void closeOthersOfUser(Db& db, const ServerContext& server, std::int64_t userId, std::int64_t keep) {
    db.run("UPDATE sessions SET revoked_at = ? WHERE revoked_at IS NULL AND user_id = ? AND id != ?", server.now(),
           userId, keep);
}

// Sessions stay open, so access tokens work until they expire; the next refresh with an unexpired
// revoked token then ends its session.
void revokeAllRefreshTokens(Db& db, const ServerContext& server) {
    db.run("UPDATE refresh_tokens SET revoked_at = ? WHERE revoked_at IS NULL", server.now());
}

// authenticate wants expires_at later than now, so setting it to now is enough.
void expireAllAccessTokens(Db& db, const ServerContext& server) {
    db.run("UPDATE access_tokens SET expires_at = ? WHERE expires_at > ?", server.now(), server.now());
}

} // namespace tavimo::devserver::sessions
