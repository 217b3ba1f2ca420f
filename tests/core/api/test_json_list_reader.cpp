// Reading a list reply without one JSON tree: the other members whatever their order, the list's elements
// as their own bytes, and replies that are cut short or are no object said, not half-read.

#include "api/json_list_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tavimo;

namespace {

// JSON written with single quotes, so the cases read easily.
QByteArray q(const char* text) {
    // Every single quote is replaced, so a case cannot contain an apostrophe; cases that need
    // finer control over blanks are written as plain byte arrays.
    return QByteArray(text).replace('\'', '"');
}

}  // namespace

// Reading goes in two steps: scanListReply checks the reply and collects the other members, then
// forEachElement walks the list in the same reply bytes. The second step is tried only after the
// first succeeded.
class TestJsonListReader : public QObject {
    Q_OBJECT

private slots:
    void replies_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("elements");  // compact JSON of each element
        QTest::addColumn<QString>("rest");          // compact JSON of the other members
        QTest::addColumn<QString>("error");
        // The two messages part the failures: "cut short" is for a reply that ends too early,
        // "could not be read" for one whose text is wrong where it stands.
        const QString unreadable = "The service's answer could not be read.";
        const QString cut = "The service's answer was cut short.";
        // The second element holds the text ]}, which must not be taken for the end of the list or
        // the object.
        QTest::newRow("list first") << q("{'items':[{'a':1},{'b':']}'}],'summary':{'n':2}}") << true
                                    << QStringList{QString(q("{'a':1}")), QString(q("{'b':']}'}"))}
                                    << QString(q("{'summary':{'n':2}}")) << "";
        // The expected rest has count before note because it is written from a QJsonObject, which
        // sorts its keys.
        QTest::newRow("list last, blanks")
            << QByteArray(" {\n \"count\" : 3 , \"note\":\"x\\\"y\", \"items\" : [ {\"a\" : [1, 2]} ] }\n")
            << true << QStringList{QString(q("{'a':[1,2]}"))} << QString(q("{'count':3,'note':'x\\'y'}"))
            << "";
        QTest::newRow("empty list") << q("{'items':[],'ok':true}") << true << QStringList{}
                                    << QString(q("{'ok':true}")) << "";
        // A missing list is no failure here: the scan succeeds and there are no elements to walk.
        QTest::newRow("no list") << q("{'ok':null}") << true << QStringList{} << QString(q("{'ok':null}"))
                                 << "";
        QTest::newRow("empty object") << QByteArray("{}") << true << QStringList{} << "{}"
                                      << "";
        QTest::newRow("escaped key") << q("{'n\\u0061me':1,'items':[2]}") << true << QStringList{"2"}
                                     << QString(q("{'name':1}")) << "";
        QTest::newRow("not an object") << q("[{'a':1}]") << false << QStringList{} << "{}" << unreadable;
        QTest::newRow("nothing") << QByteArray("") << false << QStringList{} << "{}" << unreadable;
        QTest::newRow("list is no list")
            << q("{'items':{'a':1}}") << false << QStringList{} << "{}" << unreadable;
        QTest::newRow("cut in the list")
            << q("{'items':[{'a':1},{'b':") << false << QStringList{} << "{}" << cut;
        QTest::newRow("cut in a string")
            << q("{'items':[],'n':'abc") << false << QStringList{} << "{}" << cut;
        // The list is complete but the closing brace is missing, so the reply still counts as cut
        // short, not as a list of one.
        QTest::newRow("cut after a member") << q("{'items':[1]") << false << QStringList{} << "{}" << cut;
        QTest::newRow("bad member") << q("{'items':[],'n':nope}") << false << QStringList{} << "{}"
                                    << unreadable;
        QTest::newRow("no colon") << q("{'items' [1]}") << false << QStringList{} << "{}" << unreadable;
    }
    void replies() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(QStringList, elements);
        QFETCH(QString, rest);
        QFETCH(QString, error);
        json::ListReply list;
        QString why;
        QCOMPARE(json::scanListReply(reply, QLatin1String("items"), list, &why), ok);
        QCOMPARE(why, error);
        // After a failure only the result and the message are compared; the rest and the elements
        // of such rows are not looked at.
        if (!ok)
            return;
        QCOMPARE(QString::fromUtf8(QJsonDocument(list.rest).toJson(QJsonDocument::Compact)), rest);
        QStringList seen;
        QVERIFY(json::forEachElement(reply, list, [&](QByteArrayView element) {
            // Wrapped in a list of one, so that a bare value such as 2 can be parsed like an
            // object or a list.
            const QJsonDocument one = QJsonDocument::fromJson("[" + element.toByteArray() + "]");
            seen << QString::fromUtf8(QJsonDocument(one.array().at(0).isObject()
                                                        ? QJsonDocument(one.array().at(0).toObject())
                                                        : QJsonDocument(one.array().at(0).toArray()))
                                          .toJson(QJsonDocument::Compact));
            // A bare value is neither object nor list, so the line above wrote [] for it; its own
            // bytes take that place, giving "2" for the element 2.
            if (!one.array().at(0).isObject() && !one.array().at(0).isArray())
                seen.last() = QString::fromUtf8(element.toByteArray());
            return true;
        }));
        QCOMPARE(seen, elements);
    }

    // The reader stops when asked to.
    void stopsEarly() {
        const QByteArray reply = q("{'items':[1,2,3]}");
        json::ListReply list;
        QVERIFY(json::scanListReply(reply, QLatin1String("items"), list));
        int seen = 0;
        // The callback's answer decides whether to go on: 1 < 2 continues, 2 < 2 stops. The walk
        // then returns false and the third element is not visited.
        QVERIFY(!json::forEachElement(reply, list, [&](QByteArrayView) { return ++seen < 2; }));
        QCOMPARE(seen, 2);
    }
};

QTEST_GUILESS_MAIN(TestJsonListReader)
#include "test_json_list_reader.moc"
