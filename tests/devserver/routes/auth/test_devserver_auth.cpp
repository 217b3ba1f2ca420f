// Sign-in, tokens and the user's own record, against the service over real HTTP.

#include "devserver/service_client.h"

#include "devserver/seed.h"
#include "devserver/store.h"

#include <QTest>
#include <memory>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

// The demo accounts get this password through startServer, and accounts registered by the tests
// reuse it, so one constant signs in to all of them. The "wrong password" row in login_data
// differs from it in the last digit alone.
const std::string kPassword = "salon-test-2468";
// Seconds for which a rotated refresh token is still accepted. It must stay well below
// kRefreshTtl: refreshRotatesWithGrace steps 301 seconds ahead and needs a token that is past its
// grace but far from expiry.
constexpr int kGrace = 300;
constexpr int kRefreshTtl = 3600;

// Builds a service with the demo data and short, known lifetimes, and starts it before handing it
// over, so a client can be made from the result at once. With dev on, replies carry one-time codes
// as devCode; withoutDevModeNoCodesAreSent passes false to see them withheld.
std::unique_ptr<ds::DevServer> startServer(bool dev) {
    ds::Options options;
    options.seed = "demo";
    options.dev = dev;
    options.demoPassword = kPassword;
    options.refreshGrace = kGrace;
    options.refreshTtl = kRefreshTtl;
    // PBKDF2 work grows with this count, and nearly every test here signs in or registers at least
    // once, so a low count keeps the run short.
    options.passwordIterations = 1000;
    options.log = [](const std::string&) {};
    auto server = std::make_unique<ds::DevServer>(options);
    server->start();
    return server;
}

std::string std_(const QString& text) {
    return text.toStdString();
}
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// A path of the route with every {parameter} replaced by 1.
std::string concrete(const std::string& pattern) {
    std::string path;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{') {
            path += "1";
            i = pattern.find('}', i);
        } else {
            path += pattern[i];
        }
    }
    return path;
}

} // namespace

