#include "auth_routes.h"

#include "crypto.h"
#include "records.h"
#include "sessions.h"
#include "throttle.h"
#include "routes/auth/sign_ins.h"

#include <cctype>

namespace tavimo::devserver {
namespace {

constexpr std::int64_t kCodeLifetimeMs = 10LL * 60 * 1000;
constexpr size_t kMinPasswordLength = 8;
constexpr const char* kWrongLogin = "Wrong email, username or password.";
constexpr const char* kWrongCode = "That code is wrong or has expired.";

std::optional<std::int64_t> userByEmail(Db& db, const std::string& email) {
    if (email.empty())
        return std::nullopt;
    return db.integer("SELECT id FROM users WHERE email = ?", email);
}

// Wrong tries at the codes of one account and purpose before every one of them is spent.
constexpr int kCodeTries = 5;
// Live codes of one account and purpose: asking again does not cancel the code already on its way (so a
// stranger asking for codes cannot keep someone's reset from working), but no more than these stay valid.
constexpr int kLiveCodes = 3;
// Codes that may be asked for in an hour, per address asked about and per caller's network address.
constexpr int kCodeRequestsPerAccount = 5;
constexpr int kCodeRequestsPerCaller = 20;
constexpr std::int64_t kHourMs = 3600LL * 1000;
// Wrong passwords (or support codes) before each further one makes the next wait longer: per account, and
// per caller's address (higher, as one office or one loopback may hold many people). An address the account
// signed in from before counts its guesses at that account on their own (kFreeFailures too), so neither
// count stops the account's person there. The account's wait holds only the addresses that guessed wrong at
// it: a right password from any other address (a new front-desk computer, a new employee's first sign-in)
// goes through, and a wrong one from there joins the wait.
constexpr int kFreeFailures = 3;
constexpr int kFreeFailuresPerCaller = 20;

// The counts a sign-in of one login from one address answers to.
struct LoginCounts {
    std::string account; // the login, lower case
    std::string caller;  // the caller's address
    std::optional<std::string> knownPair; // "<user id> <address>" when the account signed in from there before

