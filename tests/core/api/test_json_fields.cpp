// The one reader of record fields: ids, whole numbers and texts that the service may send as numbers or
// as texts, and what each gives for values that are neither.

#include "api/json_fields.h"

#include <QJsonArray>
#include <QTest>

using namespace tavimo;

using OptionalId = std::optional<qint64>;
using OptionalInt = std::optional<int>;
Q_DECLARE_METATYPE(OptionalId)
Q_DECLARE_METATYPE(OptionalInt)

class TestJsonFields : public QObject {
    Q_OBJECT

private slots:
    void scalars_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<OptionalId>("id");
        QTest::addColumn<OptionalInt>("integer");
        QTest::addColumn<QString>("text");
        const OptionalId noId;
        const OptionalInt noInt;
        QTest::newRow("number") << QJsonValue(42) << OptionalId(42) << OptionalInt(42) << "42";
        QTest::newRow("negative number") << QJsonValue(-7) << OptionalId(-7) << OptionalInt(-7) << "-7";
        QTest::newRow("digit text, blanks") << QJsonValue(" 15 ") << OptionalId(15) << OptionalInt(15) << " 15 ";
        QTest::newRow("signed text") << QJsonValue("-3") << OptionalId(-3) << OptionalInt(-3) << "-3";
        // A fraction is no id or count, but its text keeps every digit (an amount must not read as 2).
        QTest::newRow("fraction") << QJsonValue(2.5) << noId << noInt << "2.5";
        QTest::newRow("fraction text") << QJsonValue("2.5") << noId << noInt << "2.5";
        // An id past an int's range is still an id, never a count that wrapped round.
        QTest::newRow("past int") << QJsonValue(qint64(3'000'000'000)) << OptionalId(3'000'000'000) << noInt
                                  << "3000000000";
        QTest::newRow("past exact doubles") << QJsonValue(1e20) << noId << noInt << "1e+20";
        QTest::newRow("words") << QJsonValue("seven") << noId << noInt << "seven";
        QTest::newRow("empty text") << QJsonValue("") << noId << noInt << "";
        QTest::newRow("true") << QJsonValue(true) << noId << noInt << "true";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << noId << noInt << "";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << noId << noInt << "";
        QTest::newRow("object") << QJsonValue(QJsonObject{{"id", 1}}) << noId << noInt << "";
        QTest::newRow("list") << QJsonValue(QJsonArray{1}) << noId << noInt << "";
    }
    void scalars() {
        QFETCH(QJsonValue, value);
        QFETCH(OptionalId, id);
        QFETCH(OptionalInt, integer);
        QFETCH(QString, text);
        QCOMPARE(json::id(value), id);
        QCOMPARE(json::integer(value), integer);
        QCOMPARE(json::text(value), text);
    }
};

QTEST_GUILESS_MAIN(TestJsonFields)
#include "test_json_fields.moc"
