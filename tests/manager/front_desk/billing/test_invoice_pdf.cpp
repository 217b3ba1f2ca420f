// The invoice PDF read back with Qt PDF: its words for each kind of bill, the brand colour, rows that flow
// onto further pages, the fonts inside the file, the print job's name and the saved file's name.

#include "manager/app_state.h"
#include "manager/front_desk/billing/invoice_pdf.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "widgets/assets.h"
#include "widgets/notes.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tavimo;
using namespace tavimo::test;

namespace {

QJsonObject item(const QString& description, const QString& quantity, const QJsonValue& discount = QJsonValue()) {
    return QJsonObject{{"description", description}, {"quantity", quantity}, {"unitPrice", "500.00"},
                       {"discount", discount},       {"lineTotal", "500.00"}, {"employeeName", "Farhan Ali"}};
}

QJsonObject bill() {
    return QJsonObject{
        {"id", 1}, {"number", "INV/B1/25-26/0042"}, {"status", "partially_paid"}, {"date", "2025-06-01"},
        {"customer", QJsonObject{{"name", "Ananya Reddy"}, {"phone", "9845011111"}}}, {"bookingRef", "BK-1001"},
        {"branch", QJsonObject{{"id", 1}, {"name", "Indiranagar"}, {"address", "100 Feet Rd"}, {"phone", "08041234567"}}},
        {"business", QJsonObject{{"name", "Glow"}, {"legalName", "Glow Salons Pvt Ltd"}, {"taxId", "29ABCDE1234F1Z5"}}},
        {"items", QJsonArray{item("Haircut", "1.000"), item("Argan oil", "2.000", "50.00"), item("Wax", "1.500", "0.00")}},
        {"subtotal", "1500.00"}, {"couponDiscount", "0.00"}, {"discountTotal", "50.00"}, {"chargesTotal", "0.00"},
        {"total", "1450.00"}, {"paid", "400.00"}, {"balance", "1050.00"},
        {"taxBreakdown", QJsonArray{QJsonObject{{"name", "GST 18% (incl.)"}, {"amount", "221.19"}}}},
        {"notes", "Thanks for the feedback"},
        {"payments", QJsonArray{QJsonObject{{"receivedAt", "2025-06-01T06:30:00.000Z"}, {"method", "cash"},
                                            {"amount", "400.00"}, {"status", "completed"}}}},
        {"refunds", QJsonArray()}};
}

struct ReadBack {
    QBuffer buffer;
    QPdfDocument document;
    explicit ReadBack(const QByteArray& bytes) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
    }
    // Without blanks (Qt PDF sometimes breaks a page's text after every character).
    QString text(int page) {
        return document.getAllText(page).text().remove(QRegularExpression(QStringLiteral("\\s")));
    }
    QString all() {
        QString out;
        for (int i = 0; i < document.pageCount(); ++i)
            out += text(i);
        return out;
    }
};

QString bare(QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); }

void savePdf(const QByteArray& pdf, const QString& name) {
    const QString dir = qEnvironmentVariable("TAVIMO_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QFile file(QDir(dir).filePath(QStringLiteral("invoice-") + name + QStringLiteral(".pdf")));
    if (file.open(QIODevice::WriteOnly))
        file.write(pdf);
    file.close();
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                                   file.fileName(),
                                                   QDir(dir).filePath(QStringLiteral("invoice-") + name)});
}

// The first page rendered by poppler's pdftoppm at `dpi`, cropped to `crop` (in pixels at that resolution;
// an empty rectangle for the whole page). A null image when the tool is missing.
QImage poppler(const QByteArray& pdf, int dpi, const QRect& crop = {}) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("page.pdf")));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    file.close();
    QStringList args{QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
                     QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile")};
    if (!crop.isEmpty())
        args << QStringLiteral("-x") << QString::number(crop.x()) << QStringLiteral("-y") << QString::number(crop.y())
             << QStringLiteral("-W") << QString::number(crop.width()) << QStringLiteral("-H")
             << QString::number(crop.height());
    args << file.fileName() << dir.filePath(QStringLiteral("page"));
    if (QProcess::execute(QStringLiteral("pdftoppm"), args) != 0)
        return {};
    return QImage(dir.filePath(QStringLiteral("page.png"))).convertToFormat(QImage::Format_RGB32);
}

bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
           std::abs(a.blue() - b.blue()) < tolerance;
}

}  // namespace

class TestInvoicePdf : public QObject {
    Q_OBJECT

    FakePlugins plugins;
    std::unique_ptr<SignedIn> app;

private slots:
    void initTestCase() {
        prepareEnvironment();
        setAssetDataDir(dataDir());
        ReduceMotion::setOverride(true);
        app = std::make_unique<SignedIn>();
    }
    void cleanupTestCase() { app.reset(); }

