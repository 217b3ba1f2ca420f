// The REST client against a scripted server: the protocol details the real service never exercises.

#include "api/api_client.h"
#include "api/list_decode.h"
#include "api/session.h"
#include "platform/clock.h"
#include "platform/network.h"
#include "support/fake_plugins.h"
#include "support/scripted_server.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <limits>
#include <stdexcept>
#include <vector>

using namespace tavimo;
using tavimo::test::ScriptedServer;
using tavimo::test::run;

namespace {

// Each single quote becomes a double quote, so JSON can be written here without escapes. An
// apostrophe inside a text would be swapped as well and break the JSON, so bodies with one need
// the escaped form.
QByteArray json(const char* text) { return QByteArray(text).replace('\'', '"'); }

// A body that is not a JSON object gives an empty object and no error. A check on one of its
// values then fails on an empty string.
QJsonObject bodyOf(const ScriptedServer::Request& r) { return QJsonDocument::fromJson(r.body).object(); }

// Compares the whole path, so callers pass it with its /api/v1 prefix.
int countPath(const QList<ScriptedServer::Request>& requests, const QByteArray& path) {
    int n = 0;
    for (const auto& r : requests)
        n += r.path == path;
    return n;
}

// A customer book of `count` customers as the service sends it ({"customers": [...]}), about 160 bytes each.
QByteArray book(int count) {
    QByteArray out = "{\"customers\":[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            out += ',';
        // Customer 9 comes out with ref TAV-10009, phone +919810000009, visitCount 9, totalSpent
        // "63.50" and isVip true, since 9 % 9 is 0. The brackets and escaped quotes in the name
        // are there for the list reader: characters that look like structure but stand inside a
        // string. The text "id" in quotes occurs once per customer, and bodyInPieces counts on
        // that.
        out += "{\"id\":" + QByteArray::number(i) + ",\"ref\":\"TAV-" + QByteArray::number(10000 + i) +
               "\",\"name\":\"Customer [" + QByteArray::number(i) + "] \\\"Ana\\\"\",\"phone\":\"+9198" +
               QByteArray::number(10000000 + i) + "\",\"visitCount\":" + QByteArray::number(i % 40) +
               ",\"totalSpent\":\"" + QByteArray::number(i * 7) +
               ".50\",\"isVip\":" + (i % 9 ? "false" : "true") + "}";
    }
    return out + "],\"total\":" + QByteArray::number(count) + "}";
}

// The decoded list of a book reply: every object, in order (as the list decoders read it on a worker).
QList<QJsonObject> decoded(const QByteArray& reply) {
    // The limit is the largest int, so the list is read to its end and a fault near the end of the
    // reply is met as well.
    return readFirstListObjects(reply, QStringLiteral("customers"), std::numeric_limits<int>::max());
}

// Runs a task that must fail and gives its ApiException.
template <typename T> ApiException failure(QCoro::Task<T>&& task) {
    // Only ApiException is caught. Another type of exception leaves this function and fails the
    // calling test, so a test that uses it also checks that the client reports the error in its
    // own type.
    try {
        run(std::move(task));
    } catch (const ApiException& e) {
        return e;
    }
    // Ends the whole test program, not just the current row. QFAIL does not fit here, because it
    // leaves by a bare return and this function has to give a value.
    qFatal("the call did not fail");
}

}  // namespace

// Each row runs against its own server, network manager, session and client, made in init and
// dropped in cleanup. A test scripts the answers with setHandler, starts calls on the client,
// completes them with run or failure, and then inspects the requests the server recorded, the
// session and the fake storage. Handlers often capture the test's locals by reference, so those
// locals must outlive the calls that reach the handler.
class TestApiClient : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<Session> session;
    std::unique_ptr<ApiClient> api;

    // A signed-in session whose access token is still valid.
    void signInLocally(const QString& access = QStringLiteral("acc-1"), qint64 expiresIn = 900) {
        // The session is fed directly, without a request, so server->requests still begins with
        // the test's own first call. The reply has the shape of a sign-in answer, with ref-1 as
        // the refresh token that later checks look for.
        QJsonObject reply{{"accessToken", access}, {"refreshToken", "ref-1"}, {"expiresIn", expiresIn},
                          {"user", QJsonObject{{"id", 7}, {"name", "Asha"}}}};
        run(session->apply(reply));
    }

