#pragma once
// Sign-ins that the salon hands out: a Staff mode sign-in for an employee, a new team member, and a new
// temporary password. A temporary password is drawn from the secure random source, stored only as its
// hash and answered once in the credentials; it is never logged.

#include "access.h"
#include "api_error.h"
#include "crypto.h"
#include "server_context.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavimo::devserver::sign_ins {

// 3–30 letters, digits, "." and "_".
bool validUsername(const std::string& username);
bool validEmail(const std::string& email);

// A new random temporary password (14 characters, no look-alikes): the one drawn before the database lock
// when there is one (see prepareTemporaryPassword).
std::string temporaryPassword();

// For RouteOptions::prepare: draws the temporary password the handler will give and hashes it now, outside
// the database lock. For a new sign-in only when it makes a new account (a username, or an e-mail that has
// no account yet; an existing account keeps its own password); for a reset always.
void prepareTemporaryPassword(Db& db, const ServerContext& server, const std::string& email,
                              const std::string& username, crypto::PasswordWork& work);
void prepareReset(const ServerContext& server, crypto::PasswordWork& work);

struct Issued {
    std::int64_t userId = 0;
    Json credentials; // {login, temporaryPassword (or null), emailed}
};

// The account for a new sign-in: the existing account of that e-mail (which keeps its own password, and over
// which the salon gains no power), or a new one with a temporary password that must be changed at the first
// sign-in, made by and resettable by `businessId`. A new account's address is not verified: the salon only
// typed it, so its person proves it with an e-mailed code at the first sign-in. The caller has checked the
// e-mail and username (format, username free). `sendEmail` notes that the details went out by e-mail.
// An address whose account another salon made and its person has not taken up yet is refused (422 under
// `emailField`): that account's password is its maker's, and joining it would hand the maker this salon.
Issued accountFor(Db& db, const ServerContext& server, std::int64_t businessId, const std::string& name,
                  const std::optional<std::string>& email, const std::optional<std::string>& username,
                  bool sendEmail, const std::string& emailField = "email");

// The person proved the address of their account with an e-mailed code: from now on the account is theirs
// alone, and the salon that made it can no longer reset its password.
void takenUp(Db& db, std::int64_t userId);

// 403 unless the caller holds every permission of the role: whoever hands out a sign-in gives at most what
// they hold themself.
void requireGrantable(Db& db, const Member& caller, std::int64_t roleId);

// The account's user id when the e-mail already has one.
std::optional<std::int64_t> userByEmail(Db& db, const std::string& email);
// True when the user is already in the team of the business (in any status).
bool isMember(Db& db, std::int64_t businessId, std::int64_t userId);

// Replaces the user's password with a new temporary one and ends all of the user's sessions. 403 unless the
// business made the account and it is used nowhere else: a salon resets only the sign-ins that are its own.
Issued resetPassword(Db& db, const ServerContext& server, std::int64_t businessId, std::int64_t userId,
                     bool sendEmail);

} // namespace tavimo::devserver::sign_ins