    void words_data() {
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("tax invoice") << QJsonObject{} << QStringList{"TAXINVOICE", "BALANCEDUE", "GSTIN29ABCDE1234F1Z5",
                                                                     "BK-1001", "Phone08041234567", "PAYMENTS"}
                                     << QStringList{"Walk-incustomer"};
        QTest::newRow("no tax") << QJsonObject{{"taxBreakdown", QJsonArray()}} << QStringList{"INVOICE"}
                                << QStringList{"TAXINVOICE"};
        QTest::newRow("paid at 0.00") << QJsonObject{{"balance", "0.00"}} << QStringList{"PAID"}
                                      << QStringList{"BALANCEDUE"};
        QTest::newRow("due at 0.01") << QJsonObject{{"balance", "0.01"}} << QStringList{"BALANCEDUE"}
                                     << QStringList{};
        QTest::newRow("quantities and discounts")
            << QJsonObject{} << QStringList{"Arganoil", "2\u20b9500-\u20b950", "1.50"} << QStringList{"-\u20b90"};
        QTest::newRow("walk-in, branch without address")
            << QJsonObject{{"customer", QJsonValue()}, {"branch", QJsonObject{{"id", 1}, {"name", "Indiranagar"}}}}
            << QStringList{"Walk-incustomer"} << QStringList{"9845011111", "Indiranagar\u00b7"};
    }
    void words() {
        QFETCH(QJsonObject, change);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QJsonObject invoice = bill();
        for (auto it = change.begin(); it != change.end(); ++it)
            invoice.insert(it.key(), it.value());
        const QByteArray pdf = run(invoicePdf(app->state(), invoice));
        savePdf(pdf, QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z0-9]+"), "-"));
        ReadBack back(pdf);
        QCOMPARE(back.document.pageCount(), 1);
        const QString text = back.all();
        for (const QString& word : present)
            QVERIFY2(text.contains(bare(word)), qPrintable(word + " in " + text));
        for (const QString& word : absent)
            QVERIFY2(!text.contains(bare(word)), qPrintable(word));
        QCOMPARE(back.document.metaData(QPdfDocument::MetaDataField::Title).toString(),
                 QStringLiteral("Invoice INV/B1/25-26/0042"));
    }

    // Without a brand colour the bar under the header is the default brand; the fonts travel in the file.
    void defaultBrandAndEmbeddedFonts() {
        const QByteArray pdf = run(invoicePdf(app->state(), bill()));
        QVERIFY(pdf.contains("FontFile2"));
        QVERIFY(pdf.contains("PlusJakartaSans"));
        ReadBack back(pdf);
        const QSizeF points = back.document.pagePointSize(0);
        const QImage page = back.document.render(0, (points * 2).toSize());
        // The bar under the header runs the full width, 3 points high, in the salon's brand colour (the
        // default brand when the salon has none).
        const QColor brand = app->state().brandColor().value_or(QColor(0xE8, 0x20, 0x5E));
        bool found = false;
        for (int y = 100 * 2; y < 200 * 2 && !found; ++y) {
            const QColor c = page.pixelColor(60 * 2, y);
            found = std::abs(c.red() - brand.red()) < 10 && std::abs(c.green() - brand.green()) < 10 &&
                    std::abs(c.blue() - brand.blue()) < 10;
        }
        QVERIFY2(found, qPrintable(brand.name()));
    }

    // The items table as poppler draws it: the header's top corners rounded and its foot square; lines
    // between the rows only, the one under the table firmer than those between; no line beside or between
    // the columns.
    void itemsTableLines() {
        const QByteArray pdf = run(invoicePdf(app->state(), bill()));
        const QImage page = poppler(pdf, 72);  // one pixel a point
        if (page.isNull())
            QSKIP("pdftoppm (poppler-utils) is not installed");
        const QColor brand = app->state().brandColor().value_or(QColor(0xE8, 0x20, 0x5E));
        // Down the "Staff" column beyond its title: the brand bar under the page's header, then the table's.
        int headerTop = -1, bands = 0;
        bool inBand = false;
        for (int y = 40; y < 500 && headerTop < 0; ++y) {
            const bool branded = near(page.pixelColor(250, y), brand, 30);
            if (branded && !inBand && ++bands == 2)
                headerTop = y;
            inBand = branded;
        }
        QVERIFY(headerTop > 0);

        // Ten pixels a point, from 30 pt to 270 pt across (the page's left margin is 40 pt).
        constexpr int scale = 10, left = 30;
        const QImage strip = poppler(pdf, 72 * scale, QRect(left * scale, (headerTop - 6) * scale, 240 * scale, 180 * scale));
        QVERIFY(!strip.isNull());
        const auto px = [&](qreal points) { return int((points - left) * scale); };
        const int inside = px(250);
        int top = -1, foot = -1;
        for (int y = 0; y < strip.height(); ++y) {
            const bool branded = near(strip.pixelColor(inside, y), brand, 30);
            if (branded && top < 0)
                top = y;
            if (top >= 0 && branded)
                foot = y;
            if (top >= 0 && !branded)
                break;
        }
        QVERIFY(top >= 0 && foot > top);
        QVERIFY2(!near(strip.pixelColor(px(40) + 2, top + 2), brand, 60), "the header's top corner is rounded");
        QVERIFY2(near(strip.pixelColor(px(40) + 2, foot - 4), brand, 30), "the header's foot is square");

        // Down the second column's padding: the horizontal lines, each a run of pixels darker than the rows.
        const qreal boundary = 40 + (595.28 - 80) * 3.2 / 10.4;  // between "Item" and "Staff"
        const int beside = px(boundary + 3);
        struct Run { int from, to; };
        QList<Run> runs;
        for (int y = foot + 1; y < strip.height() && runs.size() < 5; ++y) {
            const bool dark = strip.pixelColor(beside, y).green() < 244;
            if (dark && (runs.isEmpty() || runs.last().to != y - 1))
                runs.append({y, y});
            else if (dark)
                runs.last().to = y;
        }
        // Under the header, between the three rows, and under the table; then the notes and totals.
        QVERIFY2(runs.size() >= 4, qPrintable(QString::number(runs.size())));
        const int thin = runs[0].to - runs[0].from + 1;
        const int firm = runs[3].to - runs[3].from + 1;
        QVERIFY2(thin >= 4 && thin <= 8, qPrintable(QString::number(thin)));  // 0.6 pt
        QVERIFY2(firm > thin, qPrintable(QStringLiteral("%1 after %2").arg(firm).arg(thin)));  // 0.8 pt

        // No vertical lines: at the column boundary and at the table's left edge the rows look as they do
        // in the column's padding.
        for (int y = foot + 1; y < runs[3].to; ++y)
            for (const int x : {px(boundary), px(40) + 1}) {
                const int difference = std::abs(strip.pixelColor(x, y).green() - strip.pixelColor(beside, y).green());
                QVERIFY2(difference < 8, qPrintable(QStringLiteral("a line at x %1, y %2").arg(x).arg(y)));
            }
        if (!qEnvironmentVariableIsEmpty("TAVIMO_SHOTS"))
            strip.save(QDir(qEnvironmentVariable("TAVIMO_SHOTS")).filePath(QStringLiteral("invoice-table-strip.png")));
    }

