// The outbox against the real stand-in service: a draft whose first attempt did reach the service is sent
// again under the same key and creates nothing new.

#include "api/api_client.h"
#include "api/session.h"
#include "offline/outbox.h"
#include "platform/settings.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QTest>

using namespace tavimo;
using tavimo::test::run;

class TestOutboxReplay : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;

    static int salonsNamed(ApiClient& api, const QString& name) {
        const QJsonObject me = run(api.get(QStringLiteral("/me")));
        int n = 0;
        for (const QJsonValue& b : me.value("user").toObject().value("businesses").toArray())
            n += b.toObject().value("name").toString() == name;
        return n;
    }

private slots:
    void initTestCase() { test::prepareEnvironment(); }

    void replayCreatesNothingNew() {
        test::SignedIn app({.openSalon = false});
        test::TestServer& server = app.server();
        ApiClient& api = app.api();
        Settings::instance().remove(Settings::outboxKey);
        Outbox outbox(&api);
        outbox.setScope(app.session().userId(), std::nullopt);

        // The first attempt reached the service, but its answer never came back to the screen, which kept
        // the request as a draft under the key it had sent.
        const QJsonObject body{{"name", "Replay Salon"}, {"branch", QJsonObject{{"city", "Pune"}}}};
        const QString key = ApiClient::newIdempotencyKey();
        run(api.post(QStringLiteral("/businesses"), body, key));
        run(outbox.add(QStringLiteral("/businesses"), body, QStringLiteral("Salon: Replay Salon"), key));

        QCOMPARE(run(outbox.flush()), 1);
        QVERIFY(outbox.items().isEmpty());
        QCOMPARE(salonsNamed(api, QStringLiteral("Replay Salon")), 1);
        QCOMPARE(server.count(QStringLiteral("POST"), QStringLiteral("/businesses")), 2);
        for (const auto& r : server.requests())
            if (r.path.endsWith(QLatin1String("/businesses")) && r.method == QLatin1String("POST"))
                QCOMPARE(r.idempotencyKey, key);

        // The same request under a new key is a new request: the service makes a second salon of it.
        run(outbox.add(QStringLiteral("/businesses"), body, QStringLiteral("Salon again"), QString()));
        QCOMPARE(run(outbox.flush()), 1);
        QVERIFY(outbox.items().isEmpty());
        QCOMPARE(salonsNamed(api, QStringLiteral("Replay Salon")), 2);
    }
};

QTEST_GUILESS_MAIN(TestOutboxReplay)
#include "test_outbox_replay.moc"