private slots:
    void initTestCase() { test::prepareEnvironment(); }

    void init() {
        // The fake storage lives as long as the test class, so anything a previous row left in it
        // would still be there. The failure switches are put back here too, because a test that
        // stops at a failed check never reaches its own last lines.
        plugins.storage.values.clear();
        plugins.storage.failWrites = false;
        plugins.storage.failRemoves = false;
        server = std::make_unique<ScriptedServer>();
        network = std::make_unique<QNetworkAccessManager>();
        session = std::make_unique<Session>(QStringLiteral("manager"));
        // The client gets plain pointers to the session and the network manager and the address of
        // the running server, so those three have to be made first.
        api = std::make_unique<ApiClient>(session.get(), QStringLiteral("manager"), server->baseUrl(), network.get());
    }

    void cleanup() {
        // The client goes first, because it was given plain pointers to the session and the
        // network manager. The others follow in the reverse of the order in which init made them.
        api.reset();
        session.reset();
        network.reset();
        server.reset();
        Clock::reset();
    }

    void queryIsFormEncodedInOrder_data() {
        QTest::addColumn<Query>("query");
        QTest::addColumn<QByteArray>("target");
        // Sorting by key would put branchId before q, so this row also fails if the query is ever
        // kept in a sorted map.
        QTest::newRow("blank as plus, comma encoded, order kept")
            << Query{{"q", "a b,c"}, {"branchId", "12"}} << QByteArray("/api/v1/items?q=a+b%2Cc&branchId=12");
        // An empty value and a missing key are different things to send, so the client must not
        // drop the pair.
        QTest::newRow("empty value keeps its key") << Query{{"from", ""}} << QByteArray("/api/v1/items?from=");
        QTest::newRow("empty map sends no question mark") << Query{} << QByteArray("/api/v1/items");
        // A blank is sent as a plus, so a real plus has to become %2B or it would be read back as
        // a blank. An unencoded & or = would split the value into further pairs.
        QTest::newRow("plus and ampersand in a value")
            << Query{{"q", "x+y&z=1"}} << QByteArray("/api/v1/items?q=x%2By%26z%3D1");
    }
    void queryIsFormEncodedInOrder() {
        QFETCH(Query, query);
        // No handler is set, so the server's default answer serves here. Only the request line
        // matters in this test.
        run(api->get(QStringLiteral("/items"), query));
        QCOMPARE(server->requests.size(), 1);
        QTEST(server->requests[0].target, "target");
    }

    void headersOfSignedAndUnsignedCalls() {
        signInLocally();
        run(api->post(QStringLiteral("/walk-ins"), std::nullopt, QStringLiteral("k123")));
        run(api->get(QStringLiteral("/me")));
        // The last argument turns signing off and the empty third one means no idempotency key.
        // The session still holds a valid token at this point, so the missing authorization header
        // checked below is due to the argument alone.
        run(api->post(QStringLiteral("/auth/otp/request"), QJsonObject{{"email", "a@b.c"}}, {}, false));
        QCOMPARE(server->requests.size(), 3);
        const auto& post = server->requests[0];
        QCOMPARE(post.headers.value("accept"), QByteArray("application/json"));
        QCOMPARE(post.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(post.headers.value("authorization"), QByteArray("Bearer acc-1"));
        QCOMPARE(post.headers.value("idempotency-key"), QByteArray("k123"));
        QCOMPARE(post.body, QByteArray("{}"));  // a post without a body sends an empty object
        const auto& get = server->requests[1];
        // A GET has no body, so it must not announce a content type. The key is missing because
        // none was passed: the client does not make one up for a call.
        QVERIFY(!get.headers.contains("content-type"));
        QVERIFY(!get.headers.contains("idempotency-key"));
        QVERIFY(!server->requests[2].headers.contains("authorization"));
    }

    void answersThatAreNotObjectsFail_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // 204 is a success status, but get has to return an object and there is none. The code and
        // message are then built from the status, as for the other rows without an error envelope.
        QTest::newRow("204 without body") << 204 << QByteArray() << "http_204" << "Something went wrong (HTTP 204).";
        QTest::newRow("200 with an array") << 200 << QByteArray("[1,2]") << "http_200"
                                           << "Something went wrong (HTTP 200).";
        // The bytes ff and fe never occur in UTF-8, while the JSON around them is well formed.
        // Only the encoding can make this answer fail.
        QTest::newRow("200 with bad UTF-8") << 200 << QByteArray("{\"a\":\"\xff\xfe\"}") << "http_200"
                                            << "Something went wrong (HTTP 200).";
        QTest::newRow("500 with html") << 500 << QByteArray("<html>oops</html>") << "http_500"
                                       << "Something went wrong (HTTP 500).";
        // Qt sets an error on the reply for a 4xx status too, so the client cannot take every
        // reply error for a lost connection. The envelope's own code and message win over the ones
        // built from the status.
        QTest::newRow("400 is an answer, not a lost connection")
            << 400 << json("{'error':{'code':'bad_request','message':'Bad.'}}") << "bad_request" << "Bad.";
        // Qt reports 407 as ProxyAuthenticationRequiredError, which it counts among the proxy
        // errors and not among the content errors like 400. Telling answers from lost connections
        // by the group of the error would get this status wrong. The body is a valid object
        // without an error in it, so the code falls back to http_407.
        QTest::newRow("407 is an answer too") << 407 << QByteArray("{}") << "http_407"
                                              << "Something went wrong (HTTP 407).";
        QTest::newRow("422 with the envelope")
            << 422 << json("{'error':{'code':'validation_failed','message':'Check the fields.'}}")
            << "validation_failed" << "Check the fields.";
    }
    void answersThatAreNotObjectsFail() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Capturing by reference works because failure returns only after the call has ended,
        // while status and body still exist.
        server->setHandler([&](const auto&) { return ScriptedServer::json(status, body); });
        const ApiException e = failure(api->get(QStringLiteral("/x")));
        QCOMPARE(e.statusCode(), status);
        QTEST(e.code(), "code");
        QTEST(e.message(), "message");
    }

    void noAnswerIsNetwork_data() {
        QTest::addColumn<bool>("never");
        QTest::addColumn<bool>("drop");
        QTest::newRow("headers never come") << true << false;
        QTest::newRow("connection dropped mid-body") << false << true;
    }
    void noAnswerIsNetwork() {
        QFETCH(bool, never);
        QFETCH(bool, drop);
        // Short enough to end the row whose headers never come within the five seconds allowed
        // below, which shows that this limit, and not a longer one, stopped the call.
        api->setAnswerTimeout(300);
        server->setHandler([&](const auto&) {
            // In the row that drops the connection, a status of 200 and part of the body may
            // already have arrived. The result still has to be "network", since an incomplete
            // answer is no answer.
            ScriptedServer::Response r = ScriptedServer::json(200, "{\"a\":\"0123456789\"}");
            r.neverAnswer = never;
            r.dropMidBody = drop;
            return r;
        });
        QElapsedTimer timer;
        timer.start();
        const ApiException e = failure(api->get(QStringLiteral("/x")));
        QVERIFY(e.isNetwork());
        QCOMPARE(e.code(), QStringLiteral("network"));
        QVERIFY(timer.elapsed() < 5000);
    }

    // A long body is read as it arrives, a step at a time, never in one piece: whether it comes in one write
    // or in many pieces over time (with or without a Content-Length), the caller gets the same bytes and so
    // the same decoded list; a body cut off, or slower than a download's limit, still fails as "network";
    // a bad body still gives its clear error.
    void bodyInPieces_data() {
        QTest::addColumn<QByteArray>("call");  // getBytes, get or download
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("pieces");      // the body in this many writes ...
        QTest::addColumn<int>("pieceDelay");  // ... this many ms apart
        QTest::addColumn<bool>("noLength");   // no Content-Length: the body ends with the connection
        QTest::addColumn<int>("cutAfter");    // the connection closes after this many pieces (-1: never)
        QTest::addColumn<int>("limit");       // the download's time limit in ms (0: the client's own)
        QTest::addColumn<int>("step");        // the client's read step in bytes (0: its own)
        QTest::addColumn<QString>("code");    // the failure ("unreadable": the list decoder's); "": none
        QTest::addColumn<QString>("message");
        struct Row {
            const char* name;
            QByteArray call;
            int status;
            QByteArray body;
            int pieces, pieceDelay;
            bool noLength;
            int cutAfter, limit, step;
            QString code, message;
        };
        // About 960,000 bytes, so a step of 4096 bytes takes some 235 reads.
        const QByteArray big = book(6000);  // about 1 MB: many steps of the reader
        const QByteArray small = book(3);
        const QByteArray notJson = QByteArray("<html>") + QByteArray(300000, 'x') + "</html>";
        const QByteArray envelope =
            json("{'error':{'code':'validation_failed','message':'Check the fields.'}}");
        const QString unreadable = QStringLiteral("The service's answer could not be read.");
        // Taking 40 bytes off the long book removes the total, the end of the list and the end of
        // the last customer, whose object now stops right after "totalSpent": with no value. The
        // response itself is complete, because the server sends the shortened body in full. So
        // getBytes succeeds and only the list decoder can notice the fault.
        const QString cutShort = QStringLiteral("The service's answer was cut short.");
        const int k4 = 4096;
        // The delays decide the outcome of the timed row: 50 pieces 20 ms apart take about a
        // second, well over the limit of 300 ms, while the other rows with 50 pieces need about
        // 100 ms and keep the client's own limit. The error envelope is read 8 bytes at a time, so
        // that even this short body takes several steps.
        const QList<Row> rows{
            {"a long book in one write, the client's own step", "getBytes", 200, big, 1, 0, false, -1, 0, 0,
             "", ""},
            {"a long book in one write, small steps", "getBytes", 200, big, 1, 0, false, -1, 0, k4, "", ""},
            {"a long book in 50 pieces", "getBytes", 200, big, 50, 2, false, -1, 0, k4, "", ""},
            {"a long book in 50 pieces, no Content-Length", "getBytes", 200, big, 50, 2, true, -1, 0, k4, "",
             ""},
            {"a short book in 3 pieces", "getBytes", 200, small, 3, 5, false, -1, 0, 0, "", ""},
            {"one object in 50 pieces (get)", "get", 200, big, 50, 2, false, -1, 0, k4, "", ""},
            {"a download in 50 pieces", "download", 200, big, 50, 2, false, -1, 0, k4, "", ""},
            {"cut off after 10 of 50 pieces", "getBytes", 200, big, 50, 2, false, 10, 0, k4, "network", ""},
            {"cut off after the first piece (get)", "get", 200, big, 50, 2, false, 1, 0, k4, "network", ""},
            {"a download slower than its limit", "download", 200, big, 50, 20, false, -1, 300, k4, "network",
             ""},
            {"not JSON in pieces (get)", "get", 200, notJson, 20, 2, false, -1, 0, k4, "http_200",
             "Something went wrong (HTTP 200)."},
            {"not a list in pieces (getBytes)", "getBytes", 200, notJson, 20, 2, false, -1, 0, k4,
             "unreadable", unreadable},
            {"a book cut short in its text, in pieces", "getBytes", 200, big.left(big.size() - 40), 20, 2,
             false, -1, 0, k4, "unreadable", cutShort},
            {"the error envelope in pieces", "getBytes", 422, envelope, 4, 5, false, -1, 0, 8,
             "validation_failed", "Check the fields."},
        };
        for (const Row& r : rows)
            QTest::newRow(r.name) << r.call << r.status << r.body << r.pieces << r.pieceDelay << r.noLength
                                  << r.cutAfter << r.limit << r.step << r.code << r.message;
    }
    void bodyInPieces() {
        QFETCH(QByteArray, call);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, pieces);
        QFETCH(int, pieceDelay);
        QFETCH(bool, noLength);
        QFETCH(int, cutAfter);
        QFETCH(int, limit);
        QFETCH(int, step);
        QFETCH(QString, code);
        QFETCH(QString, message);
        signInLocally();
        // Both settings belong to the client made by init for this row, so they need no resetting
        // afterwards.
        if (limit > 0)
            api->setDownloadTimeout(limit);
        if (step > 0)
            api->setReadStep(step);
        server->setHandler([&](const auto&) {
            ScriptedServer::Response r = ScriptedServer::json(status, body);
            r.pieces = pieces;
            r.pieceDelayMs = pieceDelay;
            r.noContentLength = noLength;
            r.cutAfterPieces = cutAfter;
            return r;
        });
        const QString path = QStringLiteral("/customers");
        // Each row takes one of two ways. With an empty code, or with "unreadable", the client
        // call returns and the bytes are checked inside the try. With another code the call must
        // throw, and the checks are in the catch below.
        try {
            if (call == "get") {
                const QJsonObject reply = run(api->get(path));
                // For get, a call that returns is right only if the row names no failure. Here the
                // client parses the body itself, so a body that is not JSON fails in the call and
                // never as "unreadable".
                QVERIFY2(code.isEmpty(), "the call did not fail");
                QCOMPARE(reply, QJsonDocument::fromJson(body).object());
                return;
            }
            const QByteArray bytes = run(call == "download" ? api->download(path) : api->getBytes(path));
            QVERIFY2(code != QLatin1String("network"), "the call did not fail");
            // Comparing the sizes first makes a failure show how many bytes were lost or doubled.
            QCOMPARE(bytes.size(), body.size());
            QVERIFY(bytes == body);
            // The list decoded from what the client read is the one decoded from the bytes in hand.
            if (code == QLatin1String("unreadable")) {
                try {
                    (void)decoded(bytes);
                    QFAIL("the list was read");
                } catch (const std::runtime_error& e) {
                    // The decoder reports a bad list as std::runtime_error, not as the client's
                    // ApiException, and the row's message is the text of that exception.
                    QCOMPARE(QString::fromUtf8(e.what()), message);
                }
                return;
            }
            // This also catches the error envelope row: had getBytes handed out the body of a 422
            // as if it were data, its code would not be empty and the test would stop here.
            QVERIFY(code.isEmpty());
            const QList<QJsonObject> rows = decoded(bytes);
            // The expected number comes from the raw bytes: 6000 for the long book and 3 for the
            // short one.
            QCOMPARE(rows.size(), int(body.count("\"id\"")));
            QCOMPARE(rows, decoded(body));
        } catch (const ApiException& e) {
            // "unreadable" is the decoder's failure, so for such a row an exception from the
            // client is as wrong as for a row without a code.
            QVERIFY2(!code.isEmpty() && code != QLatin1String("unreadable"), qPrintable(e.code()));
            QCOMPARE(e.code(), code);
            if (code == QLatin1String("network"))
                QVERIFY(e.isNetwork());
            else
                QCOMPARE(e.message(), message);
            // A lost connection is not tied to a status. In the rows that are cut off, the server
            // had already begun an answer with status 200.
            if (code != QLatin1String("network"))
                QCOMPARE(e.statusCode(), status);
        }
    }

    void slowBodyAfterHeadersIsNotTimedOut() {
        // Only the beginning of the answer is limited: a body that takes longer than the limit still arrives.
        api->setAnswerTimeout(200);
        // The body is held back for 600 ms, three times the limit, so a timer that kept running
        // after the headers would end this call.
        server->setHandler([](const auto&) {
            ScriptedServer::Response r = ScriptedServer::json(200, "{\"ok\":true}");
            r.bodyDelayMs = 600;
            return r;
        });
        const QJsonObject reply = run(api->get(QStringLiteral("/x")));
        QCOMPARE(reply.value("ok").toBool(), true);
    }

    // A redirect is an answer like any other that is not a success: nothing follows it to the other address
    // (not the token, not the idempotency key, not a POST turned into a GET), and the call fails at once.
    void redirectsAreNotFollowed_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("POST answered 302") << QByteArray("POST") << 302;
        QTest::newRow("GET answered 307") << QByteArray("GET") << 307;
        QTest::newRow("download answered 301") << QByteArray("download") << 301;
    }
    void redirectsAreNotFollowed() {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        signInLocally();
        ScriptedServer elsewhere;
        elsewhere.setHandler([](const auto&) { return ScriptedServer::json(200, "{\"ok\":true}"); });
        // The second server's address is known only once it runs, so the target is built here and
        // captured by the handler below.
        const QByteArray target = elsewhere.baseUrl().toUtf8() + "/taken";
        server->setHandler([&](const auto&) {
            ScriptedServer::Response r = ScriptedServer::json(status, "{}");
            r.headers.append({"Location", target});
            return r;
        });
        ApiException e = method == "POST"  ? failure(api->post(QStringLiteral("/walk-ins"), QJsonObject{{"n", 1}},
                                                               QStringLiteral("key-1")))
                         : method == "GET" ? failure(api->get(QStringLiteral("/me")))
                                           : failure(api->download(QStringLiteral("/exports/x")));
        QCOMPARE(e.statusCode(), status);
        // The body is an empty object without an error in it, so the code is built from the
        // status, for example http_302.
        QCOMPARE(e.code(), QStringLiteral("http_%1").arg(status));
        QCOMPARE(server->requests.size(), 1);
        // Gives a redirect that was followed by mistake the time to reach the second server.
        // Without the wait, the check for no requests could pass before such a request had
        // arrived.
        QTest::qWait(100);
        QVERIFY(elsewhere.requests.isEmpty());
    }

    // Pictures and tiles carry no token and may follow a redirect, but only to https or to loopback http.
    void pictureLoadsFollowOnlySecureRedirects_data() {
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("followed");
        QTest::newRow("plain http elsewhere") << QStringLiteral("http://tavimo.invalid/logo.png") << false;
        // The empty text stands for the second server's address, which does not exist yet when the
        // rows are made. The test fills it in.
        QTest::newRow("loopback http") << QString() << true;
    }
    void pictureLoadsFollowOnlySecureRedirects() {
        QFETCH(QString, to);
        QFETCH(bool, followed);
        ScriptedServer elsewhere;
        elsewhere.setHandler([](const auto&) { return ScriptedServer::json(200, "{}"); });
        const QByteArray target = to.isEmpty() ? elsewhere.baseUrl().toUtf8() + "/logo.png" : to.toUtf8();
        server->setHandler([&](const auto&) {
            ScriptedServer::Response r = ScriptedServer::json(302, "{}");
            r.headers.append({"Location", target});
            return r;
        });
        QNetworkRequest request(QUrl(server->baseUrl() + QStringLiteral("/logo.png")));
        // The rule is set in two steps: on the request before it is sent, and on the reply as soon
        // as there is one. The second step has to come before the wait below, since the wait runs
        // the event loop in which the redirect is handled.
        followSecureRedirectsOnly(request);
        QNetworkReply* reply = network->get(request);
        followSecureRedirectsOnly(reply);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        // A followed redirect reaches the second server exactly once and ends without an error. A
        // refused one must end with an error, so the caller never takes the redirect's own body
        // for a picture.
        QCOMPARE(elsewhere.requests.size(), followed ? 1 : 0);
        QCOMPARE(reply->error() == QNetworkReply::NoError, followed);
        reply->deleteLater();
    }

    void unreachableServiceIsNetwork() {
        // The base address is fixed when a client is made, so this test needs a client of its own.
        // Nothing normally listens on port 1 of the local machine, and the connection is refused
        // at once.
        ApiClient closed(session.get(), QStringLiteral("manager"), QStringLiteral("http://127.0.0.1:1/api/v1"),
                         network.get());
        QVERIFY(failure(closed.get(QStringLiteral("/x"))).isNetwork());
    }

    void insecureBaseAddressIsRefused() {
        ApiClient remote(session.get(), QStringLiteral("manager"), QStringLiteral("http://example.com/api/v1"),
                         network.get());
        QVERIFY(!remote.secureBase());
        QCOMPARE(failure(remote.get(QStringLiteral("/x"))).code(), QStringLiteral("insecure_address"));
        QVERIFY(ApiClient(session.get(), "manager", "https://example.com/api/v1", network.get()).secureBase());
        QVERIFY(ApiClient(session.get(), "manager", "http://[::1]:9/api/v1", network.get()).secureBase());
        QVERIFY(ApiClient(session.get(), "manager", "http://localhost:9/api/v1", network.get()).secureBase());
    }

    void expiredAccessTokenRefreshesOnceForSeveralCalls() {
        signInLocally(QStringLiteral("old"), 10);  // 10 s lifetime: already past its renewal point
        QVERIFY(!session->accessValid());
        server->setHandler([](const ScriptedServer::Request& r) {
            if (r.path.endsWith("/auth/refresh"))
                return ScriptedServer::json(200, "{\"accessToken\":\"new\",\"refreshToken\":\"ref-2\",\"expiresIn\":900}");
            return ScriptedServer::json(200, "{}");
        });
        // A QCoro task starts running when it is created, so all three calls are under way before
        // the first run. Each finds the expired token, and they have to share one refresh instead
        // of sending ref-1 three times.
        auto a = api->get(QStringLiteral("/a"));
        auto b = api->get(QStringLiteral("/b"));
        auto c = api->post(QStringLiteral("/c"));
        run(std::move(a));
        run(std::move(b));
        run(std::move(c));
        QCOMPARE(countPath(server->requests, "/api/v1/auth/refresh"), 1);
        for (const auto& r : server->requests)
            if (!r.path.endsWith("/auth/refresh"))
                QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer new"));
        QCOMPARE(session->refreshToken().value_or(QString()), QStringLiteral("ref-2"));
        // The refresh must be the very first request: no call may go out with the old token while
        // the new one is awaited. It carries ref-1, and the session holds ref-2 only after the
        // answer.
        QCOMPARE(bodyOf(server->requests[0]).value("refreshToken").toString(), QStringLiteral("ref-1"));
    }

    void refusedRefreshSignsOut() {
        signInLocally(QStringLiteral("old"), 10);
        int expired = 0;
        // Counts the notices to the app. Two calls fail below, but the session ends once, so the
        // count has to stay at 1.
        api->onSessionExpired = [&] { ++expired; };
        server->setHandler([](const ScriptedServer::Request& r) {
            if (r.path.endsWith("/auth/refresh"))
                return ScriptedServer::json(401, json("{'error':{'code':'unauthorized','message':'Your session has ended. Sign in again.'}}"));
            return ScriptedServer::json(200, "{}");
        });
        auto a = api->get(QStringLiteral("/a"));
        auto b = api->get(QStringLiteral("/b"));
        // Tasks can be moved but not copied, so the loop goes over pointers and moves each task
        // out. Both calls must fail with the status and message of the refused refresh.
        for (auto* task : {&a, &b}) {
            const ApiException e = failure(std::move(*task));
            QCOMPARE(e.statusCode(), 401);
            QCOMPARE(e.message(), QStringLiteral("Your session has ended. Sign in again."));
        }
        QCOMPARE(expired, 1);
        QCOMPARE(countPath(server->requests, "/api/v1/auth/refresh"), 1);
        QVERIFY(!session->refreshToken());
        QVERIFY(!session->accessToken());
        // The stored copy has to go along with the tokens in memory, or the next start would bring
        // back a session that the service has ended.
        QVERIFY(plugins.storage.values.isEmpty());
    }

    void refreshWithoutAnswerKeepsTheSession() {
        signInLocally(QStringLiteral("old"), 10);
        api->setAnswerTimeout(300);
        server->setHandler([](const ScriptedServer::Request& r) {
            ScriptedServer::Response response = ScriptedServer::json(200, "{}");
            response.neverAnswer = r.path.endsWith("/auth/refresh");
            return response;
        });
        // A missing answer does not tell whether the refresh token is still good, so this is no
        // reason to sign the user out. The call fails as "network", and ref-1 stays both in memory
        // and in storage for a later try.
        QVERIFY(failure(api->get(QStringLiteral("/a"))).isNetwork());
        QCOMPARE(session->refreshToken().value_or(QString()), QStringLiteral("ref-1"));
        QVERIFY(plugins.storage.values.contains(session->storageKey()));
    }

    // The session changes while a refresh is on its way: its answer, good or refused, leaves the new state
    // alone (no signed-out user signed back in, no new sign-in cleared).
    void sessionChangedDuringRefresh_data() {
        QTest::addColumn<bool>("otherSignIn");
        QTest::addColumn<int>("refreshStatus");
        QTest::newRow("signed out, refresh granted") << false << 200;
        QTest::newRow("signed out, refresh refused") << false << 401;
        QTest::newRow("another sign-in, refresh granted") << true << 200;
        QTest::newRow("another sign-in, refresh refused") << true << 401;
    }
    void sessionChangedDuringRefresh() {
        QFETCH(bool, otherSignIn);
        QFETCH(int, refreshStatus);
        signInLocally(QStringLiteral("old"), 10);
        int expired = 0;
        api->onSessionExpired = [&] { ++expired; };
        server->setHandler([&](const ScriptedServer::Request& r) {
            if (r.path.endsWith("/auth/refresh")) {
                ScriptedServer::Response response =
                    refreshStatus == 200
                        ? ScriptedServer::json(200, json("{'accessToken':'new','refreshToken':'ref-2','expiresIn':900}"))
                        : ScriptedServer::json(401, json("{'error':{'code':'unauthorized','message':'Ended.'}}"));
                // Keeps the refresh open for 400 ms, long enough for the sign-in or sign-out below
                // to complete before its answer arrives.
                response.bodyDelayMs = 400;
                return response;
            }
            if (r.path.endsWith("/auth/login"))
                return ScriptedServer::json(200, json("{'accessToken':'acc-B','refreshToken':'ref-B','expiresIn':900}"));
            if (r.path.endsWith("/auth/logout"))
                return ScriptedServer::json(200, "{}");
            return r.headers.contains("authorization") ? ScriptedServer::json(200, "{}")
                                                        : ScriptedServer::json(401, "{}");
        });
        auto call = api->get(QStringLiteral("/a"));  // waits for the refresh
        if (otherSignIn)
            run(api->signIn(QStringLiteral("/auth/login"), QJsonObject{{"login", "b"}}));
        else
            run(api->signOut());
        // The waiting call may succeed or fail, as the test is about the session's state
        // afterwards. An exception of another type is not caught and still fails the test.
        try {
            run(std::move(call));
        } catch (const ApiException&) {
        }
        // Even a refused refresh must not report an expired session here, because the refusal
        // concerns tokens that are no longer in use.
        QCOMPARE(expired, 0);
        if (otherSignIn) {
            QCOMPARE(session->refreshToken().value_or(QString()), QStringLiteral("ref-B"));
            QCOMPARE(session->accessToken().value_or(QString()), QStringLiteral("acc-B"));
            // The stored copy is checked too: a late write of ref-2 would leave memory right and
            // still bring back the wrong user at the next start.
            QVERIFY(plugins.storage.values.value(session->storageKey()).contains(QStringLiteral("ref-B")));
        } else {
            QVERIFY(!session->refreshToken());
            QVERIFY(!session->accessToken());
            QVERIFY(plugins.storage.values.isEmpty());
        }
    }

    void unauthorizedCallIsRepeatedOnceAfterRefresh_data() {
        QTest::addColumn<bool>("secondAlso401");
        QTest::newRow("repeat succeeds") << false;
        QTest::newRow("repeat refused too") << true;
    }
    void unauthorizedCallIsRepeatedOnceAfterRefresh() {
        QFETCH(bool, secondAlso401);
        signInLocally();
        int calls = 0;
        server->setHandler([&](const ScriptedServer::Request& r) {
            if (r.path.endsWith("/auth/refresh"))
                return ScriptedServer::json(200, "{\"accessToken\":\"new\"}");
            // Counts only the call itself, since the refresh has returned above. The server thus
            // sees the post, one refresh and the repeated post, in that order.
            ++calls;
            if (calls == 1 || secondAlso401)
                return ScriptedServer::json(401, json("{'error':{'code':'unauthorized','message':'No.'}}"));
            return ScriptedServer::json(200, "{\"ok\":1}");
        });
        auto task = api->post(QStringLiteral("/walk-ins"), QJsonObject{{"n", 1}}, QStringLiteral("key-1"));
        if (secondAlso401) {
            QCOMPARE(failure(std::move(task)).statusCode(), 401);
        } else {
            QCOMPARE(run(std::move(task)).value("ok").toInt(), 1);
        }
        // Two in both rows: a second 401 goes to the caller and starts neither another refresh nor
        // a third try, which could otherwise go on without end.
        QCOMPARE(calls, 2);
        QCOMPARE(countPath(server->requests, "/api/v1/auth/refresh"), 1);
        const auto& repeat = server->requests.last();
        // The repeat has to carry the same key and body as the first try, so that the service can
        // recognise it as the same request. Only the token differs.
        QCOMPARE(repeat.headers.value("idempotency-key"), QByteArray("key-1"));
        QCOMPARE(repeat.headers.value("authorization"), QByteArray("Bearer new"));
        QCOMPARE(repeat.body, server->requests.first().body);
    }

    void unauthorizedWithoutRefreshFailsAtOnce_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("auth");
        // The two rows each lack one condition for a refresh: here the call is signed but there is
        // no refresh token, and in the next row a refresh token is held but the call is unsigned.
        QTest::newRow("no refresh token held") << false << true;
        QTest::newRow("unsigned call") << true << false;
    }
    void unauthorizedWithoutRefreshFailsAtOnce() {
        QFETCH(bool, signedIn);
        QFETCH(bool, auth);
        if (signedIn)
            signInLocally();
        server->setHandler([](const auto&) { return ScriptedServer::json(401, "{}"); });
        QCOMPARE(failure(api->post(QStringLiteral("/auth/login"), QJsonObject{}, {}, auth)).statusCode(), 401);
        QCOMPARE(server->requests.size(), 1);
    }

    void signInAddsAppAndDeviceAndStoresTheSession() {
        server->setHandler([](const auto&) {
            return ScriptedServer::json(200, json("{'accessToken':'a','refreshToken':'r','expiresIn':900,'user':{'id':3,'name':'Ravi'}}"));
        });
        // The caller's own "app" and "device" are there to be overwritten by the client's values,
        // while the blanks around the password have to arrive untouched.
        run(api->signIn(QStringLiteral("/auth/login"),
                        QJsonObject{{"login", "ravi"}, {"password", " p "}, {"app", "x"}, {"device", "y"}}));
        const QJsonObject sent = bodyOf(server->requests[0]);
        QCOMPARE(sent.value("app").toString(), QStringLiteral("manager"));
        QCOMPARE(sent.value("device").toString(), QStringLiteral("Tavimo manager"));
        QCOMPARE(sent.value("password").toString(), QStringLiteral(" p "));
        QVERIFY(!server->requests[0].headers.contains("authorization"));
        QCOMPARE(session->displayName(), QStringLiteral("Ravi"));
        QVERIFY(session->accessValid());
    }

    void signOut_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("requests");
        QTest::newRow("signed in: clears, then tells the service") << true << 1;
        QTest::newRow("nobody signed in: sends nothing") << false << 0;
    }
    void signOut() {
        QFETCH(bool, signedIn);
        if (signedIn)
            signInLocally();
        // The user is signed out on this device whatever the service says, so a 500 must not make
        // signOut throw.
        server->setHandler([](const auto&) { return ScriptedServer::json(500, "{}"); });  // ignored
        run(api->signOut());
        QTEST(int(server->requests.size()), "requests");
        if (signedIn) {
            QCOMPARE(server->requests[0].path, QByteArray("/api/v1/auth/logout"));
            // The refresh token travels in the body of an unsigned call. It has to be taken from
            // the session before the session is cleared, or there would be nothing left to send.
            QCOMPARE(bodyOf(server->requests[0]).value("refreshToken").toString(), QStringLiteral("ref-1"));
            QVERIFY(!server->requests[0].headers.contains("authorization"));
        }
        QVERIFY(!session->refreshToken());
        QVERIFY(plugins.storage.values.isEmpty());
    }

    // A keychain that cannot delete the stored copy must not keep the service from hearing of the sign-out:
    // the copy then holds a refresh token that no longer works.
    void signOutTellsTheServiceWhenTheKeychainFails() {
        signInLocally();
        plugins.storage.failRemoves = true;
        // The spy has to be in place before the sign-out, because the signal is sent while that
        // runs.
        QSignalSpy notRemoved(session.get(), &Session::storedCopyNotRemoved);
        run(api->signOut());
        QCOMPARE(countPath(server->requests, "/api/v1/auth/logout"), 1);
        // The tokens in memory are gone even though the stored copy is not. The signal and
        // storedCopyLeft are how the app learns of the copy that remains.
        QVERIFY(!session->refreshToken());
        QCOMPARE(notRemoved.count(), 1);
        QVERIFY(session->storedCopyLeft());
        plugins.storage.failRemoves = false;
    }

    // A keychain failure while keeping new tokens is reported as the client's one error type, to the call
    // and to everyone waiting for the same refresh.
    void keychainFailureIsAnApiException_data() {
        QTest::addColumn<bool>("viaRefresh");
        QTest::newRow("refresh with two waiting calls") << true;
        QTest::newRow("sign-in") << false;
    }
    void keychainFailureIsAnApiException() {
        QFETCH(bool, viaRefresh);
        if (viaRefresh)
            signInLocally(QStringLiteral("old"), 10);
        server->setHandler([](const auto&) {
            return ScriptedServer::json(200, json("{'accessToken':'new','refreshToken':'ref-2','expiresIn':900}"));
        });
        // Set only after signInLocally, which also writes to the storage and would otherwise fail
        // before the test begins.
        plugins.storage.failWrites = true;
        std::vector<QCoro::Task<QJsonObject>> calls;
        if (viaRefresh) {
            calls.push_back(api->get(QStringLiteral("/a")));
            calls.push_back(api->get(QStringLiteral("/b")));
        } else {
            calls.push_back(api->signIn(QStringLiteral("/auth/login"), QJsonObject{{"login", "x"}}));
        }
        // Every waiting call is checked on its own. The flag stays false if a call succeeds or
        // throws another type, so both cases fail the row.
        for (auto& call : calls) {
            bool apiError = false;
            try {
                run(std::move(call));
            } catch (const ApiException& e) {
                apiError = e.code() == QLatin1String("secure_storage") && !e.message().isEmpty();
            } catch (...) {
            }
            QVERIFY(apiError);
        }
        plugins.storage.failWrites = false;
    }

    void downloadGivesRawBytesAndFailsOnErrors() {
        signInLocally();
        server->setHandler([](const ScriptedServer::Request& r) {
            if (r.path.endsWith("/bad"))
                return ScriptedServer::json(403, json("{'error':{'code':'forbidden','message':'Not yours.'}}"));
            ScriptedServer::Response response = ScriptedServer::json(200, "a,b\n1,2\n");
            response.contentType = "text/csv; charset=utf-8";
            return response;
        });
        // The text is not JSON and has to come back byte for byte, line ends included. The query
        // is encoded as for get.
        QCOMPARE(run(api->download(QStringLiteral("/reports/sales"), {{"format", "csv"}})), QByteArray("a,b\n1,2\n"));
        QCOMPARE(server->requests[0].target, QByteArray("/api/v1/reports/sales?format=csv"));
        QCOMPARE(server->requests[0].headers.value("authorization"), QByteArray("Bearer acc-1"));
        // Either form will do: no Accept header at all, or one that does not ask for JSON, since a
        // download may be of another type.
        QVERIFY(!server->requests[0].headers.contains("accept") ||
                server->requests[0].headers.value("accept") != "application/json");
        // A failed download is still read as an error envelope, so the caller gets the service's
        // code and never the error body as if it were the file.
        const ApiException e = failure(api->download(QStringLiteral("/bad")));
        QCOMPARE(e.code(), QStringLiteral("forbidden"));
        QCOMPARE(e.statusCode(), 403);
    }

    void idempotencyKeysAreFreshAndWellFormed() {
        const QRegularExpression form(QStringLiteral("^[a-z0-9]{24}$"));
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString key = ApiClient::newIdempotencyKey();
            QVERIFY2(form.match(key).hasMatch(), qPrintable(key));
            seen.insert(key);
        }
        // With 24 characters of 36 kinds, a repeat among 200 keys would mean that the generator is
        // not random enough, and two different requests could then be taken for one.
        QCOMPARE(seen.size(), 200);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestApiClient)
#include "test_api_client.moc"
