// Seeded mutation fuzzing of the REST client's reply handling: the real service's own replies, mutated in
// status, headers and body (not JSON, cut short, huge, deeply nested, wrong types in every field), answered
// by a scripted server. Each call either gives a JSON object or fails with an ApiException that has words for
// the user; a success never comes from a failure status, and nothing crashes.
//
// More inputs: TAVIMO_FUZZ_RUNS=20000 TAVIMO_FUZZ_SECONDS=120 ./test_fuzz_replies

#include "api/api_client.h"
#include "api/json_fields.h"
#include "api/session.h"
#include "manager/app_state.h"
#include "support/fake_plugins.h"
#include "support/mutator.h"
#include "support/scripted_server.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

using namespace tavimo;
using tavimo::test::FuzzBounds;
using tavimo::test::FuzzRun;
using tavimo::test::Mutator;
using tavimo::test::printable;
using tavimo::test::run;

namespace {

// Every value in the reply read the way pages read fields: ids, texts, numbers, nested records.
void readEverything(const QJsonValue& value, int depth = 0) {
    if (depth > 64)
        return;
    (void)json::id(value);
    (void)json::text(value);
    (void)jsonText(value);
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            readEverything(it.value(), depth + 1);
    } else if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            readEverything(item, depth + 1);
    }
}

} // namespace

class TestFuzzReplies : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    FuzzBounds bounds = FuzzBounds::fromEnvironment(300);
    std::vector<std::string> m_corpus; // real replies of the service

  private slots:
    void initTestCase() {
        test::prepareEnvironment();
        // The corpus: what the service really answers on the calls the front desk makes most.
        test::SignedIn app;
        const QString b = app.state().b(), br = app.state().br();
        const QString paths[] = {b, b + "/customers", b + "/services", br + "/queue", br + "/bookings",
                                 br + "/invoices", b + "/products", b + "/employees", "/me"};
        for (const QString& path : paths) {
            try {
                const QJsonObject reply = run(app.api().get(path));
                m_corpus.push_back(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
            } catch (const ApiException&) {
            }
        }
        m_corpus.push_back(R"({"error":{"code":"validation_failed","message":"Check the fields.",)"
                           R"("fields":{"customer.phone":"Enter a phone.","serviceIds":"Choose a service."}}})");
        m_corpus.push_back(R"({"error":{"code":"in_progress","message":"Still working."}})");
        QVERIFY(m_corpus.size() >= 6);
    }

    void replies() {
        test::ScriptedServer server;
        Session session(QStringLiteral("manager"));
        run(session.apply(QJsonObject{{"accessToken", "a-token"},
                                      {"refreshToken", "r-token"},
                                      {"expiresIn", 900},
                                      {"user", QJsonObject{{"id", 7}, {"name", "Priya"}}}}));
        QNetworkAccessManager network;
        ApiClient api(&session, QStringLiteral("manager"), server.baseUrl(), &network);
        api.setAnswerTimeout(2000);

        Mutator mutator(bounds.seed);
        const std::vector<int> statuses = {200, 200, 200, 201, 204, 202, 299, 301, 304, 400, 401, 403, 404, 409,
                                           415, 422, 429, 499, 500, 502, 503, 599, 600, 999, 100, 0};
        const std::vector<QByteArray> types = {"application/json", "application/json", "application/json; charset=utf-8",
                                               "text/html", "", "application/problem+json", "application/json; charset=latin1"};
        test::ScriptedServer::Response answer;
        server.setHandler([&](const test::ScriptedServer::Request& request) {
            // A refresh after a 401 is answered the same way, so a refused refresh is covered too.
            (void)request;
            return answer;
        });

        FuzzRun fuzz(bounds);
        int successes = 0, failures = 0;
        while (fuzz.next()) {
            std::string body = mutator.pick(m_corpus);
            switch (mutator.below(4)) {
            case 0:
                body = mutator.bytes(body, m_corpus);
                break;
            case 1: {
                auto tree = nlohmann::json::parse(body, nullptr, false);
                body = mutator.tree(tree).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                break;
            }
            case 2:
                break; // as the service sent it, under another status or type
            default:
                body = mutator.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                break;
            }
            answer = test::ScriptedServer::Response();
            answer.status = mutator.pick(statuses);
            if (answer.status == 0)
                answer.status = 100 + mutator.below(900);
            answer.contentType = mutator.pick(types);
            answer.body = QByteArray(body.data(), qsizetype(body.size()));
            answer.dropMidBody = mutator.chance(3);
            if (mutator.chance(5))
                answer.headers.append({"Retry-After", QByteArray::fromStdString(mutator.pick(mutator.tokens()))});

            session.forgetAccessToken();
            run(session.apply(QJsonObject{{"accessToken", "a-token"}, {"refreshToken", "r-token"}, {"expiresIn", 900}}));
            const bool post = mutator.chance(40);
            try {
                const QJsonObject reply =
                    post ? run(api.post(QStringLiteral("/businesses/1/customers"), QJsonObject{{"name", "A"}},
                                        ApiClient::newIdempotencyKey()))
                         : run(api.get(QStringLiteral("/businesses/1/customers")));
                const QString where = QStringLiteral("status %1: %2").arg(answer.status).arg(printable(body));
                QVERIFY2(answer.status >= 200 && answer.status < 300, qPrintable("a success from " + where));
                readEverything(reply);
                ++successes;
            } catch (const ApiException& error) {
                QVERIFY2(!error.displayText().isEmpty(),
                         qPrintable(QStringLiteral("no words for status %1: %2").arg(answer.status).arg(printable(body))));
                (void)error.fields().entries();
                readEverything(error.details());
                ++failures;
            }
        }
        qInfo("%d replies: %d read, %d refused", fuzz.done(), successes, failures);
    }
};

QTEST_GUILESS_MAIN(TestFuzzReplies)
#include "test_fuzz_replies.moc"
