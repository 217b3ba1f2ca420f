// The REST client against the real (stand-in) service over HTTP and once over HTTPS: sign-in, signed calls,
// a shared refresh, a refused refresh and sign-out.

#include "api/api_client.h"
#include "api/session.h"
#include "platform/clock.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

using namespace tavimo;
using tavimo::test::run;
using tavimo::test::TestServer;

// Each test makes its own signed-in app, so the request counts start afresh and tokens spoiled in
// one test do not reach the next. The checks rest on those counts, because the client's renewals
// are not visible in what a call returns.
class TestApiService : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;

    // The client alone: signed in, no salon opened (nothing else calls the service).
    static test::SignedIn::Options clientOnly() { return {.openSalon = false}; }

private slots:
    void initTestCase() { test::prepareEnvironment(); }
    // Runs after each test even when a check in it failed, so a clock moved ahead does not make
    // the next test's tokens look run out.
    void cleanup() { Clock::reset(); }

    void signInAndSignedCall() {
        test::SignedIn app(clientOnly());
        const TestServer& server = app.server();
        QVERIFY(app.signInReply().contains("refreshToken"));
        QVERIFY(app.session().accessValid());
        const QJsonObject me = run(app.api().get(QStringLiteral("/me")));
        QCOMPARE(me.value("user").toObject().value("email").toString(), server.logins().owner);
        QCOMPARE(server.count("GET", "/me"), 1);
        QCOMPARE(server.count("POST", "/auth/refresh"), 0);
    }

    void runOutAccessTokenIsRefreshedOnceForSeveralCalls() {
        test::SignedIn app(clientOnly());
        TestServer& server = app.server();
        Clock::setNow(QDateTime::currentDateTime().addSecs(880));  // past the renewal point
        QVERIFY(!app.session().accessValid());
        // All three calls are made before the first is waited for. Finished one by one, the later
        // calls would find the renewed token and the shared refresh would go untested.
        auto a = app.api().get(QStringLiteral("/me"));
        auto b = app.api().get(QStringLiteral("/me"));
        auto c = app.api().get(QStringLiteral("/businesses/%1").arg(server.salonId()));
        run(std::move(a));
        run(std::move(b));
        run(std::move(c));
        QCOMPARE(server.count("POST", "/auth/refresh"), 1);
    }

    void accessTokenRefusedMidwayIsRenewedAndRepeated() {
        test::SignedIn app(clientOnly());
        TestServer& server = app.server();
        // Only the service drops the tokens; the client's clock has not moved, so it still sends
        // the old one and learns of the refusal from the reply.
        server.expireAccessTokens();
        run(app.api().get(QStringLiteral("/me")));
        QCOMPARE(server.count("GET", "/me"), 2);  // refused once, repeated once
        QCOMPARE(server.count("POST", "/auth/refresh"), 1);
    }

    void refusedRefreshSignsOutOnce() {
        test::SignedIn app(clientOnly());
        TestServer& server = app.server();
        int expired = 0;
        app.api().onSessionExpired = [&] { ++expired; };
        // Both steps are needed: the expired access token forces a refresh, and the revoked
        // refresh token makes that refresh fail.
        server.revokeRefreshTokens();
        server.expireAccessTokens();
        // Starts at a value no reply has, so a call that wrongly succeeds fails the comparison
        // below.
        int status = -1;
        try {
            run(app.api().get(QStringLiteral("/me")));
        } catch (const ApiException& e) {
            status = e.statusCode();
        }
        QCOMPARE(status, 401);
        QCOMPARE(expired, 1);
        QVERIFY(!app.session().refreshToken());
        QVERIFY(plugins.storage.values.isEmpty());
    }

    void signOutRevokesTheRefreshToken() {
        test::SignedIn app(clientOnly());
        TestServer& server = app.server();
        // Copied before signing out, so the old token can still be offered to the service
        // afterwards.
        const QString token = *app.session().refreshToken();
        run(app.api().signOut());
        QCOMPARE(server.count("POST", "/auth/logout"), 1);
        int status = -1;
        try {
            run(app.api().post(QStringLiteral("/auth/refresh"), QJsonObject{{"refreshToken", token}}, {}, false));
        } catch (const ApiException& e) {
            status = e.statusCode();
        }
        QCOMPARE(status, 401);
    }

    void overHttps() {
        TestServer::Options options;
        options.tls = true;
        TestServer server(options);
        QVERIFY(server.baseUrl().startsWith("https://"));
        // The test server's certificate is added to the usual authorities, so the normal
        // certificate check stays on and passes.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromData(server.certificatePem()));
        const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
        // Set before the app is made, because requests without a configuration of their own use
        // the default one.
        QSslConfiguration::setDefaultConfiguration(tls);
        test::SignedIn app(server, clientOnly());
        const QJsonObject me = run(app.api().get(QStringLiteral("/me")));
        // Put back before the check, since a failing QVERIFY leaves the function at once and the
        // added certificate would stay in force for the whole process.
        QSslConfiguration::setDefaultConfiguration(previous);
        QVERIFY(me.contains("user"));
    }
};

QTEST_GUILESS_MAIN(TestApiService)
#include "test_api_service.moc"
