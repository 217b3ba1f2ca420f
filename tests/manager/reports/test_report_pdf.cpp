// The report and payslip PDFs read back with Qt PDF: pages, their text, the information dictionary; and the
// pieces both share (brand colour, contact line, logo fallbacks). TAVIMO_SHOTS=<dir> saves the pages as PNG.

#include "manager/app_state.h"
#include "manager/reports/report_pdf.h"
#include "support/pdf_pages.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QTest>

using namespace tavimo;

namespace {

// The document reads from the buffer, so both live in one object. The buffer is declared first and
// is therefore destroyed last.
struct ReadBack {
    QBuffer buffer;
    QPdfDocument document;
    explicit ReadBack(const QByteArray& bytes) {
        // The data has to be set before opening, as QBuffer does not accept new data while it is
        // open.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
    }
    // Without blanks and line breaks (Qt PDF 6.4 sometimes breaks a page's text after every character).
    QString text(int page) { return document.getAllText(page).text().remove(QRegularExpression(QStringLiteral("\\s"))); }
    // The needle is a copy and loses its blanks just as the page text does, so "Total 223" is
    // looked up as "Total223". Neighbouring table cells can thus be checked as one phrase when
    // their texts follow each other.
    bool has(int page, QString needle) { return text(page).contains(needle.remove(QRegularExpression(QStringLiteral("\\s")))); }
    int pages() const { return document.pageCount(); }
};

// Does nothing unless the variable is set, so an ordinary run writes no pictures. Missing folders
// are created, and pages are numbered from 1, as in report_pdf_page1.png.
void savePages(const QByteArray& pdf, const QString& name) {
    const QString dir = qEnvironmentVariable("TAVIMO_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    const QList<QImage> pages = pdfPageImages(pdf, 110);
    for (int i = 0; i < pages.size(); ++i)
        pages[i].save(QDir(dir).filePath(QStringLiteral("%1_page%2.png").arg(name).arg(i + 1)));
}

// The cells follow the order of kStaffColumns: name, invoices, sales, hours. Invoices cycle
// through 3 to 6 and hours stay at 1.5, which keeps the expected totals easy to work out.
QJsonArray staffRows(int count) {
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonArray{QStringLiteral("Stylist %1").arg(i + 1), 3 + i % 4, QStringLiteral("%1.50").arg(1000 + i),
                               1.5});
    return rows;
}

// Changing this order means changing the cells in staffRows() too, since cells are matched to
// columns by position only.
const QStringList kStaffColumns{QStringLiteral("name"), QStringLiteral("invoices"), QStringLiteral("sales"),
                                QStringLiteral("service_hours")};

// The lines are numbered from 1, so a test can look for the last one by name. A count of zero
// still sends the key, with an empty array.
QJsonObject payrollEntry(QJsonObject record, int commissionLines) {
    QJsonArray lines;
    for (int i = 0; i < commissionLines; ++i)
        lines.append(QJsonObject{{"description", QStringLiteral("Hair colour %1").arg(i + 1)}, {"count", 2}, {"amount", "150.00"}});
    return QJsonObject{{"record", record}, {"commissionLines", lines}};
}

// The amounts agree with each other: 25000 + 3400 + 500 - 0 = 28900. The payment time is noon in
// India and stays on 1 December in any zone up to six hours behind UTC, so the printed day does
// not hang on a narrow margin.
QJsonObject paidRecord() {
    return QJsonObject{{"employee", "Meera Nair"},     {"designation", "Senior stylist"},
                       {"periodStart", "2026-11-01"}, {"periodEnd", "2026-11-30"},
                       {"daysWorked", 24},            {"leaveDays", 2},
                       {"baseSalary", "25000.00"},    {"commission", "3400.00"},
                       {"incentives", "500.00"},      {"deductions", "0.00"},
                       {"netPay", "28900.00"},        {"note", "Diwali bonus inside"},
                       {"status", "paid"},            {"paidAt", "2026-12-01T06:30:00Z"},
                       {"paymentMethod", "bank_transfer"}};
}

}  // namespace

