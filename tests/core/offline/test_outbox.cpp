// The offline outbox against a scripted server: which drafts a run sends, marks or keeps, under which key,
// for whom, and what survives a restart or a broken store.

#include "api/api_client.h"
#include "api/session.h"
#include "offline/outbox.h"
#include "platform/settings.h"
#include "support/fake_plugins.h"
#include "support/scripted_server.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavimo;
using tavimo::test::run;
using tavimo::test::ScriptedServer;

namespace {

QByteArray json(const char* text) {
    return QByteArray(text).replace('\'', '"');
}
QString jsonText(const char* text) {
    return QString::fromUtf8(json(text));
}

const QString walkIns = QStringLiteral("/businesses/3/branches/5/walk-ins");
const QByteArray walkInsPath = "/api/v1/businesses/3/branches/5/walk-ins";

QJsonObject walkIn(const QString& name) {
    return QJsonObject{{"customer", QJsonObject{{"name", name}, {"phone", "98450"}}},
                       {"serviceIds", QJsonArray{1, 2}},
                       {"priority", false}};
}

// A key as the walk-in dialog draws it before its first attempt.
QString keyFor(const QString& label) {
    return (label + QStringLiteral("000000000000000000000000")).left(24).toLower();
}

QStringList describe(const QList<OutboxItem>& items) {
    QStringList out;
    for (const OutboxItem& item : items)
        out << item.label + QLatin1Char(':') + item.error.value_or(QString());
    return out;
}

}  // namespace

class TestOutbox : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<Session> session;
    std::unique_ptr<ApiClient> api;
    QByteArrayList script;  // replies to the walk-in POSTs in turn: "<status> <body>" or "none"
    QByteArray refreshReply = "401 {'error':{'code':'invalid_token','message':'Please sign in again.'}}";

    void signIn(qint64 userId) {
        run(session->apply(QJsonObject{{"accessToken", "acc"},
                                       {"refreshToken", "ref"},
                                       {"expiresIn", 900},
                                       {"user", QJsonObject{{"id", userId}}}}));
    }

    static ScriptedServer::Response reply(const QByteArray& line) {
        if (line == "none") {
            ScriptedServer::Response r;
            r.neverAnswer = true;
            return r;
        }
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            return ScriptedServer::json(line.toInt(), QByteArray());
        return ScriptedServer::json(line.left(space).toInt(), json(line.mid(space + 1)));
    }

    QList<ScriptedServer::Request> posts() const {
        QList<ScriptedServer::Request> out;
        for (const auto& r : server->requests)
            if (r.path == walkInsPath)
                out << r;
        return out;
    }

    // The same store read again by a new outbox, as after a restart, for user 7 in business 3.
    std::unique_ptr<Outbox> reloaded() {
        auto outbox = std::make_unique<Outbox>(api.get());
        outbox->setScope(7, 3);
        run(outbox->load());
        return outbox;
    }

