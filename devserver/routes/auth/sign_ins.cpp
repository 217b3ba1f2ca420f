/*
 * Creates or reuses the account behind a sign-in that a salon hands out, and later replaces its
 * password. A route may first call one of the prepare functions, which draws and hashes a password
 * early; accountFor or resetPassword then picks it up through temporaryPassword, or draws one on
 * the spot. Control over an account hangs on users.managed_by_business_id: accountFor sets it for
 * a new account, resetPassword demands it, and takenUp or joining a second salon clears it. The
 * plain password leaves here only in the returned credentials.
 */
#include "sign_ins.h"

#include "crypto.h"
#include "sessions.h"

namespace tavimo::devserver::sign_ins {
namespace {

// The e-mail itself cannot go out from here; the log names the address, never the password.
void noteEmailed(const ServerContext& server, const std::string& email) {
    server.log("sign-in details e-mailed to " + email);
}

} // namespace

// The length is counted in bytes. The loop reads unsigned char because std::isalnum is undefined
// for negative values, which a plain char can hold for bytes above 127.
bool validUsername(const std::string& username) {
    if (username.size() < 3 || username.size() > 30)
        return false;
    for (unsigned char c : username)
        if (!std::isalnum(c) && c != '.' && c != '_')
            return false;
    return true;
}

bool validEmail(const std::string& email) {
    const auto at = email.find('@');
    // Needs at least one character on each side of the first "@", so "@b.co" and "a@" fail, as
    // does a text without "@".
    if (at == std::string::npos || at == 0 || at + 1 >= email.size() || email.size() > 254)
        return false;
    if (email.find('@', at + 1) != std::string::npos || email.find('.', at) == std::string::npos)
        return false;
    for (unsigned char c : email)
        if (c <= ' ' || c == '<' || c == '>' || c == '"' || c == ',')
            return false;
    return email.back() != '.';
}

namespace {
// Leaves out l, o, I, O, 0 and 1, so a password read aloud or copied from paper is not mistyped.
std::string drawTemporaryPassword() {
    return crypto::randomText("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789", 14);
}
} // namespace

std::string temporaryPassword() {
    // The fallback keeps callers correct when nothing was prepared; the costly hashing then
    // happens where they call hashPassword.
    if (auto drawn = crypto::takeDrawnPassword())
        return *drawn;
    return drawTemporaryPassword();
}

void prepareTemporaryPassword(Db& db, const ServerContext& server, const std::string& email,
                              const std::string& username, crypto::PasswordWork& work) {
    // With no username, an empty address or one that already has an account needs no password.
    // accountFor looks the address up again, so this answer only decides whether the work is done
    // early.
    if (username.empty() && (email.empty() || userByEmail(db, email)))
        return;
    work.draw(drawTemporaryPassword(), server.options.passwordIterations);
}

void prepareReset(const ServerContext& server, crypto::PasswordWork& work) {
    work.draw(drawTemporaryPassword(), server.options.passwordIterations);
}

std::optional<std::int64_t> userByEmail(Db& db, const std::string& email) {
    return db.integer("SELECT id FROM users WHERE email = ?", email);
}

void requireGrantable(Db& db, const Member& caller, std::int64_t roleId) {
    auto rows = db.query("SELECT permission FROM role_permissions WHERE role_id = ?", roleId);
    // Stops at the first permission the caller lacks. A role without permission rows passes.
    while (rows.step())
        if (!caller.can(rows.text(0)))
            throw ApiError::forbidden("You can only give roles whose permissions you have yourself.");
}

bool isMember(Db& db, std::int64_t businessId, std::int64_t userId) {
    return db.integer("SELECT id FROM memberships WHERE business_id = ? AND user_id = ?", businessId, userId)
        .has_value();
}

Issued accountFor(Db& db, const ServerContext& server, std::int64_t businessId, const std::string& name,
                  const std::optional<std::string>& email, const std::optional<std::string>& username,
                  bool sendEmail, const std::string& emailField) {
    Issued issued;
    // The e-mail wins over the username as the login that is shown.
    const std::string login = email ? *email : username.value_or("");
    const bool emailed = sendEmail && email.has_value();
    if (email)
        if (auto existing = userByEmail(db, *email)) {
            // Made by another salon and never proven by its person: its password is that salon's.
            if (db.integer("SELECT id FROM users WHERE id = ? AND managed_by_business_id IS NOT NULL AND "
                           "managed_by_business_id <> ? AND email_verified = 0",
                           *existing, businessId)) {
                const std::string text = "This email has a sign-in made by another salon that its person has not "
                                         "used yet. Ask them to set their own password with \"Forgot password?\", "
                                         "then add them again.";
                throw ApiError(422, "validation_failed", text).field(emailField, text);
            }
            // The account joins as it is: its password stays its person's alone, and a salon that made it
            // loses the power to reset it once it is used in another salon too.
            db.run("UPDATE users SET managed_by_business_id = NULL WHERE id = ? AND managed_by_business_id IS NOT ?",
                   *existing, businessId);
            issued.userId = *existing;
            issued.credentials = Json{{"login", login}, {"temporaryPassword", nullptr}, {"emailed", emailed}};
            if (emailed)
                noteEmailed(server, *email);
            return issued;
        }
    const std::string password = temporaryPassword();
    // A salon only typed the address: the first sign-in proves it with a code. A sign-in by username alone
    // has no address to prove.
    db.run("INSERT INTO users (name, username, email, email_verified, password_hash, must_change_password, "
           "managed_by_business_id, created_at) VALUES (?, ?, ?, ?, ?, 1, ?, ?)",
           name, username, email, email ? 0 : 1, crypto::hashPassword(password, server.options.passwordIterations),
           businessId, server.now());
    issued.userId = db.lastInsertId();
    issued.credentials = Json{{"login", login}, {"temporaryPassword", password}, {"emailed", emailed}};
    if (emailed)
        noteEmailed(server, *email);
    return issued;
}

void takenUp(Db& db, std::int64_t userId) {
    // Clearing the maker makes resetPassword refuse from now on, and the verified flag lifts the
    // refusal in accountFor, so other salons can add the account.
    db.run("UPDATE users SET email_verified = 1, managed_by_business_id = NULL WHERE id = ?", userId);
}

Issued resetPassword(Db& db, const ServerContext& server, std::int64_t businessId, std::int64_t userId,
                     bool sendEmail) {
    // Counts memberships in any status, so even an inactive one elsewhere blocks the reset.
    if (db.integer("SELECT COUNT(*) FROM memberships WHERE user_id = ? AND business_id != ?", userId, businessId)
            .value_or(0) > 0)
        throw ApiError::forbidden("This account is also used with another salon, so only its owner can change "
                                  "its password.");
    auto row = db.query("SELECT username, email, managed_by_business_id FROM users WHERE id = ?", userId);
    if (!row.step())
        throw ApiError::notFound();
    // Only a sign-in this salon made: an account its person made (and then joined the team with) stays theirs.
    if (row.optInteger(2) != businessId)
        throw ApiError::forbidden("This person signs in with an account of their own, so only they can change "
                                  "its password.");
    const auto username = row.optText(0);
    const auto email = row.optText(1);
    const std::string password = temporaryPassword();
    db.run("UPDATE users SET password_hash = ?, must_change_password = 1 WHERE id = ?",
           crypto::hashPassword(password, server.options.passwordIterations), userId);
    // Whoever held the old password is signed out everywhere.
    sessions::closeAllOfUser(db, server, userId);
    const bool emailed = sendEmail && email.has_value();
    if (emailed)
        noteEmailed(server, *email);
    Issued issued;
    issued.userId = userId;
    issued.credentials = Json{{"login", email ? *email : username.value_or("")},
                              {"temporaryPassword", password},
                              {"emailed", emailed}};
    return issued;
}

} // namespace tavimo::devserver::sign_ins
