#pragma once
// Sign-in sessions. Each sign-in opens a session; a session hands out short-lived access tokens and rotating
// refresh tokens. Only SHA-256 hashes of tokens are stored.

#include "access.h"
#include "server_context.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavimo::devserver::sessions {

struct Tokens {
    std::string accessToken;
    std::string refreshToken;
    int expiresIn = 0;
    SignedIn user;
};

Tokens open(Db& db, const ServerContext& server, std::int64_t userId,
            std::optional<std::int64_t> supportBusinessId, const std::string& app, const std::string& device);

// A new access token and a new refresh token; none for an unknown, revoked or expired token. A token used
// twice is reuse, and ends its session with every token it gave out: one rotated longer ago than the grace
// period, one whose successor was used already, or a successor revoked. Within the grace period, while its
// successor was never used, the token is taken again as a reply that was lost: the successor dies and a new
// pair is given, so there is only ever one live chain.
std::optional<Tokens> refresh(Db& db, const ServerContext& server, const std::string& refreshToken);

// The caller behind a bearer access token; none when it is unknown, expired or its session was closed.
std::optional<SignedIn> authenticate(Db& db, const ServerContext& server, const std::string& accessToken);

// Closes the session the refresh token belongs to (its access tokens die with it).
void closeByRefreshToken(Db& db, const ServerContext& server, const std::string& refreshToken);
// Closes every session of the user.
void closeAllOfUser(Db& db, const ServerContext& server, std::int64_t userId);
// Closes every session of the user but `keep`.
void closeOthersOfUser(Db& db, const ServerContext& server, std::int64_t userId, std::int64_t keep);

// Test seams: every refresh token dead / every access token expired.
void revokeAllRefreshTokens(Db& db, const ServerContext& server);
void expireAllAccessTokens(Db& db, const ServerContext& server);

} // namespace tavimo::devserver::sessions