private slots:
    void initTestCase() { test::prepareEnvironment(); }

    void init() {
        Settings::instance().remove(Settings::outboxKey);
        Settings::instance().remove(Outbox::unreadableKey);
        script.clear();
        server = std::make_unique<ScriptedServer>();
        server->setHandler([this](const ScriptedServer::Request& r) {
            if (r.path.endsWith("/auth/refresh"))
                return reply(refreshReply);
            const int turn = int(posts().size()) - 1;  // this request is already recorded
            return turn < script.size() ? reply(script.at(turn)) : ScriptedServer::json(200, "{}");
        });
        network = std::make_unique<QNetworkAccessManager>();
        session = std::make_unique<Session>(QStringLiteral("manager"));
        api = std::make_unique<ApiClient>(session.get(), QStringLiteral("manager"), server->baseUrl(),
                                          network.get());
        api->setAnswerTimeout(1500);  // the no-answer cases wait this long
        signIn(7);
    }

    void cleanup() {
        api.reset();
        session.reset();
        network.reset();
        server.reset();
    }

    // Three waiting drafts A, B, C and the service's answers to the attempts, in turn.
    void flush_data() {
        QTest::addColumn<QByteArrayList>("replies");
        QTest::addColumn<QStringList>("remaining");  // label:error ("" while waiting)
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("attempts");

        QTest::newRow("all accepted")
            << QByteArrayList{"200 {'booking':{}}", "201 {}", "200 {}"} << QStringList{} << 3 << 3;
        QTest::newRow("second refused with a message, the run goes on")
            << QByteArrayList{"200 {}",
                              "422 {'error':{'code':'validation_failed','message':'Enter a valid phone.'}}",
                              "200 {}"}
            << QStringList{"B:Enter a valid phone."} << 2 << 3;
        QTest::newRow("refusal without a message")
            << QByteArrayList{"404", "200 {}", "200 {}"} << QStringList{"A:Something went wrong (HTTP 404)."}
            << 2 << 3;
        QTest::newRow("conflict that is not in_progress is a refusal")
            << QByteArrayList{"200 {}", "200 {}",
                              "409 {'error':{'code':'conflict','message':'Asha is already in the queue.'}}"}
            << QStringList{"C:Asha is already in the queue."} << 2 << 3;
        QTest::newRow("every one refused")
            << QByteArrayList{"403 {'error':{'message':'No.'}}", "403 {'error':{'message':'No.'}}",
                              "410 {'error':{'message':'Bad.'}}"}
            << QStringList{"A:No.", "B:No.", "C:Bad."} << 0 << 3;
        QTest::newRow("no answer stops at once")
            << QByteArrayList{"none"} << QStringList{"A:", "B:", "C:"} << 0 << 1;
        QTest::newRow("server fault on the second keeps it and the rest")
            << QByteArrayList{"200 {}", "500 {'error':{'message':'Oops'}}"} << QStringList{"B:", "C:"} << 1
            << 2;
        QTest::newRow("503 stops") << QByteArrayList{"503"} << QStringList{"A:", "B:", "C:"} << 0 << 1;
        QTest::newRow("in_progress stops")
            << QByteArrayList{"409 {'error':{'code':'in_progress','message':'Still working on it.'}}"}
            << QStringList{"A:", "B:", "C:"} << 0 << 1;
        QTest::newRow("401 after a refused refresh stops")
            << QByteArrayList{"401 {'error':{'code':'invalid_token','message':'Expired.'}}"}
            << QStringList{"A:", "B:", "C:"} << 0 << 1;
        QTest::newRow("408 stops") << QByteArrayList{"200 {}", "408"} << QStringList{"B:", "C:"} << 1 << 2;
        QTest::newRow("429 stops") << QByteArrayList{"429 {'error':{'message':'Slow down.'}}"}
                                   << QStringList{"A:", "B:", "C:"} << 0 << 1;
        QTest::newRow("204 without a body was sent")
            << QByteArrayList{"204", "200 []", "200 {}"} << QStringList{} << 3 << 3;
    }

    void flush() {
        QFETCH(QByteArrayList, replies);
        QFETCH(QStringList, remaining);
        QFETCH(int, sent);
        QFETCH(int, attempts);

        Outbox outbox(api.get());
        outbox.setScope(7, 3);
        run(outbox.load());
        for (const QString& label : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            run(outbox.add(walkIns, walkIn(label), label, keyFor(label)));
        QCOMPARE(outbox.pending(), 3);

        script = replies;
        QSignalSpy changed(&outbox, &Outbox::changed);
        QCOMPARE(run(outbox.flush()), sent);
        QVERIFY(!outbox.flushing());
        QVERIFY(changed.size() >= 2);  // the run's start and end at least

        QCOMPARE(describe(outbox.items()), remaining);
        QCOMPARE(outbox.pending(), int(remaining.filter(QRegularExpression(QStringLiteral(":$"))).size()));
        QCOMPARE(int(posts().size()), attempts);
        // Each attempt carries its draft's own key and body, in queue order.
        const QStringList labels{"A", "B", "C"};
        for (int i = 0; i < attempts; ++i) {
            QCOMPARE(posts()[i].headers.value("idempotency-key"), keyFor(labels[i]).toLatin1());
            QCOMPARE(QJsonDocument::fromJson(posts()[i].body).object(), walkIn(labels[i]));
        }
        // What is stored is what is shown.
        QCOMPARE(describe(reloaded()->items()), remaining);
    }

    // The draft keeps the key of the attempt that got no answer, across runs and restarts; a draft given no
    // key gets a fresh one of 24 letters and digits.
    void sameKeyOnEveryAttempt() {
        const QString key = ApiClient::newIdempotencyKey();
        {
            Outbox outbox(api.get());
            outbox.setScope(7, 3);
            const OutboxItem item = run(outbox.add(walkIns, walkIn("Asha"), "Walk-in: Asha", key));
            QCOMPARE(item.id, key);
            script = {"none", "502"};
            QCOMPARE(run(outbox.flush()), 0);
            QCOMPARE(run(outbox.flush()), 0);
        }
        auto outbox = reloaded();
        QCOMPARE(run(outbox->flush()), 1);
        QCOMPARE(posts().size(), 3);
        for (const auto& r : posts()) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.headers.value("idempotency-key"), key.toLatin1());
            QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer acc"));
        }
        QVERIFY(outbox->items().isEmpty());

        const OutboxItem fresh = run(outbox->add(walkIns, walkIn("Ravi"), "Walk-in: Ravi", QString()));
        QVERIFY(QRegularExpression(QStringLiteral("^[a-z0-9]{24}$")).match(fresh.id).hasMatch());
        QVERIFY(fresh.id != key);
    }

    // A refused draft stays with its message, is not sent again and is not counted as waiting.
    void refusedDraftIsNotResent() {
        Outbox outbox(api.get());
        outbox.setScope(7, 3);
        run(outbox.add(walkIns, walkIn("A"), "A", keyFor("A")));
        script = {"422 {'error':{'message':'Pick a service.'}}"};
        QCOMPARE(run(outbox.flush()), 0);
        QCOMPARE(outbox.pending(), 0);
        QCOMPARE(run(outbox.flush()), 0);
        QCOMPARE(posts().size(), 1);
        run(outbox.discard(outbox.items().first()));
        QVERIFY(outbox.items().isEmpty());
        QVERIFY(reloaded()->items().isEmpty());
    }

    // One run at a time: a second flush during a run gives 0 without sending; a draft added during the run
    // waits for the next one.
    void oneRunAtATime() {
        Outbox outbox(api.get());
        outbox.setScope(7, 3);
        run(outbox.add(walkIns, walkIn("A"), "A", keyFor("A")));
        script = {"none"};
        QCoro::Task<int> first = outbox.flush();
        QVERIFY(outbox.flushing());
        QCOMPARE(run(outbox.flush()), 0);
        run(outbox.add(walkIns, walkIn("B"), "B", keyFor("B")));
        QCOMPARE(run(std::move(first)), 0);
        QVERIFY(!outbox.flushing());
        QCOMPARE(posts().size(), 1);
        QCOMPARE(describe(outbox.items()), (QStringList{"A:", "B:"}));
    }

    // Drafts belong to the user who made them, in whatever salon; drafts stored without an owner belong to
    // anyone. Other people's drafts are neither listed, counted nor sent, and stay stored.
    void draftsStayWithTheirOwner() {
        Settings::instance().setText(
            Settings::outboxKey,
            jsonText(
                "[{'id':'legacy00000000000000000','method':'POST','path':'/businesses/3/branches/5/walk-ins',"
                "'body':{'customer':{'name':'Old'}},'label':'Old','createdAt':'2025-01-05T14:03:22.512','"
                "error':null}]"));
        Outbox outbox(api.get());
        outbox.setScope(7, 3);
        run(outbox.load());
        run(outbox.add(walkIns, walkIn("A"), "Mine", keyFor("A")));

        QSignalSpy changed(&outbox, &Outbox::changed);
        outbox.setScope(8, 3);  // another user signs in on this computer
        QCOMPARE(changed.size(), 1);
        QCOMPARE(describe(outbox.items()), QStringList{"Old:"});
        run(outbox.add(walkIns, walkIn("B"), "Theirs", keyFor("B")));
        signIn(8);
        QCOMPARE(run(outbox.flush()), 2);
        QCOMPARE(posts().size(), 2);
        QCOMPARE(posts()[0].headers.value("idempotency-key"), QByteArray("legacy00000000000000000"));
        QCOMPARE(posts()[1].headers.value("idempotency-key"), keyFor("B").toLatin1());
        QVERIFY(outbox.items().isEmpty());

        outbox.setScope(7, 4);  // the first user, another business: the walk-in of business 3 still shows
        QCOMPARE(describe(outbox.items()), QStringList{"Mine:"});
        QCOMPARE(outbox.pending(), 1);
        QCOMPARE(outbox.items().first().businessId, std::optional<qint64>(3));
        outbox.setScope(7, 3);
        QCOMPARE(describe(outbox.items()), QStringList{"Mine:"});
        outbox.setScope(std::nullopt, std::nullopt);  // signed out
        QCOMPARE(outbox.pending(), 0);

        auto again = std::make_unique<Outbox>(api.get());
        again->setScope(7, 3);
        run(again->load());
        QCOMPARE(again->items().size(), 1);
        QCOMPARE(again->items().first().userId, std::optional<qint64>(7));
        QCOMPARE(again->items().first().businessId, std::optional<qint64>(3));
    }

    // After a restart the queue reads back with its keys, labels, bodies, times and errors.
    void restartKeepsTheQueue() {
        QDateTime created;
        {
            Outbox outbox(api.get());
            outbox.setScope(7, 3);
            created = run(outbox.add(walkIns, walkIn("A"), "Walk-in: A", keyFor("A"))).createdAt;
            run(outbox.add(walkIns, walkIn("B"), "Walk-in: B", keyFor("B")));
            script = {"422 {'error':{'message':'Refused.'}}", "none"};
            run(outbox.flush());
        }
        const QString stored = Settings::instance().text(Settings::outboxKey).value_or(QString());
        const QJsonObject first = QJsonDocument::fromJson(stored.toUtf8()).array().first().toObject();
        QCOMPARE(first.value("createdAt").toString(), created.toString("yyyy-MM-ddTHH:mm:ss.zzz"));
        QVERIFY(first.value("error").isString());

        const auto outbox = reloaded();
        const QList<OutboxItem> items = outbox->items();
        QCOMPARE(describe(items), (QStringList{"Walk-in: A:Refused.", "Walk-in: B:"}));
        QCOMPARE(items[0].id, keyFor("A"));
        QCOMPARE(items[0].path, walkIns);
        QCOMPARE(items[0].body.toObject(), walkIn("A"));
        QCOMPARE(items[0].createdAt, created);
        QCOMPARE(outbox->pending(), 1);
    }

    // A draft is stored and sent with its body's keys in the order they were put in, also after a restart;
    // a draft stored before that order was kept (keys sorted) still reads and goes out as it was stored.
    void bodiesKeepTheirOrder() {
        JsonBody customer;
        customer.insert("name", "Ravi");
        customer.insert("phone", "98450");
        customer.insert("marketingOptIn", true);
        JsonBody body;
        body.insert("customer", customer);
        body.insert("serviceIds", QJsonArray{2, 1});
        body.insert("priority", false);
        const QByteArray ordered = R"({"customer":{"name":"Ravi","phone":"98450","marketingOptIn":true},"serviceIds":[2,1],"priority":false})";
        QCOMPARE(body.toJson(), ordered);
        {
            Outbox outbox(api.get());
            outbox.setScope(7, 3);
            run(outbox.add(walkIns, body, "Walk-in: Ravi", keyFor("R")));
        }
        const QString stored = Settings::instance().text(Settings::outboxKey).value_or(QString());
        QVERIFY2(stored.contains(QString::fromUtf8(ordered)), qPrintable(stored));
        Settings::instance().setText(
            Settings::outboxKey,
            stored.left(stored.size() - 1) +
                jsonText(",{'id':'sorted0000000000000000','method':'POST','path':'/businesses/3/branches/5/walk-ins',"
                         "'body':{'customer':{'name':'Old','phone':'1'},'priority':true,'serviceIds':[3]},"
                         "'label':'Old','createdAt':'2025-01-05T14:03:22.512','error':null,'userId':7}]"));
        const auto outbox = reloaded();
        QCOMPARE(outbox->items().size(), 2);
        QCOMPARE(outbox->items()[0].body, body);
        QCOMPARE(run(outbox->flush()), 2);
        QCOMPARE(posts().size(), 2);
        QCOMPARE(posts()[0].body, ordered);
        QCOMPARE(posts()[1].body, json("{'customer':{'name':'Old','phone':'1'},'priority':true,'serviceIds':[3]}"));
    }

    // A stored queue that cannot be read is kept aside whole; readable drafts in it stay in the queue, and
    // loading never fails.
    void unreadableStoreIsSetAside_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("kept");

        const QString good = jsonText("{'id':'good0000000000000000000','method':'POST','path':'/"
                                      "x','body':{},'label':'Good','createdAt':'','error':null}");
        QTest::newRow("not JSON") << QStringLiteral("[{'id':") << QStringList{};
        QTest::newRow("an object, not a list") << jsonText("{'id':'a'}") << QStringList{};
        QTest::newRow("list of numbers") << QStringLiteral("[1,2]") << QStringList{};
        QTest::newRow("one good draft and junk") << "[" + good + ",5]" << QStringList{"Good:"};
        QTest::newRow("key that is no header")
            << "[" + good + "," +
                   jsonText("{'id':'a\\r\\nX-Evil: 1','method':'POST','path':'/x','body':{}}") + "]"
            << QStringList{"Good:"};
        QTest::newRow("body that is no object")
            << "[" + jsonText("{'id':'b','method':'POST','path':'/x','body':'text'}") + "," + good + "]"
            << QStringList{"Good:"};
        QTest::newRow("owner that is no number")
            << "[" + jsonText("{'id':'c','method':'POST','path':'/x','body':{},'userId':'seven'}") + "]"
            << QStringList{};
    }

    void unreadableStoreIsSetAside() {
        QFETCH(QString, stored);
        QFETCH(QStringList, kept);
        Settings::instance().setText(Settings::outboxKey, stored);

        Outbox outbox(api.get());
        outbox.setScope(7, 3);
        run(outbox.load());
        QCOMPARE(describe(outbox.items()), kept);
        QCOMPARE(Settings::instance().text(Outbox::unreadableKey), std::optional<QString>(stored));

        // The queue works on from there, and a restart no longer meets the unreadable value.
        run(outbox.add(walkIns, walkIn("A"), "A", keyFor("A")));
        QCOMPARE(describe(reloaded()->items()), kept + QStringList{"A:"});
        QCOMPARE(Settings::instance().text(Outbox::unreadableKey), std::optional<QString>(stored));
    }

    // A draft that is not a POST (only a hand-edited store has one) ends the run with a failure; the run is
    // over all the same.
    void onlyPostIsSent() {
        Settings::instance().setText(Settings::outboxKey,
                                     jsonText("[{'id':'del00000000000000000000','method':'DELETE','path':'/"
                                              "businesses/3','body':{},'label':'Odd'}]"));
        Outbox outbox(api.get());
        run(outbox.load());
        try {
            run(outbox.flush());
            QFAIL("the run did not fail");
        } catch (const OutboxError& e) {
            QCOMPARE(e.message(), QStringLiteral("Only POST is queued offline"));
        }
        QVERIFY(!outbox.flushing());
        QVERIFY(posts().isEmpty());
    }

    // A store that cannot be written fails the operation with a message to show; memory has the change.
    void storeThatCannotBeWritten() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("settings.ini"));  // a folder where the file should be
        Settings::useFile(dir.filePath("settings.ini"));

        Outbox outbox(api.get());
        outbox.setScope(7, 3);
        QSignalSpy changed(&outbox, &Outbox::changed);
        try {
            run(outbox.add(walkIns, walkIn("A"), "A", keyFor("A")));
            QFAIL("add did not fail");
        } catch (const OutboxError& e) {
            QCOMPARE(e.message(), QStringLiteral("Could not save the offline drafts on this computer."));
        }
        QCOMPARE(describe(outbox.items()), QStringList{"A:"});
        QCOMPARE(changed.size(), 1);

        QVERIFY_THROWS_EXCEPTION(OutboxError, run(outbox.flush()));
        QVERIFY(!outbox.flushing());
        QVERIFY(outbox.items().isEmpty());  // it was sent; only the store lags behind
        QCOMPARE(posts().size(), 1);

        test::prepareEnvironment();
    }
};

QTEST_GUILESS_MAIN(TestOutbox)
#include "test_outbox.moc"
