// The REST client against the real (stand-in) service over HTTP and once over HTTPS: sign-in, signed calls,
// a shared refresh, a refused refresh and sign-out.

#include "api/api_client.h"
#include "api/session.h"
#include "platform/clock.h"
#include "support/fake_plugins.h"
#include "support/test_env.h"
#include "support/test_server.h"

#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

using namespace tavimo;
using tavimo::test::run;
using tavimo::test::TestServer;

class TestApiService : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;

    struct Client {
        explicit Client(const QString& base) : session(QStringLiteral("manager")), api(&session, "manager", base, &network) {}
        QNetworkAccessManager network;
        Session session;
        ApiClient api;
    };

    static QJsonObject signIn(Client& client, const TestServer& server) {
        return run(client.api.signIn(QStringLiteral("/auth/login"),
                                     QJsonObject{{"login", server.logins().owner}, {"password", TestServer::password()}}));
    }

private slots:
    void initTestCase() { test::prepareEnvironment(); }
    void cleanup() { Clock::reset(); }

    void signInAndSignedCall() {
        TestServer server;
        Client client(server.baseUrl());
        const QJsonObject reply = signIn(client, server);
        QVERIFY(reply.contains("refreshToken"));
        QVERIFY(client.session.accessValid());
        const QJsonObject me = run(client.api.get(QStringLiteral("/me")));
        QCOMPARE(me.value("user").toObject().value("email").toString(), server.logins().owner);
        QCOMPARE(server.count("GET", "/me"), 1);
        QCOMPARE(server.count("POST", "/auth/refresh"), 0);
    }

    void runOutAccessTokenIsRefreshedOnceForSeveralCalls() {
        TestServer server;
        Client client(server.baseUrl());
        signIn(client, server);
        Clock::setNow(QDateTime::currentDateTime().addSecs(880));  // past the renewal point
        QVERIFY(!client.session.accessValid());
        auto a = client.api.get(QStringLiteral("/me"));
        auto b = client.api.get(QStringLiteral("/me"));
        auto c = client.api.get(QStringLiteral("/businesses/%1").arg(server.salonId()));
        run(std::move(a));
        run(std::move(b));
        run(std::move(c));
        QCOMPARE(server.count("POST", "/auth/refresh"), 1);
    }

    void accessTokenRefusedMidwayIsRenewedAndRepeated() {
        TestServer server;
        Client client(server.baseUrl());
        signIn(client, server);
        server.expireAccessTokens();
        run(client.api.get(QStringLiteral("/me")));
        QCOMPARE(server.count("GET", "/me"), 2);  // refused once, repeated once
        QCOMPARE(server.count("POST", "/auth/refresh"), 1);
    }

    void refusedRefreshSignsOutOnce() {
        TestServer server;
        Client client(server.baseUrl());
        signIn(client, server);
        int expired = 0;
        client.api.onSessionExpired = [&] { ++expired; };
        server.revokeRefreshTokens();
        server.expireAccessTokens();
        int status = -1;
        try {
            run(client.api.get(QStringLiteral("/me")));
        } catch (const ApiException& e) {
            status = e.statusCode();
        }
        QCOMPARE(status, 401);
        QCOMPARE(expired, 1);
        QVERIFY(!client.session.refreshToken());
        QVERIFY(plugins.storage.values.isEmpty());
    }

    void signOutRevokesTheRefreshToken() {
        TestServer server;
        Client client(server.baseUrl());
        signIn(client, server);
        const QString token = *client.session.refreshToken();
        run(client.api.signOut());
        QCOMPARE(server.count("POST", "/auth/logout"), 1);
        int status = -1;
        try {
            run(client.api.post(QStringLiteral("/auth/refresh"), QJsonObject{{"refreshToken", token}}, {}, false));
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
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromData(server.certificatePem()));
        const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
        QSslConfiguration::setDefaultConfiguration(tls);
        Client client(server.baseUrl());
        signIn(client, server);
        const QJsonObject me = run(client.api.get(QStringLiteral("/me")));
        QSslConfiguration::setDefaultConfiguration(previous);
        QVERIFY(me.contains("user"));
    }
};

QTEST_GUILESS_MAIN(TestApiService)
#include "test_api_service.moc"