    static LoginCounts of(Db& db, const std::string& login, const std::string& caller, std::int64_t now) {
        LoginCounts counts{lower(login), caller, std::nullopt};
        if (auto userId = db.integer("SELECT id FROM users WHERE email = ? OR username = ?", login, login))
            if (throttle::knownSignIn(db, *userId, caller, now))
                counts.knownPair = std::to_string(*userId) + " " + caller;
        return counts;
    }
    // The account and this address: whether the address guessed wrong at the account lately.
    std::string pair() const { return caller + " " + account; }
    bool guessedHere(Db& db, std::int64_t now) const { return throttle::failures(db, "login-pair", pair(), now) > 0; }
    // What this address waits for before its password is checked at all.
    std::int64_t wait(Db& db, std::int64_t now) const {
        if (knownPair)
            return throttle::waiting(db, "login-known", *knownPair, now).value_or(0);
        const std::int64_t fromHere = throttle::waiting(db, "login-from", caller, now).value_or(0);
        return std::max(fromHere, guessedHere(db, now) ? accountWait(db, now) : 0);
    }
    // The account's own wait, from the wrong guesses made at it elsewhere.
    std::int64_t accountWait(Db& db, std::int64_t now) const {
        return knownPair ? 0 : throttle::waiting(db, "login", account, now).value_or(0);
    }
    void failed(Db& db, std::int64_t now) const {
        throttle::fail(db, "login-from", caller, now, kFreeFailuresPerCaller + 1);
        if (knownPair) {
            throttle::fail(db, "login-known", *knownPair, now, kFreeFailures + 1);
        } else {
            throttle::fail(db, "login", account, now, kFreeFailures + 1);
            throttle::fail(db, "login-pair", pair(), now, 1 << 20);
        }
    }
    // `waited`: the account was waiting for others' guesses, which its person's sign-in leaves in place.
    void succeeded(Db& db, std::int64_t userId, std::int64_t now, bool waited) const {
        if (knownPair)
            throttle::clear(db, "login-known", *knownPair);
        else if (!waited)
            throttle::clear(db, "login", account);
        throttle::clear(db, "login-pair", pair());
        throttle::rememberSignIn(db, userId, caller, now);
    }
};

std::string codeScope(const char* purpose) {
    return std::string("code-") + purpose;
}

// A fresh single-use code, kept only as its keyed hash. `supersede` (for a caller who proved the password)
// ends the earlier ones; a code anyone may ask for by address leaves them working.
std::string issueCode(Db& db, const ServerContext& server, std::int64_t userId, const char* purpose,
                      bool supersede = true) {
    const std::string code = crypto::randomDigits(6);
    if (supersede)
        db.run("UPDATE auth_codes SET used_at = ? WHERE user_id = ? AND purpose = ? AND used_at IS NULL",
               server.now(), userId, purpose);
    db.run("INSERT INTO auth_codes (user_id, purpose, code_hash, expires_at) VALUES (?, ?, ?, ?)", userId,
           purpose, crypto::hmacSha256Hex(server.codeSecret, code), server.now() + kCodeLifetimeMs);
    db.run("UPDATE auth_codes SET used_at = ? WHERE user_id = ? AND purpose = ? AND used_at IS NULL AND id NOT IN "
           "(SELECT id FROM auth_codes WHERE user_id = ? AND purpose = ? AND used_at IS NULL ORDER BY id DESC "
           "LIMIT ?)",
           server.now(), userId, purpose, userId, purpose, kLiveCodes);
    return code;
}

// Takes the code when it is one of the account's live codes. A wrong one counts against the account; the
// fifth wrong one spends every live code of that purpose, so guessing a six-digit code is hopeless. The
// caller must answer without undoing this call's writes (errorReply, not throw).
bool consumeCode(Db& db, const ServerContext& server, std::int64_t userId, const char* purpose,
                 const std::string& code) {
    auto id = code.size() == 6 ? db.integer("SELECT id FROM auth_codes WHERE user_id = ? AND purpose = ? AND "
                                            "code_hash = ? AND used_at IS NULL AND expires_at > ?",
                                            userId, purpose, crypto::hmacSha256Hex(server.codeSecret, code),
                                            server.now())
                               : std::nullopt;
    const std::string account = std::to_string(userId);
    if (!id) {
        if (throttle::fail(db, codeScope(purpose), account, server.now(), kCodeTries + 1) >= kCodeTries) {
            db.run("UPDATE auth_codes SET used_at = ? WHERE user_id = ? AND purpose = ? AND used_at IS NULL",
                   server.now(), userId, purpose);
            throttle::clear(db, codeScope(purpose), account);
        }
        return false;
    }
    db.run("UPDATE auth_codes SET used_at = ? WHERE id = ?", server.now(), *id);
    throttle::clear(db, codeScope(purpose), account);
    return true;
}

std::string callerAddress(const Call& call) {
    return call.request ? call.request->remoteAddress : std::string();
}

ApiError tooMany(std::int64_t waitMs) {
    const std::int64_t seconds = std::max<std::int64_t>(1, (waitMs + 999) / 1000);
    ApiError error(429, "too_many_attempts",
                   "Too many tries. Try again in " + std::to_string(seconds) +
                       (seconds == 1 ? " second." : " seconds."));
    error.extra("retryAfter", seconds);
    return error;
}

Reply wrongCode() {
    return errorReply(ApiError(422, "validation_failed", kWrongCode).field("code", kWrongCode));
}

// {devCode} in development mode only: the code the service would have e-mailed.
Json codeReply(const ServerContext& server, const std::optional<std::string>& code) {
    Json reply = Json::object();
    if (server.options.dev && code)
        reply["devCode"] = *code;
    return reply;
}

Reply signInReply(Db& db, const ServerContext& server, const Body& body, std::int64_t userId,
                  std::optional<std::int64_t> supportBusinessId = std::nullopt) {
    auto tokens =
        sessions::open(db, server, userId, supportBusinessId, body.trimmed("app"), body.trimmed("device"));
    Reply reply;
    reply.body["accessToken"] = tokens.accessToken;
    reply.body["refreshToken"] = tokens.refreshToken;
    reply.body["expiresIn"] = tokens.expiresIn;
    reply.body["user"] = userJson(db, server, tokens.user);
    return reply;
}

void checkNewPassword(FieldErrors& errors, const std::string& key, const std::string& password) {
    if (password.size() < kMinPasswordLength)
        errors.add(key, "At least 8 characters.");
}

void checkEmail(FieldErrors& errors, const std::string& email) {
    if (email.empty())
        errors.add("email", "Enter your email address.");
    else if (!validEmail(email))
        errors.add("email", "Enter a valid email address.");
}

// Mails a code of `purpose` ("otp", "reset") to the address when it has an account. The answer is the same
// whether or not it has one, so the call cannot be used to find out who has an account.
Reply mailCode(Db& db, const ServerContext& server, const Body& body, const char* purpose,
               const std::string& caller) {
    const std::string email = body.trimmed("email");
    FieldErrors errors;
    checkEmail(errors, email);
    errors.throwIfAny();
    // Counted by the address asked about whether or not it has an account, so the limit tells nothing.
    const bool forAccount = throttle::allow(db, std::string("ask-") + purpose, lower(email), server.now(),
                                            kCodeRequestsPerAccount, kHourMs);
    const bool fromCaller = throttle::allow(db, "ask-from", caller, server.now(), kCodeRequestsPerCaller, kHourMs);
    if (!forAccount || !fromCaller)
        return errorReply(ApiError(429, "too_many_attempts",
                                   "Too many codes were asked for. Try again in an hour."));
    std::optional<std::string> code;
    if (auto userId = userByEmail(db, email))
        code = issueCode(db, server, *userId, purpose, false);
    return Reply{200, codeReply(server, code)};
}

// Signs in with an e-mailed code of `purpose` ("otp", "verify"). The code reaching the address proves it, so
// the address counts as verified from then on.
Reply signInWithCode(Db& db, const ServerContext& server, const Body& body, const char* purpose,
                     const std::string& caller) {
    const std::string email = body.trimmed("email");
    const std::string code = body.trimmed("code");
    FieldErrors errors;
    checkEmail(errors, email);
    if (code.empty())
        errors.add("code", "Enter the code from the email.");
    errors.throwIfAny();
    auto userId = userByEmail(db, email);
    if (!userId || !consumeCode(db, server, *userId, purpose, code))
        return wrongCode();
    sign_ins::takenUp(db, *userId);
    throttle::rememberSignIn(db, *userId, caller, server.now());
    return signInReply(db, server, body, *userId);
}

// A support session acts in the owner's salon, not on the owner's account: it may neither rename the owner
// nor set or change the owner's password.
void refuseSupportSession(const Call& call) {
    if (call.signedIn().supportBusinessId)
        throw ApiError::forbidden("A support session cannot change the owner's account.");
}

} // namespace

bool validEmail(const std::string& email) {
    if (email.size() > 254)
        return false;
    const size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
        return false;
    const size_t dot = email.find('.', at + 2);
    if (dot == std::string::npos || dot + 1 >= email.size())
        return false;
    for (unsigned char c : email)
        if (std::isspace(c) || std::iscntrl(c))
            return false;
    return true;
}

bool validUsername(const std::string& username) {
    if (username.size() < 3 || username.size() > 30)
        return false;
    for (unsigned char c : username)
        if (!std::isalnum(c) && c != '.' && c != '_')
            return false;
    return true;
}

void AuthRoutes::addRoutes(Router& router) {
    ServerContext& server = m_server;
    const RouteOptions open{Access::Public, {}, false};
    // The hashing these calls will do is done first, outside the database lock (see RouteOptions::prepare).
    // The hash of a new password in `key`, when it is one the handler will take.
    auto hashOfNew = [&server](const char* key) {
        return [&server, key](const Call& call, crypto::PasswordWork& work) {
            const std::string password = call.body.text(key).value_or("");
            if (password.size() >= kMinPasswordLength)
                work.hash(password, server.options.passwordIterations);
        };
    };

    router.post(
        "/auth/login",
        [&server](Call& call) -> Reply {
            const std::string login = call.body.trimmed("login");
            const std::string password = call.body.text("password").value_or("");
            FieldErrors errors;
            if (login.empty())
                errors.add("login", "Enter your email or username.");
            if (password.empty())
                errors.add("password", "Enter your password.");
            errors.throwIfAny();

            // Wrong passwords slow down the account tried and the caller trying, each on its own; from an
            // address the account knows, only that account's guesses from there.
            const LoginCounts counts = LoginCounts::of(call.db, login, callerAddress(call), server.now());
            const std::int64_t wait = counts.wait(call.db, server.now());
            if (wait > 0) {
                Reply refused = errorReply(tooMany(wait));
                refused.headers.emplace_back("Retry-After", std::to_string((wait + 999) / 1000));
                return refused;
            }
            auto row = call.db.query("SELECT id, password_hash, email_verified, email FROM users "
                                     "WHERE email = ? OR username = ?",
                                     login, login);
            const bool found = row.step() && !row.isNull(1);
            // An unknown account costs a full check too, so the time taken does not tell who has one.
            const bool right = crypto::verifyPassword(
                password, found ? row.text(1) : crypto::decoyPasswordHash(server.options.passwordIterations));
            // A wrong password from an address let through the account's wait waits like the others.
            const std::int64_t accountWait = counts.accountWait(call.db, server.now());
            if (!found || !right) {
                counts.failed(call.db, server.now());
                if (accountWait > 0) {
                    Reply refused = errorReply(tooMany(accountWait));
                    refused.headers.emplace_back("Retry-After", std::to_string((accountWait + 999) / 1000));
                    return refused;
                }
                return errorReply(ApiError(401, "invalid_credentials", kWrongLogin));
            }
            const std::int64_t userId = row.integer(0);
            counts.succeeded(call.db, userId, server.now(), accountWait > 0);
            if (!row.flag(2)) {
                // The password was right, so the address may be named; a fresh code goes out with the
                // refusal.
                const std::string email = row.text(3);
                const std::string code = issueCode(call.db, server, userId, "verify");
                ApiError error(403, "email_not_verified",
                               "Verify your email address first. We sent you a code.");
                error.extra("email", email);
                if (server.options.dev)
                    error.extra("devCode", code);
                return errorReply(error);
            }
            return signInReply(call.db, server, call.body, userId);
        },
        withPrepare(open, [&server](const Call& call, crypto::PasswordWork& work) {
            const std::string login = call.body.trimmed("login");
            const std::string password = call.body.text("password").value_or("");
            if (login.empty() || password.empty() ||
                LoginCounts::of(call.db, login, callerAddress(call), server.now()).wait(call.db, server.now()) > 0)
                return;
            auto row = call.db.query("SELECT password_hash FROM users WHERE email = ? OR username = ?", login, login);
            work.verify(password, row.step() && !row.isNull(0)
                                      ? row.text(0)
                                      : crypto::decoyPasswordHash(server.options.passwordIterations));
        }));

    router.post(
        "/auth/otp/request",
        [&server](Call& call) -> Reply { return mailCode(call.db, server, call.body, "otp", callerAddress(call)); }, open);

    router.post(
        "/auth/otp/login",
        [&server](Call& call) -> Reply { return signInWithCode(call.db, server, call.body, "otp", callerAddress(call)); }, open);

    router.post(
        "/auth/register",
        [&server](Call& call) -> Reply {
            const std::string name = call.body.trimmed("name");
            const std::string username = call.body.trimmed("username");
            const std::string email = call.body.trimmed("email");
            const std::string password = call.body.text("password").value_or("");
            FieldErrors errors;
            if (name.empty())
                errors.add("name", "Enter your name.");
            else if (auto problem = nameProblem(name, 80))
                errors.add("name", *problem);
            if (!username.empty()) {
                if (!validUsername(username))
                    errors.add("username", "Use 3 to 30 letters, digits, dots or underscores.");
                else if (call.db.integer("SELECT id FROM users WHERE username = ?", username))
                    errors.add("username", "That username is taken.");
            }
            checkEmail(errors, email);
            if (!errors.has("email") && userByEmail(call.db, email))
                errors.add("email", "An account with this email already exists. Sign in instead.");
            checkNewPassword(errors, "password", password);
            errors.throwIfAny();

            call.db.run(
                "INSERT INTO users (name, username, email, password_hash, created_at) VALUES (?, ?, ?, ?, ?)",
                name, username.empty() ? std::optional<std::string>() : username, email,
                crypto::hashPassword(password, server.options.passwordIterations), server.now());
            const std::string code = issueCode(call.db, server, call.db.lastInsertId(), "verify");
            return Reply{201, codeReply(server, code)};
        },
        withPrepare(open, hashOfNew("password")));

    router.post(
        "/auth/verify",
        [&server](Call& call) -> Reply { return signInWithCode(call.db, server, call.body, "verify", callerAddress(call)); }, open);

    router.post(
        "/auth/password/forgot",
        [&server](Call& call) -> Reply {
            return mailCode(call.db, server, call.body, "reset", callerAddress(call));
        }, open);

    router.post(
        "/auth/password/reset",
        [&server](Call& call) -> Reply {
            const std::string email = call.body.trimmed("email");
            const std::string code = call.body.trimmed("code");
            const std::string newPassword = call.body.text("newPassword").value_or("");
            FieldErrors errors;
            checkEmail(errors, email);
            if (code.empty())
                errors.add("code", "Enter the code from the email.");
            checkNewPassword(errors, "newPassword", newPassword);
            errors.throwIfAny();
            auto userId = userByEmail(call.db, email);
            if (!userId || !consumeCode(call.db, server, *userId, "reset", code))
                return wrongCode();
            call.db.run("UPDATE users SET password_hash = ?, must_change_password = 0 WHERE id = ?",
                        crypto::hashPassword(newPassword, server.options.passwordIterations), *userId);
            sign_ins::takenUp(call.db, *userId);
            // Whoever knew the old password is signed out everywhere.
            sessions::closeAllOfUser(call.db, server, *userId);
            return Reply{};
        },
        withPrepare(open, hashOfNew("newPassword")));

    router.post(
        "/auth/support",
        [&server](Call& call) -> Reply {
            std::string code = call.body.trimmed("code");
            for (char& c : code)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const char* invalid = "That support code is not valid or has expired.";
            bool wellFormed = code.size() == 11 && code[5] == '-';
            for (size_t i = 0; wellFormed && i < code.size(); ++i)
                if (i != 5 && !std::isupper(static_cast<unsigned char>(code[i])))
                    wellFormed = false;
            if (!wellFormed)
                throw ApiError(422, "validation_failed",
                               "Enter the code as five letters, a dash and five letters.")
                    .field("code", "Enter the code as five letters, a dash and five letters.");
            const std::string caller = callerAddress(call);
            if (auto wait = throttle::waiting(call.db, "support-from", caller, server.now()))
                return errorReply(tooMany(*wait));
            auto row = call.db.query(
                "SELECT b.id, b.owner_user_id, b.name FROM support_codes s "
                "JOIN businesses b ON b.id = s.business_id WHERE s.code_hash = ? AND s.expires_at > ?",
                crypto::hmacSha256Hex(server.codeSecret, code), server.now());
            if (!row.step()) {
                throttle::fail(call.db, "support-from", caller, server.now(), kFreeFailuresPerCaller + 1);
                return errorReply(ApiError(422, "validation_failed", invalid).field("code", invalid));
            }
            const std::int64_t businessId = row.integer(0);
            server.log("Support session opened for salon " + std::to_string(businessId) + " (" + row.text(2) +
                       ")");
            return signInReply(call.db, server, call.body, row.integer(1), businessId);
        },
        open);

    router.post(
        "/auth/refresh",
        [&server](Call& call) -> Reply {
            auto tokens = sessions::refresh(call.db, server, call.body.text("refreshToken").value_or(""));
            if (!tokens) // kept: a reused token has just ended its session
                return errorReply(ApiError::unauthorized());
            Reply reply;
            reply.body["accessToken"] = tokens->accessToken;
            reply.body["refreshToken"] = tokens->refreshToken;
            reply.body["expiresIn"] = tokens->expiresIn;
            reply.body["user"] = userJson(call.db, server, tokens->user);
            return reply;
        },
        open);

    router.post(
        "/auth/logout",
        [&server](Call& call) -> Reply {
            if (auto token = call.body.text("refreshToken"))
                sessions::closeByRefreshToken(call.db, server, *token);
            return Reply{};
        },
        open);

    router.get("/me", [&server](Call& call) -> Reply {
        Reply reply;
        reply.body["user"] = userJson(call.db, server, call.signedIn());
        return reply;
    });

    router.patch("/me", [&server](Call& call) -> Reply {
        refuseSupportSession(call);
        const std::int64_t userId = call.signedIn().userId;
        const std::string name = call.body.trimmed("name");
        const std::string username = call.body.trimmed("username");
        FieldErrors errors;
        if (name.empty())
            errors.add("name", "Enter your name.");
        else if (auto problem = nameProblem(name, 80))
            errors.add("name", *problem);
        if (!username.empty()) {
            if (!validUsername(username))
                errors.add("username", "Use 3 to 30 letters, digits, dots or underscores.");
            else if (call.db.integer("SELECT id FROM users WHERE username = ? AND id != ?", username, userId))
                errors.add("username", "That username is taken.");
        }
        errors.throwIfAny();
        call.db.run("UPDATE users SET name = ? WHERE id = ?", name, userId);
        // An empty username keeps the one there is: it cannot be cleared here.
        if (!username.empty())
            call.db.run("UPDATE users SET username = ? WHERE id = ?", username, userId);
        Reply reply;
        reply.body["user"] = userJson(call.db, server, call.signedIn());
        return reply;
    });

    router.post("/me/password", [&server](Call& call) -> Reply {
        refuseSupportSession(call);
        const std::int64_t userId = call.signedIn().userId;
        const auto current = call.body.text("currentPassword");
        const std::string newPassword = call.body.text("newPassword").value_or("");
        auto row = call.db.query("SELECT password_hash FROM users WHERE id = ?", userId);
        if (!row.step())
            throw ApiError::unauthorized();
        const std::optional<std::string> stored = row.optText(0);

        FieldErrors errors;
        if (stored && (!current || current->empty()))
            errors.add("currentPassword", "Enter your current password.");
        checkNewPassword(errors, "newPassword", newPassword);
        errors.throwIfAny();
        // 400, never 401: a 401 would make the program refresh and send the wrong password again.
        if (stored && !crypto::verifyPassword(*current, *stored))
            throw ApiError(400, "invalid_credentials", "The current password is wrong.");
        if (stored && crypto::verifyPassword(newPassword, *stored))
            throw ApiError(422, "validation_failed", "Choose a different password from the current one.")
                .field("newPassword", "Choose a different password from the current one.");
        call.db.run("UPDATE users SET password_hash = ?, must_change_password = 0 WHERE id = ?",
                    crypto::hashPassword(newPassword, server.options.passwordIterations), userId);
        // Whoever knew the old password is signed out everywhere but here.
        sessions::closeOthersOfUser(call.db, server, userId, call.signedIn().sessionId);
        return Reply{};
    }, withPrepare(RouteOptions{}, [newHash = hashOfNew("newPassword")](const Call& call, crypto::PasswordWork& work) {
        auto row = call.db.query("SELECT password_hash FROM users WHERE id = ?", call.signedIn().userId);
        if (row.step() && !row.isNull(0)) {
            work.verify(call.body.text("currentPassword").value_or(""), row.text(0));
            work.verify(call.body.text("newPassword").value_or(""), row.text(0));
        }
        newHash(call, work);
    }));
}

} // namespace tavimo::devserver