// One service is started in initTestCase and shared by all the tests, so accounts, revoked tokens
// and clock steps carry over from one to the next. For that reason tests sign in afresh instead of
// keeping tokens, and those that change an account register one under an address of their own. The
// order of the slots is the order they run in.
class TestDevServerAuth : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    // Valid once initTestCase has run, which Qt does before any data function, so login_data and
    // others may already read addresses and ids from it.
    const ds::DemoSeed& demo() const { return *m_server->demo(); }
    ServiceClient client() const { return ServiceClient(*m_server); }

    // Registers and verifies a new account; returns its sign-in reply.
    Answer newAccount(const std::string& name, const std::string& email) {
        // Works against a service in dev mode, since the code to verify with is read from the
        // register reply. If registering was refused there is no devCode, an empty code goes out,
        // and the caller sees the failure in the status of the returned reply, which both callers
        // check.
        ServiceClient c = client();
        Answer registered =
            c.post("/auth/register", Json{{"name", name}, {"email", email}, {"password", kPassword}});
        return c.post("/auth/verify", Json{{"email", email}, {"code", registered.json.value("devCode", "")}});
    }

  private slots:
    void initTestCase() { m_server = startServer(true); }

    // Builds its rows from the service's own route table, so a new signed-in route is covered
    // without touching this test. Each such route gives three rows; seven routes give 21.
    void signedRoutesRefuseBadTokens_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        int signedRoutes = 0;
        for (const auto& route : m_server->routes()) {
            if (!route.signedIn)
                continue;
            ++signedRoutes;
            const QString name = q(route.method + " " + route.pattern);
            const QString path = q(concrete(route.pattern));
            QTest::newRow(qPrintable(name + " without a token")) << q(route.method) << path << QString();
            QTest::newRow(qPrintable(name + " with a made-up token"))
                << q(route.method) << path << "not-a-token";
            QTest::newRow(qPrintable(name + " with an expired token"))
                << q(route.method) << path << "expired";
        }
        // Guards against a run that checks next to nothing: if the routes lost their signedIn
        // mark, the loop above would add few or no rows and the test would still pass. Raise the
        // number when signed routes are added; lower it when one is removed on purpose.
        QVERIFY(signedRoutes >= 7);
    }
    void signedRoutesRefuseBadTokens() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, token);
        ServiceClient c = client();
        std::string bearer = std_(token);
        // The row can't hold a real token, so the word stands for one made here: sign in, make
        // sure a token came back, then expire it. Without the check for an empty token, a failed
        // sign-in would pass as the "without a token" case.
        if (token == "expired") {
            bearer = c.token(demo().ownerEmail, kPassword);
            QVERIFY(!bearer.empty());
            m_server->expireAccessTokens();
        }
        // The same empty object is sent on all routes, though many would refuse it as a body. A
        // 401 therefore also shows that the token is looked at before the body and before the
        // record in the path.
        Answer answer = c.send(std_(method), std_(path), "{}", bearer);
        QCOMPARE(answer.status, 401);
        QCOMPARE(answer.code(), "unauthorized");
        // All three kinds of bad token get the same text, so the reply doesn't tell which it was.
        QCOMPARE(answer.message(), "Your session has ended. Sign in again.");
    }

    // Rows for good and refused sign-ins. An empty code means success, and an empty email means
    // the reply must carry no error.email at all or an empty one.
    void login_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("email"); // the flat error.email expected, if any
        QTest::addColumn<QStringList>("fields");
        const QString owner = q(demo().ownerEmail), unverified = q(demo().unverifiedEmail);
        const QString password = q(kPassword);
        QTest::newRow("owner by e-mail") << owner << password << 200 << ""
                                         << "" << QStringList{};
        // The username is matched without regard to case: the account answers to "PRIYA" as well.
        QTest::newRow("owner by username, other case") << "PRIYA" << password << 200 << ""
                                                       << "" << QStringList{};
        QTest::newRow("wrong password") << owner << "salon-test-2469" << 401 << "invalid_credentials"
                                        << "" << QStringList{};
        QTest::newRow("unknown login") << "nobody@example.com" << password << 401 << "invalid_credentials"
                                       << "" << QStringList{};
        // Together with the next row this fixes the order of the checks: the password is compared
        // first, and the unverified state with its address is told just to someone who knows the
        // password.
        QTest::newRow("unverified, wrong password: address not revealed")
            << unverified << "wrong-password" << 401 << "invalid_credentials"
            << "" << QStringList{};
        QTest::newRow("unverified, right password")
            << unverified << password << 403 << "email_not_verified" << unverified << QStringList{};
        // The login is two blanks, not an empty text, so the row also shows that blanks count as
        // nothing typed. Both fields are reported in one reply, in the order of the form.
        QTest::newRow("nothing typed") << "  "
                                       << "" << 422 << "validation_failed"
                                       << "" << QStringList{"login", "password"};
    }
    void login() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, email);
        QFETCH(QStringList, fields);
        Answer answer = client().login(std_(login), std_(password));
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.code(), code);
        QCOMPARE(answer.fieldKeys(), fields);
        QCOMPARE(answer.str("/error/email"), email);
        if (status == 200) {
            QVERIFY(!answer.str("/accessToken").isEmpty());
            QVERIFY(!answer.str("/refreshToken").isEmpty());
            // Comparing JSON texts checks the type along with the value: a lifetime sent as the
            // string "900" would fail here.
            QCOMPARE(dumped(answer.at("/expiresIn")), dumped(Json(900)));
            QCOMPARE(dumped(answer.at("/user/id")), dumped(Json(demo().ownerUserId)));
        }
        // In dev mode a refused sign-in of an unverified account comes with a fresh code;
        // registerThenVerify relies on this to finish its verification.
        if (code == "email_not_verified")
            QCOMPARE(answer.str("/error/devCode").size(), 6);
        // A wrong password and an unknown login read the same, so the reply can't be used to find
        // out which addresses have an account.
        if (status == 401)
            QCOMPARE(answer.message(), "Wrong email, username or password.");
    }

    void withoutDevModeNoCodesAreSent() {
        // A second service, because dev mode is set when it is built and the shared one has it on.
        // It must outlive the client made from it in the next line.
        auto quiet = startServer(false);
        ServiceClient c(*quiet);
        Answer login = c.login(quiet->demo()->unverifiedEmail, kPassword);
        QCOMPARE(login.code(), "email_not_verified");
        QCOMPARE(login.str("/error/email"), q(quiet->demo()->unverifiedEmail));
        QVERIFY(!login.has("/error/devCode"));
        for (const char* path : {"/auth/password/forgot", "/auth/otp/request"}) {
            Answer answer = c.post(path, Json{{"email", quiet->demo()->ownerEmail}});
            QCOMPARE(answer.status, 200);
            // Comparing the raw body, not single keys, catches a code sent under any name.
            QCOMPARE(q(answer.raw), "{}");
        }
        Answer registered =
            c.post("/auth/register",
                   Json{{"name", "Quiet"}, {"email", "quiet@example.com"}, {"password", kPassword}});
        QVERIFY(registered.status < 300);
        QCOMPARE(q(registered.raw), "{}");
    }

    // Follows one session through three uses of its first refresh token: the normal rotation, a
    // repeat within the grace period, and a repeat after it.
    void refreshRotatesWithGrace() {
        ServiceClient c = client();
        Answer login = c.login(demo().ownerEmail, kPassword);
        const std::string first = login.json.value("refreshToken", "");
        Answer rotated = c.post("/auth/refresh", Json{{"refreshToken", first}});
        QCOMPARE(rotated.status, 200);
        const std::string second = rotated.json.value("refreshToken", "");
        // The emptiness check matters: a reply without a token would also differ from the first
        // one.
        QVERIFY(!second.empty() && second != first);
        QCOMPARE(dumped(rotated.at("/user/id")), dumped(Json(demo().ownerUserId)));
        QCOMPARE(c.get("/me", rotated.json.value("accessToken", "")).status, 200);

        // The rotated reply may have been lost: the old token still works for a while, and the pair it gave
        // before dies, so only one chain lives …
        Answer again = c.post("/auth/refresh", Json{{"refreshToken", first}});
        QCOMPARE(again.status, 200);
        QCOMPARE(c.get("/me", rotated.json.value("accessToken", "")).status, 401);
        QCOMPARE(c.get("/me", again.json.value("accessToken", "")).status, 200);
        // … but not after the grace period: then it is reuse, and the session ends.
        m_server->advanceClock(std::chrono::seconds(kGrace + 1));
        QCOMPARE(c.post("/auth/refresh", Json{{"refreshToken", first}}).status, 401);
        // This token was the live end of the chain, unused and about five minutes old. Its refusal
        // shows that the late reuse just before ended the whole session, not merely the old token.
        QCOMPARE(c.post("/auth/refresh", Json{{"refreshToken", again.json.value("refreshToken", "")}}).status, 401);
    }

    // Each row names a way for a refresh token to be unusable; the test below turns the name into
    // the matching action. A new name needs a branch there, or the token stays alive and the row
    // fails.
    void refreshRefusesDeadTokens_data() {
        QTest::addColumn<QString>("death");
        QTest::newRow("unknown") << "unknown";
        QTest::newRow("missing") << "missing";
        QTest::newRow("after sign-out") << "logout";
        QTest::newRow("revoked by the service") << "revoked";
        QTest::newRow("expired") << "expired";
    }
    void refreshRefusesDeadTokens() {
        QFETCH(QString, death);
        ServiceClient c = client();
        Answer login = c.login(demo().ownerEmail, kPassword);
        std::string token = login.json.value("refreshToken", "");
        Json body{{"refreshToken", token}};
        // A prefix on a real token gives one that was not issued, while the length and characters
        // stay close to the real thing.
        if (death == "unknown")
            body["refreshToken"] = "x" + token;
        if (death == "missing")
            body = Json::object();
        // Signing out is done with the refresh token in the body and no access token, so it also
        // works for a program whose access token has run out.
        if (death == "logout") {
            Answer out = c.post("/auth/logout", body);
            QCOMPARE(out.status, 200);
            QCOMPARE(q(out.raw), "{}");
            // Signing out ends the session's access tokens too.
            QCOMPARE(c.get("/me", login.json.value("accessToken", "")).status, 401);
        }
        if (death == "revoked")
            m_server->revokeRefreshTokens();
        // Moves the shared clock, 3601 seconds against a lifetime of 3600. Sessions opened by
        // earlier rows and tests are past their lifetime too, and later ones have to sign in
        // again.
        if (death == "expired")
            m_server->advanceClock(std::chrono::seconds(kRefreshTtl + 1));
        Answer answer = c.post("/auth/refresh", body);
        QCOMPARE(answer.status, 401);
        QCOMPARE(answer.code(), "unauthorized");
    }

    // Takes an account from the form to its first normal sign-in. The optional username, app and
    // device are sent as well, and the blanks around the name are there to be trimmed.
    void registerThenVerify() {
        ServiceClient c = client();
        const std::string email = "asha.rao@example.com";
        Answer registered = c.post("/auth/register", Json{{"name", "  Asha Rao "},
                                                          {"email", email},
                                                          {"username", "asha.rao"},
                                                          {"password", kPassword},
                                                          {"app", "manager"},
                                                          {"device", "Tavimo manager"}});
        QVERIFY(registered.status == 200 || registered.status == 201);
        QVERIFY(!registered.has("/accessToken"));
        const std::string firstCode = registered.json.value("devCode", "");
        QCOMPARE(firstCode.size(), size_t(6));

        // Signing in before verifying sends a new code; the first one stops working.
        Answer login = c.login("asha.rao", kPassword);
        QCOMPARE(login.code(), "email_not_verified");
        QCOMPARE(login.str("/error/email"), q(email));
        const std::string code = std_(login.str("/error/devCode"));
        // Two codes can be equal by chance. Then the first one would be valid, and sending it
        // would verify the account and use the code up before the real check below, so the stale
        // case is left out.
        if (code != firstCode) {
            Answer stale = c.post("/auth/verify", Json{{"email", email}, {"code", firstCode}});
            QCOMPARE(stale.status, 422);
            QCOMPARE(stale.fieldKeys(), QStringList{"code"});
        }

        Answer verified = c.post("/auth/verify", Json{{"email", email}, {"code", code}});
        QCOMPARE(verified.status, 200);
        QVERIFY(!verified.str("/accessToken").isEmpty());
        QCOMPARE(verified.str("/user/name"), "Asha Rao");
        QCOMPARE(dumped(verified.at("/user/emailVerified")), dumped(Json(true)));
        // A new account belongs to no salon yet, and the list is an empty array instead of a
        // missing key.
        QCOMPARE(dumped(verified.at("/user/businesses")), dumped(Json::array()));
        // Single use.
        QCOMPARE(c.post("/auth/verify", Json{{"email", email}, {"code", code}}).status, 422);
        QCOMPARE(c.login(email, kPassword).status, 200);
    }

    // The fields column is compared in order, so these rows also fix the order in which errors are
    // listed. One reply reports all bad fields, not just the first.
    void registerRefusesBadFields_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("fields");
        // No username is expected among the errors: the field is optional, and the test leaves it
        // out of the body when the row has none.
        QTest::newRow("nothing typed") << " "
                                       << ""
                                       << ""
                                       << "" << QStringList{"name", "email", "password"};
        QTest::newRow("taken username and e-mail, in form order")
            << "Priya"
            << "Priya" << q(demo().ownerEmail) << q(kPassword) << QStringList{"username", "email"};
        QTest::newRow("bad username, short password") << "Ravi"
                                                      << "r v"
                                                      << "ravi@example.com"
                                                      << "short" << QStringList{"username", "password"};
        QTest::newRow("not an e-mail address") << "Ravi"
                                               << ""
                                               << "ravi.example.com" << q(kPassword) << QStringList{"email"};
    }
    void registerRefusesBadFields() {
        QFETCH(QString, name);
        QFETCH(QString, username);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QStringList, fields);
        Json body{{"name", std_(name)}, {"email", std_(email)}, {"password", std_(password)}};
        if (!username.isEmpty())
            body["username"] = std_(username);
        Answer answer = client().post("/auth/register", body);
        QCOMPARE(answer.status, 422);
        QCOMPARE(answer.code(), "validation_failed");
        QCOMPARE(answer.fieldKeys(), fields);
    }

    void forgotThenReset() {
        ServiceClient c = client();
        const std::string email = "reset.me@example.com";
        // An account of its own, since the reset changes the password and ends the sessions; done
        // to the owner, it would break the sign-ins of later tests.
        Answer account = newAccount("Reset Me", email);
        QCOMPARE(account.status, 200);
        const std::string refreshToken = account.json.value("refreshToken", "");

        Answer forgot = c.post("/auth/password/forgot", Json{{"email", email}});
        QCOMPARE(forgot.status, 200);
        const std::string code = forgot.json.value("devCode", "");
        QCOMPARE(code.size(), size_t(6));
        std::string wrongCode = code;
        // Changing the last character to a '0', or to a '1' if it was '0', gives a code of the
        // same length that is sure to differ: 123457 becomes 123450, and 123450 becomes 123451.
        wrongCode.back() = code.back() == '0' ? '1' : '0';

        auto reset = [&](const std::string& withCode, const std::string& newPassword) {
            return c.post("/auth/password/reset",
                          Json{{"email", email}, {"code", withCode}, {"newPassword", newPassword}});
        };
        // Order matters here. A short password and then a wrong code are refused first, and the
        // real code must still work after both: a failed try doesn't use it up.
        QCOMPARE(reset(code, "short").fieldKeys(), QStringList{"newPassword"});
        QCOMPARE(reset(wrongCode, "new-password-9").fieldKeys(), QStringList{"code"});
        Answer done = reset(code, "new-password-9");
        QCOMPARE(done.status, 200);
        QCOMPARE(q(done.raw), "{}");
        QCOMPARE(reset(code, "other-password-9").status, 422); // single use

        // Every session of the account ended; only the new password signs in.
        QCOMPARE(c.post("/auth/refresh", Json{{"refreshToken", refreshToken}}).status, 401);
        QCOMPARE(c.login(email, kPassword).status, 401);
        QCOMPARE(c.login(email, "new-password-9").status, 200);

        // Unknown addresses get the same answer and no code.
        Answer unknown = c.post("/auth/password/forgot", Json{{"email", "nobody@example.com"}});
        QCOMPARE(unknown.status, 200);
        QCOMPARE(q(unknown.raw), "{}");
    }

    // Signs in with a mailed code in place of the password. The code works once: the second try is
    // refused on the code field, and a text that is not an address is refused when the code is
    // asked for.
    void emailCodeSignIn() {
        ServiceClient c = client();
        Answer request = c.post("/auth/otp/request", Json{{"email", demo().ownerEmail}});
        QCOMPARE(request.status, 200);
        const std::string code = request.json.value("devCode", "");
        QCOMPARE(code.size(), size_t(6));
        Answer signedIn = c.post("/auth/otp/login", Json{{"email", demo().ownerEmail}, {"code", code}});
        QCOMPARE(signedIn.status, 200);
        QCOMPARE(dumped(signedIn.at("/user/id")), dumped(Json(demo().ownerUserId)));
        QCOMPARE(c.post("/auth/otp/login", Json{{"email", demo().ownerEmail}, {"code", code}}).fieldKeys(),
                 QStringList{"code"});
        QCOMPARE(c.post("/auth/otp/request", Json{{"email", "not an address"}}).fieldKeys(),
                 QStringList{"email"});
    }

    void supportCodeOpensOneSalon_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("status");
        const QString code = q(demo().supportCode);
        QTest::newRow("as issued") << code << 200;
        // Codes are read aloud or copied by hand, so case and outer blanks are ignored. As this
        // row follows one that used the same code with success, it also shows that a support code
        // isn't used up by signing in.
        QTest::newRow("typed in lower case with blanks") << " " + code.toLower() + " " << 200;
        QTest::newRow("unknown") << "AAAAA-BBBBB" << 422;
        QTest::newRow("malformed") << "ABCDE" << 422;
    }
    void supportCodeOpensOneSalon() {
        QFETCH(QString, code);
        QFETCH(int, status);
        ServiceClient c = client();
        Answer answer = c.post("/auth/support", Json{{"code", std_(code)}, {"app", "manager"}});
        QCOMPARE(answer.status, status);
        if (status != 200) {
            QCOMPARE(answer.fieldKeys(), QStringList{"code"});
            return;
        }
        QCOMPARE(dumped(answer.at("/user/id")), dumped(Json(demo().ownerUserId)));
        QCOMPARE(dumped(answer.at("/user/supportSession")), dumped(Json(true)));
        // The owner has three salons, as the last check of this test shows, but a support session
        // sees the one its code was issued for.
        QCOMPARE(answer.at("/user/businesses").size(), size_t(1));
        QCOMPARE(dumped(answer.at("/user/businesses/0/id")), dumped(Json(demo().salonId)));
        const std::string token = answer.json.value("accessToken", "");
        QCOMPARE(c.get("/businesses/" + std::to_string(demo().salonId), token).str("/myRole"), "owner");
        // Another salon of the demo answers 404 and not 403, as if it didn't exist for this
        // session.
        QCOMPARE(c.get("/businesses/" + std::to_string(demo().pendingSalonId), token).status, 404);
        // It acts in the salon, not on the owner's account: no new name, no password set or changed.
        Answer rename = c.patch("/me", Json{{"name", "Support"}}, token);
        QCOMPARE(rename.status, 403);
        Answer password = c.post("/me/password", Json{{"newPassword", "a-new-password-1"}}, token);
        QCOMPARE(password.status, 403);
        QCOMPARE(c.get("/me", token).str("/user/name"), answer.str("/user/name"));
        // The owner's own sessions are unaffected.
        Answer own = c.login(demo().ownerEmail, kPassword);
        QCOMPARE(dumped(own.at("/user/supportSession")), dumped(Json(false)));
        QCOMPARE(own.at("/user/businesses").size(), size_t(3));
    }

    // The rows share one account and run in order. "accepted" has to stay last: it changes the
    // password, after which the sign-in with kPassword at the start of the test would fail.
    void changePassword_data() {
        QTest::addColumn<QString>("current"); // "-" = not sent
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("fields");
        const QString password = q(kPassword);
        // On signed-in routes 401 says the session has ended. A mistyped current password must not
        // look like that, so it gets 400.
        QTest::newRow("wrong current password is 400, never 401")
            << "not-my-password"
            << "brand-new-pass" << 400 << "invalid_credentials" << QStringList{};
        QTest::newRow("current password missing")
            << "-"
            << "brand-new-pass" << 422 << "validation_failed" << QStringList{"currentPassword"};
        QTest::newRow("new password too short")
            << password << "short" << 422 << "validation_failed" << QStringList{"newPassword"};
        QTest::newRow("new password same as current")
            << password << password << 422 << "validation_failed" << QStringList{"newPassword"};
        QTest::newRow("accepted") << password << "brand-new-pass" << 200 << "" << QStringList{};
    }
    void changePassword() {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QStringList, fields);
        ServiceClient c = client();
        // An account made with a temporary password (the demo one stays as it is for other tests).
        const std::string email = "temporary.pass@example.com";
        Answer login = c.login(email, kPassword);
        if (login.status == 401) { // first row: make it
            QCOMPARE(newAccount("Temporary Pass", email).status, 200);
            {
                // The inner block gives the store's lock back before the sign-in below, which
                // needs the service to reach its data. The flag is set by hand because registering
                // doesn't set it.
                auto lock = m_server->store().lock();
                lock.db().run("UPDATE users SET must_change_password = 1 WHERE email = ?", email);
            }
            login = c.login(email, kPassword);
        }
        // Holds in all rows, since the refused changes before "accepted" must leave both the
        // password and the flag as they were.
        QCOMPARE(dumped(login.at("/user/mustChangePassword")), dumped(Json(true)));
        const std::string token = login.json.value("accessToken", "");
        Json body{{"newPassword", std_(next)}};
        if (current != "-")
            body["currentPassword"] = std_(current);
        Answer answer = c.post("/me/password", body, token);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.code(), code);
        QCOMPARE(answer.fieldKeys(), fields);
        if (status == 200) {
            // The token from before the change still works, so changing one's own password does
            // not end the session it was done in. The reset in forgotThenReset does end them.
            Answer me = c.get("/me", token);
            QCOMPARE(dumped(me.at("/user/mustChangePassword")), dumped(Json(false)));
            QCOMPARE(dumped(me.at("/user/hasPassword")), dumped(Json(true)));
            QCOMPARE(c.login(email, std_(next)).status, 200);
            QCOMPARE(c.login(email, kPassword).status, 401);
        }
    }

    void updateProfile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("empty name") << "   "
                                    << "" << QStringList{"name"};
        QTest::newRow("username of someone else") << "Kiran"
                                                  << "PRIYA" << QStringList{"username"};
        QTest::newRow("username too short") << "Kiran"
                                            << "kd" << QStringList{"username"};
        QTest::newRow("new name, username kept") << " Kiran Das (front desk) "
                                                 << "" << QStringList{};
    }
    void updateProfile() {
        QFETCH(QString, name);
        QFETCH(QString, username);
        QFETCH(QStringList, fields);
        ServiceClient c = client();
        const std::string token = c.token(demo().receptionistEmail, kPassword);
        Json body{{"name", std_(name)}};
        if (!username.isEmpty())
            body["username"] = std_(username);
        Answer answer = c.patch("/me", body, token);
        QCOMPARE(answer.fieldKeys(), fields);
        Answer me = c.get("/me", token);
        // Read back from the service in all rows: a refused change must leave the username alone,
        // and so must a change that doesn't mention it.
        QCOMPARE(me.str("/user/username"), "kiran");
        if (fields.isEmpty()) {
            QCOMPARE(answer.status, 200);
            QCOMPARE(me.str("/user/name"), name.trimmed());
        } else {
            QCOMPARE(answer.status, 422);
        }
    }

    void staffProfilesListTheLinkedEmployee() {
        ServiceClient c = client();
        Answer stylist = c.login(demo().temporaryEmail, kPassword);
        // The inner pairs of key and value become one object, and Json::array makes it the single
        // element of the list. The link is to the second demo employee.
        const Json expected = Json::array({{{"businessId", demo().salonId},
                                            {"employeeId", demo().employeeIds[1]},
                                            {"name", "Meera Iyer"}}});
        QCOMPARE(dumped(stylist.at("/user/staffProfiles")), dumped(expected));
        QCOMPARE(dumped(c.login(demo().ownerEmail, kPassword).at("/user/staffProfiles")), "[]");
    }

    void secretsAreStoredHashed() {
        ServiceClient c = client();
        Answer login = c.login(demo().ownerEmail, kPassword);
        Answer otp = c.post("/auth/otp/request", Json{{"email", demo().ownerEmail}});
        const std::string tokens[] = {login.json.value("accessToken", ""),
                                      login.json.value("refreshToken", ""), otp.json.value("devCode", "")};
        // Taken after the requests above, because the lock is held to the end of the test and the
        // service needs the store to answer.
        auto lock = m_server->store().lock();
        ds::Db& db = lock.db();
        auto hashes = db.query("SELECT password_hash FROM users WHERE password_hash IS NOT NULL");
        std::vector<std::string> seen;
        while (hashes.step()) {
            const std::string hash = hashes.text(0);
            QVERIFY(hash.rfind("pbkdf2-sha256$", 0) == 0);
            QVERIFY(hash.find(kPassword) == std::string::npos);
            // Salted: the same password never gives the same text twice.
            QVERIFY(std::find(seen.begin(), seen.end(), hash) == seen.end());
            seen.push_back(hash);
        }
        // Makes sure the loop had enough hashes to compare. The salt check needs several accounts
        // with the same password, which the demo accounts have.
        QVERIFY(seen.size() >= 4);
        for (const std::string& secret : tokens) {
            QVERIFY(!secret.empty());
            // Looks for each secret as plain text in all three tables, nine counts in all, since
            // one stored in the wrong table would be as bad. A query without a result becomes -1
            // and fails, where 0 would have passed.
            for (const char* sql : {"SELECT COUNT(*) FROM access_tokens WHERE token_hash = ?",
                                    "SELECT COUNT(*) FROM refresh_tokens WHERE token_hash = ?",
                                    "SELECT COUNT(*) FROM auth_codes WHERE code_hash = ?"})
                QCOMPARE(db.integer(sql, secret).value_or(-1), 0);
        }
    }
};

// Runs the slots with an event loop but no display. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDevServerAuth)
#include "test_devserver_auth.moc"
