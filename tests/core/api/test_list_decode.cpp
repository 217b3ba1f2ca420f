// The first objects of a list reply, decoded on a worker thread: only as many as asked for, in order; a
// reply without the list or with something else than objects in it fails with words for the user.

#include "api/list_decode.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QTest>
#include <stdexcept>

using namespace tavimo;

namespace {
// JSON written with single quotes, so the cases read easily.
QByteArray q(const char* text) {
    return QByteArray(text).replace('\'', '"');
}
}  // namespace

class TestListDecode : public QObject {
    Q_OBJECT

private slots:
    void firstObjects_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("names");  // the objects' "name", in order; empty with an error
        QTest::addColumn<QString>("error");
        const QByteArray three = q("{'customers':[{'name':'A'},{'name':'B'},{'name':'C'}],'total':3}");
        const QString unreadable = "The service's answer could not be read.";
        QTest::newRow("fewer than the list") << three << 2 << QStringList{"A", "B"} << "";
        QTest::newRow("more than the list") << three << 5 << QStringList{"A", "B", "C"} << "";
        QTest::newRow("empty list") << q("{'customers':[]}") << 5 << QStringList{} << "";
        QTest::newRow("an unreadable element past the limit is never read")
            << q("{'customers':[{'name':'A'},nope]}") << 1 << QStringList{"A"} << "";
        QTest::newRow("an element that is no object")
            << q("{'customers':[{'name':'A'},7]}") << 5 << QStringList{} << unreadable;
        QTest::newRow("no list") << q("{'error':{'code':'x'}}") << 5 << QStringList{} << unreadable;
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << 5 << QStringList{} << unreadable;
        QTest::newRow("cut short") << q("{'customers':[{'name':'A'},{'na") << 5 << QStringList{}
                                   << "The service's answer was cut short.";
    }
    void firstObjects() {
        QFETCH(QByteArray, reply);
        QFETCH(int, limit);
        QFETCH(QStringList, names);
        QFETCH(QString, error);
        try {
            const QList<QJsonObject> found = test::run(firstListObjects(reply, QStringLiteral("customers"), limit));
            QVERIFY2(error.isEmpty(), "no failure");
            QStringList seen;
            for (const QJsonObject& o : found)
                seen << o.value(QLatin1String("name")).toString();
            QCOMPARE(seen, names);
        } catch (const std::runtime_error& failure) {
            QCOMPARE(QString::fromStdString(failure.what()), error);
        }
    }

    // The members beside the list (the categories of a product list), its objects never parsed: an
    // unreadable product does not stop them; a reply that is no object fails.
    void restOfTheReply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("error");
        QTest::newRow("categories beside products")
            << q("{'products':[{'name':'A'},nope],'categories':[{'id':1,'name':'Hair'}],'summary':{'count':2}}")
            << QStringList{"categories", "summary"} << "";
        QTest::newRow("no list") << q("{'categories':[]}") << QStringList{"categories"} << "";
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << QStringList{}
                                  << "The service's answer could not be read.";
    }
    void restOfTheReply() {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, keys);
        QFETCH(QString, error);
        try {
            const QJsonObject rest = test::run(listReplyRest(reply, QStringLiteral("products")));
            QVERIFY2(error.isEmpty(), "no failure");
            QCOMPARE(rest.keys(), keys);
            if (rest.contains("categories") && !rest.value("categories").toArray().isEmpty())
                QCOMPARE(rest.value("categories").toArray().at(0).toObject().value("name").toString(), QStringLiteral("Hair"));
        } catch (const std::runtime_error& failure) {
            QCOMPARE(QString::fromStdString(failure.what()), error);
        }
    }
};

QTEST_GUILESS_MAIN(TestListDecode)
#include "test_list_decode.moc"
