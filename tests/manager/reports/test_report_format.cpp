// The report vocabulary: every kind's cell text, the titles, and the totals row.

#include "manager/app_state.h"
#include "manager/reports/report_format.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tavimo;

namespace {

// QJsonDocument takes only an array or an object at its top level, so a bare value such as null or
// 2.5 is wrapped in brackets first.
QJsonValue json(const char* literal) {
    // A JSON value from its text ("null", "2.5", "\"abc\"", "true").
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + literal + "]");
    // Text that does not parse leaves an empty array, and at(0) then gives an undefined value, not
    // a crash.
    return doc.array().at(0);
}

// Each inner array is one report row, its cells matched to the columns by position.
QJsonArray rowsOf(const char* literal) {
    return QJsonDocument::fromJson(literal).array();
}

}  // namespace

// Each slot ending in _data fills the table for the slot of the same name, which then runs once
// per table row. All of them share one state, which is a member and so is built before
// initTestCase() runs.
class TestReportFormat : public QObject {
    Q_OBJECT

    // No business is open: the currency is INR.
    ManagerState state{QStringLiteral("http://127.0.0.1:9/api/v1")};

private slots:
    void initTestCase() { test::prepareEnvironment(); }

    // A table column has one type, while report cells may be null, text, number or boolean. The
    // cell therefore travels as JSON text and cells() parses it.
    void cells_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("cell");  // JSON text
        QTest::addColumn<QString>("shown");
        const QString dash = QStringLiteral("\u2014");
        // Null and empty text must show the dash under every column listed here, giving twenty
        // rows. The column is part of the row name, so a failure tells which one broke.
        for (const char* column : {"name", "amount", "invoices", "quantity", "avg_actual_min", "service_hours",
                                   "date", "created", "status", "online"}) {
            QTest::addRow("%s null", column) << column << "null" << dash;
            QTest::addRow("%s empty", column) << column << "\"\"" << dash;
        }
        QTest::newRow("text") << "customer" << "\"Priya\"" << "Priya";
        // A number under a text column is shown as its digits.
        QTest::newRow("text of a number") << "sku" << "12" << "12";
        QTest::newRow("money") << "total" << "\"1234.50\"" << "₹1,234.50";
        // Digits are grouped the Indian way, three at the end and then in pairs, and a zero
        // fraction is dropped. 1234.50 above keeps both decimals.
        QTest::newRow("money lakh") << "amount" << "\"1250000.00\"" << "₹12,50,000";
        QTest::newRow("money negative") << "balance" << "\"-20.25\"" << "-₹20.25";
        // What cannot be read as an amount is shown as it came. The next row has eleven whole
        // digits and is left alone in the same way, without symbol or grouping.
        QTest::newRow("money not an amount") << "paid" << "\"n/a\"" << "n/a";
        QTest::newRow("money past ten digits") << "paid" << "\"12345678901.00\"" << "12345678901.00";
        // Halves round away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3.
        QTest::newRow("count half up") << "bills" << "2.5" << "3";
        QTest::newRow("count half down") << "bills" << "-2.5" << "-3";
        QTest::newRow("count text") << "invoices" << "\" 4 \"" << "4";
        QTest::newRow("count not a number") << "invoices" << "\"abc\"" << "abc";
        QTest::newRow("qty whole") << "quantity" << "2" << "2";
        QTest::newRow("qty half") << "quantity" << "1.5" << "1.5";
        // Quantities keep at most three decimals and lose trailing zeros: 0.3333 gives 0.333, and
        // 2.0001 becomes 2.000 and then 2.
        QTest::newRow("qty third") << "in_stock" << "0.3333" << "0.333";
        QTest::newRow("qty nearly whole") << "quantity" << "2.0001" << "2";
        QTest::newRow("qty text") << "minimum" << "\"1.2500\"" << "1.25";
        QTest::newRow("minutes zero") << "avg_actual_min" << "0" << "0 min";
        // A time above zero must not round down to "0 min", which is kept for a real zero.
        QTest::newRow("minutes under one") << "avg_actual_min" << "0.4" << "under 1 min";
        // Rounding comes before the split into hours: 59.5 becomes 60 and then 1 h. Splitting
        // first would show 60 min.
        QTest::newRow("minutes to an hour") << "avg_expected_min" << "59.5" << "1 h";
        QTest::newRow("minutes hours and minutes") << "avg_actual_min" << "125" << "2 h 5 min";
        QTest::newRow("minutes whole hours") << "avg_actual_min" << "120" << "2 h";
        QTest::newRow("hours") << "service_hours" << "1.5" << "1 h 30 min";
        // 0.01 h is 0.6 minutes. The test for under a minute has to look at the unrounded value,
        // as 0.6 would round to 1 min.
        QTest::newRow("hours under a minute") << "hours_worked" << "0.01" << "under 1 min";
        QTest::newRow("date") << "period_start" << "\"2026-12-14\"" << "14 Dec 2026";
        // An unreadable date keeps its own text, but an unreadable date with time, in the next
        // row, becomes the dash.
        QTest::newRow("date unreadable") << "date" << "\"soon\"" << "soon";
        QTest::newRow("date time unreadable") << "paid_at" << "\"soon\"" << dash;
        // The hyphen shows that this label has its own wording; swapping underscores for blanks
        // would give "No show".
        QTest::newRow("label own text") << "status" << "\"no_show\"" << "No-show";
        QTest::newRow("label words") << "status" << "\"partially_paid\"" << "Partially paid";
        QTest::newRow("label web page") << "source" << "\"public_link\"" << "Salon web page";
        QTest::newRow("label upi") << "method" << "\"upi\"" << "UPI";
        QTest::newRow("yes true") << "online" << "true" << "Yes";
        QTest::newRow("yes 1") << "online" << "1" << "Yes";
        QTest::newRow("yes text 1") << "online" << "\"1\"" << "Yes";
        QTest::newRow("no false") << "online" << "false" << "No";
        QTest::newRow("no 0") << "online" << "0" << "No";
        // The text "1" counts as yes, but the text "true" does not.
        QTest::newRow("no text true") << "online" << "\"true\"" << "No";
    }
    void cells() {
        QFETCH(QString, column);
        QFETCH(QString, cell);
        QFETCH(QString, shown);
        QCOMPARE(reportCell(state, column, json(cell.toUtf8().constData())), shown);
    }

    // "customers_served" has a title of its own, while "period_start" only loses its underscore. A
    // column nobody knows falls back to the text kind.
    void titlesKindsAndAlignment() {
        QCOMPARE(reportTitle(QStringLiteral("customer")), QStringLiteral("Customer"));
        QCOMPARE(reportTitle(QStringLiteral("customers_served")), QStringLiteral("Customers"));
        QCOMPARE(reportTitle(QStringLiteral("period_start")), QStringLiteral("Period start"));
        QCOMPARE(reportTitle(QStringLiteral("sku")), QStringLiteral("SKU"));
        QCOMPARE(reportKindName(reportKind(QStringLiteral("net_pay"))), QStringLiteral("ReportKind.money"));
        QCOMPARE(reportKindName(reportKind(QStringLiteral("whatever"))), QStringLiteral("ReportKind.text"));
        QCOMPARE(reportKindName(reportKind(QStringLiteral("paid_at"))), QStringLiteral("ReportKind.dateTime"));
        QVERIFY(reportNumeric(QStringLiteral("days_open")));
        // Being numeric and being totalled are separate questions: days_open is the first but not
        // the second.
        QVERIFY(!reportTotalled(QStringLiteral("days_open")));
        QVERIFY(!reportNumeric(QStringLiteral("date")));
    }

    void totals_data() {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QStringList>("row");  // the totals row; empty = no totals
        QTest::newRow("one row") << QStringList{"name", "amount"} << R"([["a","1.00"]])" << QStringList{};
        QTest::newRow("none totalled") << QStringList{"name", "date"} << R"([["a","2026-01-01"],["b",null]])"
                                       << QStringList{};
        // A null amount is skipped and does not spoil the sum: 100.50 - 20.25 = 80.25.
        QTest::newRow("amounts exact") << QStringList{"name", "amount"} << R"([["a","100.50"],["b",null],["c","-20.25"]])"
                                       << QStringList{"Total", "₹80.25"};
        // The word Total takes the first cell even if that column could be summed. The third row
        // lacks its hours cell, which adds nothing: 1.5 + 0.5 = 2 h.
        QTest::newRow("first column totalled") << QStringList{"invoices", "name", "service_hours"}
                                               << R"([[2,"a",1.5],[3.4,"b",0.5],["x","c"]])"
                                               << QStringList{"Total", "", "2 h"};
        // One unreadable amount blanks the total of its own column only; bills still adds up to 1
        // + 2 = 3.
        QTest::newRow("bad amount: no total") << QStringList{"name", "paid", "bills"}
                                              << R"([["a","1.00",1],["b","n/a",2]])"
                                              << QStringList{"Total", "", "3"};
        // The sum has eleven whole digits and is still grouped, unlike a single cell of that size
        // in cells_data().
        QTest::newRow("past ten digits summed") << QStringList{"name", "total"}
                                                << R"([["a","9999999999.99"],["b","9999999999.99"]])"
                                                << QStringList{"Total", "₹19,99,99,99,999.98"};
        QTest::newRow("not totalled though numeric") << QStringList{"name", "quantity", "total"}
                                                     << R"([["a",1,"1"],["b",2,"2"]])"
                                                     << QStringList{"Total", "", "₹3"};
    }
    void totals() {
        QFETCH(QStringList, columns);
        QFETCH(QString, rows);
        QFETCH(QStringList, row);
        const std::optional<ReportTotals> totals = reportTotals(state, columns, rowsOf(rows.toUtf8().constData()));
        // An expected empty row stands for no totals at all, so the test must return before the
        // optional is dereferenced.
        if (row.isEmpty()) {
            QVERIFY(!totals);
            return;
        }
        // QVERIFY leaves the function when it fails, so the next line never dereferences an empty
        // optional.
        QVERIFY(totals);
        QCOMPARE(reportTotalsRow(columns, *totals), row);
    }

    // 1001 rows of 1.00 make 1001.00, or 100100 in minor units. A sum that stopped at a round 1000
    // rows would fail here. Index 1 is the amount column.
    void totalsCoverEveryRow() {
        QJsonArray rows;
        for (int i = 0; i < 1001; ++i)
            rows.append(QJsonArray{QStringLiteral("r"), QStringLiteral("1.00")});
        const auto totals = reportTotals(state, {QStringLiteral("name"), QStringLiteral("amount")}, rows);
        QVERIFY(totals);
        QCOMPARE((*totals)[1]->money->minor(), 100100);
    }
};

// The Q_OBJECT class is declared in a .cpp file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TestReportFormat)
#include "test_report_format.moc"