    // 120 lines flow onto further pages with the header again; the totals and the foot are on the last.
    void manyLinesFlowOntoPages() {
        QJsonObject invoice = bill();
        QJsonArray items;
        for (int i = 1; i <= 120; ++i)
            items.append(item(QStringLiteral("Line %1").arg(i), "1.000"));
        invoice.insert("items", items);
        const QByteArray pdf = run(invoicePdf(app->state(), invoice));
        savePdf(pdf, QStringLiteral("120-lines"));
        ReadBack back(pdf);
        const int pages = back.document.pageCount();
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        const QString all = back.all();
        for (int i = 1; i <= 120; ++i)
            QVERIFY2(all.contains(QStringLiteral("Line%1Farhan").arg(i)), qPrintable(QString::number(i)));
        // ("Staff" is set with the font's ff ligature, which reads back as one character.)
        for (const char* head : {"Item", "Qty", "Price", "Discount", "Amount"})
            QVERIFY2(back.text(1).contains(QLatin1String(head)), head);
        QVERIFY(back.text(pages - 1).contains(QStringLiteral("Thankyouforvisiting")));
        QVERIFY(!back.text(0).contains(QStringLiteral("Thankyouforvisiting")));
        QVERIFY(back.text(pages - 1).contains(QStringLiteral("Balancedue")));

        // Printed through the print plug-in under the bill's number, with no path separator in it (the
        // print dialog proposes it as the name of a file printed to).
        plugins.print.jobNames.clear();
        QWidget context;
        run(printInvoice(&context, app->state(), invoice));
        QCOMPARE(plugins.print.jobNames, QStringList{QStringLiteral("Invoice INV-B1-25-26-0042")});
    }

    // A bill the document cannot show fails; the file name turns every odd character into "_".
    void badBillsAndFileNames() {
        QJsonObject noLists = bill();
        noLists.remove("items");
        QVERIFY_THROWS_EXCEPTION(std::exception, run(invoicePdf(app->state(), noLists)));
        QJsonObject badQuantity = bill();
        badQuantity.insert("items", QJsonArray{item("Haircut", "two")});
        QVERIFY_THROWS_EXCEPTION(std::exception, run(invoicePdf(app->state(), badQuantity)));
        QCOMPARE(invoiceFileName(QStringLiteral("INV/24 7")), QStringLiteral("Invoice-INV_24_7.pdf"));
        QCOMPARE(invoiceFileName(QStringLiteral("A-b_9.\u20b9")), QStringLiteral("Invoice-A-b_9__.pdf"));

        // Saved through the save dialog under that name.
        const QString path = QDir::current().filePath(QStringLiteral("invoice-saved-by-test.pdf"));
        plugins.files.answer = path;
        QWidget context;
        context.show();
        run(downloadInvoice(&context, app->state(), bill()));
        QCOMPARE(plugins.files.suggestedNames.last(), QStringLiteral("Invoice-INV_B1_25-26_0042.pdf"));
        QCOMPARE(NoteHost::of(&context)->currentText(), QStringLiteral("Saved Invoice-INV_B1_25-26_0042.pdf"));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().startsWith("%PDF"));
        saved.remove();
    }
};

QTEST_MAIN(TestInvoicePdf)
#include "test_invoice_pdf.moc"