// One signed-in app serves all tests, most of which make a PDF from it and read the pages back
// through ReadBack. Others call the shared pieces directly.
class TestReportPdf : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // Held by pointer so that it can be created after prepareEnvironment(), not together with the
    // test object. The fake plugins are declared before it and so exist for its whole life.
    std::unique_ptr<test::SignedIn> app;

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        app = std::make_unique<test::SignedIn>();
    }
    // Ends the app while the fake plugins are still there.
    void cleanupTestCase() { app.reset(); }

    void longReportRunsOverThreePages() {
        const QString salon = app->state().salon().value(QLatin1String("name")).toString();
        // An empty name would be found on any page, and the check for it in the loop below would
        // then prove nothing.
        QVERIFY(!salon.isEmpty());
        const QByteArray pdf = test::run(reportPdf(app->state(), kStaffColumns, QStringLiteral("1 Dec 2026 – 14 Dec 2026"),
                                                   staffRows(50), QStringLiteral("Staff performance")));
        savePages(pdf, QStringLiteral("report_pdf"));
        ReadBack back(pdf);
        QCOMPARE(back.pages(), 3);
        // The heading, the period, the column titles and the footer must be repeated on each page.
        // The title is printed in capitals, while the document information further down keeps its
        // own spelling.
        for (int page = 0; page < 3; ++page) {
            QVERIFY2(back.has(page, salon), qPrintable(back.text(page)));
            QVERIFY(back.has(page, QStringLiteral("STAFF PERFORMANCE")));
            QVERIFY(back.has(page, QStringLiteral("1 Dec 2026 – 14 Dec 2026")));
            QVERIFY(back.has(page, QStringLiteral("Exported")));
            QVERIFY(back.has(page, QStringLiteral("Name Invoices Sales Time serving")));
            QVERIFY(back.has(page, QStringLiteral("Page %1 of 3").arg(page + 1)));
            QVERIFY(back.has(page, QStringLiteral("Made with Tavimo")));
        }
        // The totals row belongs after the last data row, so a middle page must not carry one.
        QVERIFY(!back.has(1, QStringLiteral("Total")));
        // Totals last: invoices 3, 4, 5, 6 over and over, hours 50 × 1.5 h.
        QVERIFY2(back.has(2, QStringLiteral("Total 223")), qPrintable(back.text(2)));
        // 50 × 1.5 = 75 hours. The 223 invoices are twelve full rounds of 3 + 4 + 5 + 6 = 18,
        // which is 216, plus 3 and 4 from the last two rows.
        QVERIFY(back.has(2, QStringLiteral("75 h")));
        QVERIFY(back.has(2, QStringLiteral("50 rows · amounts in INR")));
        QCOMPARE(back.document.metaData(QPdfDocument::MetaDataField::Author).toString(), QStringLiteral("Tavimo"));
        QCOMPARE(back.document.metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("Staff performance"));
        // A4 on its side, in points, rounded to whole numbers.
        QCOMPARE(back.document.pagePointSize(0).toSize(), QSize(842, 595));
    }

    // A single row gets no totals, as in reportTotals(), and the footer says "row" in the
    // singular. The period is left empty here.
    void oneRowHasNoTotals() {
        ReadBack back(test::run(reportPdf(app->state(), kStaffColumns, QString(), staffRows(1), QStringLiteral("Bookings"))));
        QCOMPARE(back.pages(), 1);
        QVERIFY(back.has(0, QStringLiteral("1 row · amounts in INR")));
        QVERIFY(!back.has(0, QStringLiteral("Total")));
    }

    void contactLine_data() {
        QTest::addColumn<QJsonObject>("salon");
        QTest::addColumn<QString>("line");
        // The null tax id is left out together with its separator, so the line does not end in a
        // stray dot.
        QTest::newRow("phone and email") << QJsonObject{{"phone", "+91 98450 12345"}, {"email", "hi@glow.example"}, {"taxId", QJsonValue()}}
                                         << "+91 98450 12345  ·  hi@glow.example";
        QTest::newRow("empty phone, tax id") << QJsonObject{{"phone", ""}, {"email", "hi@glow.example"}, {"taxId", "29ABCDE1234F1Z5"}}
                                             << "hi@glow.example  ·  GSTIN 29ABCDE1234F1Z5";
        // A phone given as a number is skipped, not turned into text, and nothing remains to show.
        QTest::newRow("not texts") << QJsonObject{{"phone", 98450}, {"email", QJsonValue()}} << "";
        QTest::newRow("none") << QJsonObject{} << "";
    }
    void contactLine() {
        QFETCH(QJsonObject, salon);
        QFETCH(QString, line);
        QCOMPARE(report_pdf::contactLine(salon), line);
    }

    void brandColour_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("colour");
        QTest::newRow("none") << QJsonValue() << "#e8205e";
        // QColor::name() writes lower case, so the expected value is lower case even though the
        // setting is not.
        QTest::newRow("own") << QJsonValue("#6A4DFF") << "#6a4dff";
        QTest::newRow("not hex") << QJsonValue("#XYZXYZ") << "#e8205e";
        // QColor itself would accept this three-digit form, but the brand colour takes the default
        // instead.
        QTest::newRow("short") << QJsonValue("#fff") << "#e8205e";
    }
    void brandColour() {
        QFETCH(QJsonValue, value);
        QFETCH(QString, colour);
        QCOMPARE(report_pdf::brandOf(QJsonObject{{"brandColor", value}}).name(), colour);
    }

    // No address at all, a closed local port, a local file and plain http to another host must all
    // end with the product icon. The .invalid domain is reserved and never resolves, so no real
    // server is involved.
    void logoFallsBackToTheProductIcon_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("none") << "";
        QTest::newRow("unreachable") << "http://127.0.0.1:1/logo.png";
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("plain http elsewhere") << "http://example.invalid/logo.png";
    }
    void logoFallsBackToTheProductIcon() {
        QFETCH(QString, url);
        const auto [logo, icon] = test::run(report_pdf::marksFor(url));
        // Checked first because two empty pictures could also compare equal, and the fallback
        // would then seem to work without an icon.
        QVERIFY(!icon.isNull());
        QCOMPARE(logo, icon);
    }

    void payslipPaid() {
        const QByteArray pdf = test::run(payslipPdf(app->state(), payrollEntry(paidRecord(), 3)));
        savePages(pdf, QStringLiteral("payslip_pdf"));
        ReadBack back(pdf);
        QCOMPARE(back.pages(), 1);
        // Each text is tried on its own and passed as the failure message, so a failing run names
        // the missing one. "Hair colour 3 2 ₹150" is the third commission line: description, count
        // 2, amount 150.00.
        for (const char* text : {"PAYSLIP", "1 Nov 2026 to 30 Nov 2026", "Meera Nair", "Senior stylist",
                                 "Days worked: 24 · Leave: 2", "Salary ₹25,000", "Deductions - ₹0", "Net pay ₹28,900",
                                 "Note: Diwali bonus inside", "Paid on 1 Dec 2026 by Bank transfer", "Commission details",
                                 "Service / product Count Commission", "Hair colour 3 2 ₹150", "Employee signature",
                                 "Made with Tavimo"})
            QVERIFY2(back.has(0, QString::fromUtf8(text)), text);
        // A payslip that fits on one page carries no page number.
        QVERIFY(!back.has(0, QStringLiteral("Page 1")));
        QCOMPARE(back.document.metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("Payslip Meera Nair"));
        QCOMPARE(back.document.metaData(QPdfDocument::MetaDataField::Author).toString(), QStringLiteral("Tavimo"));
    }

    // Missing days become a dash and missing amounts become ₹0, while the note and the commission
    // table disappear with their headings. A record that is only approved shows its status in
    // place of the payment line.
    void payslipWithoutOptionalKeys() {
        const QJsonObject record{{"employee", "Ravi"}, {"periodStart", "2026-11-01"}, {"periodEnd", "2026-11-30"},
                                 {"status", "approved"}};
        ReadBack back(test::run(payslipPdf(app->state(), payrollEntry(record, 0))));
        QCOMPARE(back.pages(), 1);
        QVERIFY(back.has(0, QStringLiteral("Days worked: - · Leave: -")));
        QVERIFY(back.has(0, QStringLiteral("Status: Approved")));
        QVERIFY(back.has(0, QStringLiteral("Deductions - ₹0")));
        QVERIFY(back.has(0, QStringLiteral("Net pay ₹0")));
        QVERIFY(!back.has(0, QStringLiteral("Note:")));
        QVERIFY(!back.has(0, QStringLiteral("Commission details")));
        QVERIFY(back.has(0, QStringLiteral("Employee signature")));
    }

    // A long commission table flows onto a second page; the signature and product line close the last one.
    void payslipCommissionFlowsOntoMorePages() {
        const QByteArray pdf = test::run(payslipPdf(app->state(), payrollEntry(paidRecord(), 45)));
        savePages(pdf, QStringLiteral("payslip_long_pdf"));
        ReadBack back(pdf);
        QCOMPARE(back.pages(), 2);
        // The column titles are repeated where the table continues.
        QVERIFY(back.has(1, QStringLiteral("Service / product Count Commission")));
        QVERIFY(back.has(1, QStringLiteral("Hair colour 45")));
        QVERIFY(!back.has(0, QStringLiteral("Employee signature")));
        QVERIFY(back.has(1, QStringLiteral("Employee signature")));
        // Counts the lines over both pages, so that one lost or printed twice at the page break is
        // noticed. The searched word has no blank because text() removes them.
        int lines = 0;
        for (int page = 0; page < 2; ++page)
            lines += int(back.text(page).count(QStringLiteral("Haircolour")));
        QCOMPARE(lines, 45);
    }

    void pdfMoneyForms() {
        // Null is ₹0 here, whereas reportCell() shows a dash for it.
        QCOMPARE(pdfMoney(app->state(), QJsonValue()), QStringLiteral("₹0"));
        QCOMPARE(pdfMoney(app->state(), QJsonValue("1234.50")), QStringLiteral("₹1,234.50"));
        // A JSON number is accepted as well as text, and gets its second decimal.
        QCOMPARE(pdfMoney(app->state(), QJsonValue(12.5)), QStringLiteral("₹12.50"));
        QCOMPARE(pdfMoney(app->state(), QJsonValue("n/a")), QStringLiteral("n/a"));
    }
};

QTEST_MAIN(TestReportPdf)
#include "test_report_pdf.moc"
