// Ordered request bodies: the order members were put in is the order sent, read back and stored; a body
// read from text keeps that text's order, and one made from a QJsonObject is what QJsonObject always sent.

#include "api/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tavimo;

class TestJsonBody : public QObject {
    Q_OBJECT

private slots:
    // Members go out in the order they were put in, nested bodies and lists of them too; a key put in again
    // keeps its place with the new value; texts are escaped as JSON.
    void keepsTheOrderItWasGiven() {
        JsonBody line;
        line.insert("type", "product");
        line.insert("productId", 31);
        line.insert("quantity", "2");
        JsonBody body;
        body.insert("name", "Asha \"A\" \u20b9");
        body.insert("items", QList<JsonBody>{line, line});
        body.insert("discount", QJsonValue(QJsonValue::Null));
        body.insert("amount", 1.5);
        body.insert("name", "Asha");
        QCOMPARE(body.keys(), (QStringList{"name", "items", "discount", "amount"}));
        QCOMPARE(body.toJson(), QByteArray(R"({"name":"Asha","items":[{"type":"product","productId":31,"quantity":"2"},)"
                                           R"({"type":"product","productId":31,"quantity":"2"}],"discount":null,"amount":1.5})"));
        body.insert("name", "\"\\\n");
        QCOMPARE(body.value("name").toString(), QStringLiteral("\"\\\n"));
        QCOMPARE(body.value("items").toArray().at(0).toObject().value("productId").toInt(), 31);
        QVERIFY(body.value("missing").isUndefined());
        QVERIFY(!body.object("amount"));
        body.remove("items");
        QCOMPARE(body.keys(), (QStringList{"name", "discount", "amount"}));
        QCOMPARE(body.toObject(), (QJsonObject{{"name", "\"\\\n"}, {"discount", QJsonValue()}, {"amount", 1.5}}));
        QCOMPARE(JsonBody().toJson(), QByteArray("{}"));
        QCOMPARE(JsonBody::fromObject(QJsonObject{{"b", 1}, {"a", 2}}).toJson(), QByteArray(R"({"a":2,"b":1})"));
    }

    // Text read back keeps its order at every depth, without the blanks between tokens; what is not one JSON
    // object is no body.
    void readsTextInItsOrder_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("body");  // empty: not a body
        QTest::newRow("compact") << QByteArray(R"({"z":1,"a":{"y":[{"q":1,"b":2}],"c":"x"}})")
                                 << QByteArray(R"({"z":1,"a":{"y":[{"q":1,"b":2}],"c":"x"}})");
        QTest::newRow("blanks between tokens, none in strings")
            << QByteArray(" {\n \"z\" : 1 ,\t\"a\" : [ 1 , \"a b , } \\\" ]\" ] }\n")
            << QByteArray("{\"z\":1,\"a\":[1,\"a b , } \\\" ]\"]}");
        QTest::newRow("empty") << QByteArray("{ }") << QByteArray("{}");
        QTest::newRow("a key twice: the last value, in the first place")
            << QByteArray(R"({"a":1,"b":2,"a":3})") << QByteArray(R"({"a":3,"b":2})");
        QTest::newRow("a list") << QByteArray("[1]") << QByteArray();
        QTest::newRow("cut short") << QByteArray(R"({"a":)") << QByteArray();
        QTest::newRow("two objects") << QByteArray("{}{}") << QByteArray();
        QTest::newRow("nothing") << QByteArray() << QByteArray();
    }
    void readsTextInItsOrder() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, body);
        const std::optional<JsonBody> read = JsonBody::fromJson(text);
        QCOMPARE(read.has_value(), !body.isEmpty());
        if (read) {
            QCOMPARE(read->toJson(), body);
            QCOMPARE(read->toObject(), QJsonDocument::fromJson(text).object());
        }
    }

    void arrayElements() {
        const std::optional<QList<QByteArray>> elements =
            JsonBody::arrayElements(R"([ {"b":1, "a":[2]}, "x", 3 , null ])");
        QVERIFY(elements);
        QCOMPARE(*elements, (QList<QByteArray>{R"({"b":1,"a":[2]})", R"("x")", "3", "null"}));
        QCOMPARE(JsonBody::arrayElements("[]"), std::optional<QList<QByteArray>>(QList<QByteArray>{}));
        QVERIFY(!JsonBody::arrayElements("{}"));
        QVERIFY(!JsonBody::arrayElements("[1,"));
    }
};

QTEST_GUILESS_MAIN(TestJsonBody)
#include "test_json_body.moc"
