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

// A new access token and a new refresh token. The presented token stays usable for the grace period after
// it was first rotated (a lost reply must not sign the user out); none for an unknown, revoked or expired
// token, or one rotated longer ago than that.
std::optional<Tokens> refresh(Db& db, const ServerContext& server, const std::string& refreshToken);

// The caller behind a bearer access token; none when it is unknown, expired or its session was closed.
std::optional<SignedIn> authenticate(Db& db, const ServerContext& server, const std::string& accessToken);

// Closes the session the refresh token belongs to (its access tokens die with it).
void closeByRefreshToken(Db& db, const ServerContext& server, const std::string& refreshToken);
// Closes every session of the user.
void closeAllOfUser(Db& db, const ServerContext& server, std::int64_t userId);

// Test seams: every refresh token dead / every access token expired.
void revokeAllRefreshTokens(Db& db, const ServerContext& server);
void expireAllAccessTokens(Db& db, const ServerContext& server);

} // namespace tavimo::devserver::sessions
