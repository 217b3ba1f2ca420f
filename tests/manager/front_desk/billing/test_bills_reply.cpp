// The bills list's reply read into rows: a long list is read in several runs at once, and the rows and the
// outcome of a bad bill must be those of one pass over the reply, whichever run the bad bill falls in.

#include "manager/front_desk/billing/bills_reply.h"
#include "money/money.h"
#include "support/test_env.h"

#include <QTest>

using namespace tavimo;

namespace {

constexpr int kLong = 7000;  // several runs of bills

// `count` bills with ids 1 … count; the bill at `badAmount` has a total that is no amount, the one at
// `unreadable` is no JSON (-1: none).
QByteArray reply(int count, int badAmount = -1, int unreadable = -1) {
    QByteArray out = "{\"summary\":{\"count\":" + QByteArray::number(count) + "},\"invoices\":[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        if (i == unreadable) {
            out += "{\"id\": nope}";
            continue;
        }
        out += "{\"id\":" + QByteArray::number(i + 1) + ",\"number\":\"INV/B1/" + QByteArray::number(i + 1) +
               "\",\"date\":\"2026-12-01\",\"customerName\":\"Asha\",\"total\":\"" +
               (i == badAmount ? QByteArray("twelve") : QByteArray("1200.00")) +
               "\",\"balance\":\"0.00\",\"status\":\"paid\"}";
    }
    return out + "]}";
}

}  // namespace

class TestBillsReply : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test::prepareEnvironment(); }

    void outcome_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expect");  // rows, bad amount or unreadable
        QTest::newRow("a long list, in order") << reply(kLong) << "rows";
        QTest::newRow("a short list") << reply(12) << "rows";
        QTest::newRow("a bad amount in the last run") << reply(kLong, kLong - 3) << "bad amount";
        QTest::newRow("a bad amount in a short list") << reply(12, 5) << "bad amount";
        // The first problem in the reply's order decides, as in one pass.
        QTest::newRow("a bad amount, then no JSON in a later run") << reply(kLong, 40, kLong - 40) << "bad amount";
        QTest::newRow("no JSON, then a bad amount in a later run") << reply(kLong, kLong - 40, 40) << "unreadable";
    }
    void outcome() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expect);
        const BillsReply read = BillsReply::read(bytes, QStringLiteral("INR"));
        if (expect == QLatin1String("unreadable")) {
            QVERIFY(!read.reply);  // the page fails with the service's answer
            return;
        }
        QVERIFY(read.reply);
        QCOMPARE(read.reply->value(QLatin1String("summary")).toObject().value(QLatin1String("count")).toInt() > 0, true);
        QVERIFY(!read.reply->contains(QLatin1String("invoices")));
        if (expect == QLatin1String("bad amount")) {
            QVERIFY(!read.rows);
            QVERIFY(read.failure);
            QVERIFY_THROWS_EXCEPTION(MoneyFormatError, std::rethrow_exception(read.failure));
            return;
        }
        QVERIFY(!read.failure);
        QVERIFY(read.rows);
        const int count = read.reply->value(QLatin1String("summary")).toObject().value(QLatin1String("count")).toInt();
        QCOMPARE(read.rows->size(), count);
        for (int i = 0; i < count; ++i)
            if (read.rows->at(i).id != i + 1)
                QFAIL(qPrintable(QStringLiteral("row %1 holds bill %2").arg(i).arg(read.rows->at(i).id)));
        QCOMPARE(read.rows->constLast().number, QStringLiteral("INV/B1/%1").arg(count));
        QVERIFY(read.columns.minimum(0) > 0);  // fitted to the rows
    }
};

QTEST_MAIN(TestBillsReply)
#include "test_bills_reply.moc"
