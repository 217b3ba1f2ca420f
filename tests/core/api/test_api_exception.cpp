/*
 * Checks how an ApiException is built from an HTTP reply and from a call that never got one. The
 * rows of fromBody_data feed fromBody, which parses the body itself and hands over both the parsed
 * object and the raw bytes. Both are needed: a QJsonObject sorts its keys, so only the raw bytes
 * still tell in which order the service listed its fields.
 */
#include "api/api_exception.h"

#include <QJsonDocument>
#include <QTest>

using namespace tavimo;

namespace {
// JSON written with single quotes, so the cases stay readable inside C++ strings.
QByteArray json(const char* text) { return QByteArray(text).replace('\'', '"'); }
}  // namespace

class TestApiException : public QObject {
    Q_OBJECT
private slots:
    void fromBody_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("fieldKeys");
        QTest::addColumn<QStringList>("fieldTexts");
        QTest::addColumn<QStringList>("detailKeys");

        // The keys are deliberately not in alphabetical order: sorted they would read alpha,
        // branch.city, zeta. A key with a dot stays one key and is not split into a path.
        QTest::newRow("service order of fields kept")
            << 422
            << json("{'error':{'code':'validation_failed','message':'Check.','fields':{'zeta':'Z','alpha':'A','branch.city':'C'}}}")
            << "validation_failed" << "Check." << QStringList{"zeta", "alpha", "branch.city"}
            << QStringList{"Z", "A", "C"} << QStringList{};
        // With no code and no message in the error, both are made from the status: 422 gives
        // http_422 and the general sentence.
        QTest::newRow("numbers and booleans become text")
            << 422 << json("{'error':{'fields':{'qty':3,'ok':true,'rate':2.5}}}") << "http_422"
            << "Something went wrong (HTTP 422)." << QStringList{"qty", "ok", "rate"}
            << QStringList{"3", "true", "2.5"} << QStringList{};
        QTest::newRow("a list of messages keeps its text")
            << 422 << json("{'error':{'fields':{'email':['Taken.','Too long.'],'opts':{'a':1}}}}") << "http_422"
            << "Something went wrong (HTTP 422)." << QStringList{"email", "opts"}
            << QStringList{"[\"Taken.\",\"Too long.\"]", "{\"a\":1}"} << QStringList{};
        // A member other than code, message and fields, here chargeId, must turn up in the
        // details.
        QTest::newRow("extra members are details")
            << 409 << json("{'error':{'code':'terminal_busy','message':'Busy.','chargeId':42}}")
            << "terminal_busy" << "Busy." << QStringList{} << QStringList{} << QStringList{"chargeId"};
        // An empty body parses to no object, so fromBody passes nullopt as the data.
        QTest::newRow("no body") << 500 << QByteArray() << "http_500" << "Something went wrong (HTTP 500)."
                                 << QStringList{} << QStringList{} << QStringList{};
        // The body is an object here, so data is set, but its error is a text; the result falls
        // back on the status just as with no body.
        QTest::newRow("error not an object") << 400 << json("{'error':'nope'}") << "http_400"
                                             << "Something went wrong (HTTP 400)." << QStringList{}
                                             << QStringList{} << QStringList{};
        // Two decoys called fields, one under other and one under error.d, must not be taken for
        // the real one. The key reaches the parser as b\"q and must come out as b"q, ahead of a.
        QTest::newRow("nested objects and escaped keys do not confuse the order")
            << 422
            << json("{'other':{'fields':{'x':'1'}},'error':{'d':{'fields':{'q':'w'}},'fields':{'b\\'q':'1','a':'2'}}}")
            << "http_422" << "Something went wrong (HTTP 422)." << QStringList{"b\"q", "a"}
            << QStringList{"1", "2"} << QStringList{"d"};
    }

    void fromBody() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        const std::optional<QJsonObject> data = doc.isObject() ? std::optional<QJsonObject>(doc.object()) : std::nullopt;
        const ApiException e = ApiException::fromBody(status, data, body);
        QCOMPARE(e.statusCode(), status);
        QTEST(e.code(), "code");
        QTEST(e.message(), "message");
        QTEST(e.fields().keys(), "fieldKeys");
        QTEST(e.fields().texts(), "fieldTexts");
        QTEST(e.details().keys(), "detailKeys");
        QVERIFY(!e.isNetwork());
    }

    void network() {
        const ApiException e = ApiException::network();
        // No HTTP reply carries status 0, so it cannot be mistaken for an answer from the service.
        QCOMPARE(e.statusCode(), 0);
        QCOMPARE(e.code(), QStringLiteral("network"));
        QCOMPARE(e.message(), QStringLiteral("Could not reach Tavimo. Check your internet connection."));
        QVERIFY(e.isNetwork());
    }
};

QTEST_GUILESS_MAIN(TestApiException)
#include "test_api_exception.moc"
