// The PDF document helper read back as a PDF reader sees it: pages and their text through Qt PDF, the
// information dictionary, the embedded fonts (pdffonts), tables breaking over pages with their header
// repeated, the foot of the page, pictures and QR codes; and the print plug-in putting the pages on paper.

#include "manager/widgets/pdf_document.h"
#include "manager/widgets/pdf_table.h"
#include "platform/loaded_print_dialog.h"
#include "platform/qt/qt_print_dialog.h"
#include "support/pdf_pages.h"
#include "support/test_env.h"
#include "widgets/qr_code.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tavimo;

namespace {

struct ReadBack {
    QBuffer buffer;
    QPdfDocument document;
    explicit ReadBack(const QByteArray& bytes) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
    }
    // Qt PDF 6.4 sometimes breaks a page's text after every character (its own line guess; poppler reads the
    // same page as whole lines): compare without blanks and line breaks.
    QString text(int page) { return document.getAllText(page).text().remove(QRegularExpression(QStringLiteral("\\s"))); }
    bool has(int page, QString needle) { return text(page).contains(needle.remove(QLatin1Char(' '))); }
    QString meta(QPdfDocument::MetaDataField field) { return document.metaData(field).toString(); }
};

// Output of a poppler tool on the bytes; skips the test when the tool is not installed.
QString poppler(const QString& tool, const QByteArray& pdf, QStringList arguments = {}) {
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return QStringLiteral("<missing>");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(pdf);
    file.close();
    QProcess process;
    process.start(tool, arguments << path);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The smallest box holding every pixel that is not near white (within a pixel of slack at each edge).
QRect inkBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 200)
                box |= QRect(x, y, 1, 1);
    return QRect(box.x() / 2, box.y() / 2, box.width() / 2, box.height() / 2);  // halved: rounding of edges
}

// The first row and column where the brand colour shows.
QPoint brandBar(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 90 && c.blue() > 60 && c.blue() < 140)
                return QPoint(x / 2, y / 2);
        }
    return {-1, -1};
}

PdfTextStyle plain(qreal size = 10) {
    return PdfTextStyle{size};
}

// A header, a footer with the page number and count, and a long table under a heading.
PdfDocument numberedDocument(int rows, QPageLayout::Orientation orientation = QPageLayout::Landscape) {
    PdfDocument doc({.title = QStringLiteral("Staff (performance) >> 2026"), .orientation = orientation,
                     .margins = {28, 28, 28, 28}},
                    projectPdfTheme());
    doc.setHeader(PdfBlock::custom(30, [](QPainter& p, const PdfContext& c, const QRectF& box) {
        c.drawText(p, box, QStringLiteral("GLOW AND GRACE HEADER"), PdfTextStyle{14, true});
    }));
    doc.setFooter(PdfBlock::custom(16, [](QPainter& p, const PdfContext& c, const QRectF& box) {
        PdfTextStyle style{7.5};
        style.align = Qt::AlignRight;
        c.drawText(p, box, QStringLiteral("Page %1 of %2").arg(c.page).arg(c.pageCount), style);
    }));
    auto table = std::make_shared<PdfTable>(
        QList<PdfColumn>{{QStringLiteral("Name")}, {QStringLiteral("Amount"), Qt::AlignRight, Qt::AlignRight, true}},
        PdfTableStyle{.headerBackground = QColor(0xE8, 0x20, 0x5E), .zebra = QColor(0xF5, 0xF5, 0xF5)});
    for (int i = 0; i < rows; ++i)
        table->addRow({QStringLiteral("Row %1").arg(i + 1), QStringLiteral("%1.00").arg(i * 10)});
    doc.add(table);
    doc.add(PdfBlock::text(QStringLiteral("End of the table"), plain(8)));
    return doc;
}

QCoro::Task<std::shared_ptr<const PrintableDocument>> threePages() {
    co_return std::make_shared<PdfDocument>(numberedDocument(3));
}

}  // namespace

class TestPdfDocument : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { test::prepareEnvironment(); }

    void pagesRepeatHeaderAndCountPages() {
        const QByteArray pdf = numberedDocument(55).render();
        if (!qEnvironmentVariableIsEmpty("TAVIMO_SHOTS")) {
            QFile out(QDir(qEnvironmentVariable("TAVIMO_SHOTS")).filePath(QStringLiteral("pdf_numbered.pdf")));
            if (out.open(QIODevice::WriteOnly))
                out.write(pdf);
        }
        ReadBack back(pdf);
        QCOMPARE(back.document.status(), QPdfDocument::Status::Ready);
        QCOMPARE(back.document.pageCount(), 3);
        int rowsSeen = 0;
        for (int page = 0; page < 3; ++page) {
            QVERIFY2(back.has(page, QStringLiteral("GLOW AND GRACE HEADER")), qPrintable(back.text(page)));
            QVERIFY(back.has(page, QStringLiteral("NameAmount")));
            QVERIFY(back.has(page, QStringLiteral("Page %1 of 3").arg(page + 1)));
            rowsSeen += int(back.text(page).count(QStringLiteral("Row")));
        }
        QCOMPARE(rowsSeen, 55);  // every row once: none lost or doubled at a break
        QVERIFY(back.has(2, QStringLiteral("End of the table")));
        QCOMPARE(back.document.pagePointSize(0).toSize(), QSize(842, 595));  // A4 landscape
    }

    void informationDictionaryHasTitleAndAuthor() {
        const QByteArray pdf = numberedDocument(3).render();
        ReadBack back(pdf);
        QCOMPARE(back.meta(QPdfDocument::MetaDataField::Title), QStringLiteral("Staff (performance) >> 2026"));
        QCOMPARE(back.meta(QPdfDocument::MetaDataField::Author), QStringLiteral("Tavimo"));
        const QString info = poppler(QStringLiteral("pdfinfo"), pdf);
        if (info == QStringLiteral("<missing>"))
            QSKIP("pdfinfo (poppler-utils) is not installed");
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Staff \\(performance\\) >> 2026"))),
                 qPrintable(info));
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("Author:\\s+Tavimo"))));
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1"))));
        QVERIFY(!info.contains(QStringLiteral("Syntax Error")));
    }

    void authorUpdateKeepsOtherEntriesAndReplacesAnOldAuthor() {
        const QByteArray once = numberedDocument(1).render();
        const QByteArray twice = withPdfAuthor(once, QStringLiteral("Glow & Grace (\\ Salon )"));
        ReadBack back(twice);
        QCOMPARE(back.meta(QPdfDocument::MetaDataField::Author), QStringLiteral("Glow & Grace (\\ Salon )"));
        QCOMPARE(back.meta(QPdfDocument::MetaDataField::Title), QStringLiteral("Staff (performance) >> 2026"));
        QCOMPARE(back.meta(QPdfDocument::MetaDataField::Creator), QStringLiteral("Tavimo"));
        QCOMPARE(back.document.pageCount(), 1);
        QCOMPARE(withPdfAuthor(QByteArray("not a pdf"), QStringLiteral("x")), QByteArray("not a pdf"));
    }

    void projectFontsAndIndianFallbackAreEmbedded() {
        PdfDocument doc({.title = QStringLiteral("Fonts")}, projectPdfTheme());
        doc.add(PdfBlock::text(QStringLiteral("Priya Sharma ₹1,200"), plain()));
        doc.add(PdfBlock::text(QStringLiteral("Total"), PdfTextStyle{10, true}));
        doc.add(PdfBlock::text(QStringLiteral("प्रिया शर्मा · பிரியா"), plain()));
        const QByteArray pdf = doc.render();
        ReadBack back(pdf);
        QVERIFY(back.has(0, QStringLiteral("Priya Sharma")));
        const QString fonts = poppler(QStringLiteral("pdffonts"), pdf);
        if (fonts == QStringLiteral("<missing>"))
            QSKIP("pdffonts (poppler-utils) is not installed");
        QVERIFY2(fonts.contains(QStringLiteral("PlusJakartaSans-Regular")), qPrintable(fonts));
        QVERIFY2(fonts.contains(QStringLiteral("PlusJakartaSans-Bold")), qPrintable(fonts));
        QVERIFY2(fonts.contains(QStringLiteral("NotoSansDevanagari")), qPrintable(fonts));
        QVERIFY2(fonts.contains(QStringLiteral("NotoSansTamil")), qPrintable(fonts));
        for (const QString& line : fonts.split(QLatin1Char('\n')).mid(2))
            if (!line.trimmed().isEmpty())
                QVERIFY2(line.contains(QStringLiteral(" yes ")), qPrintable(line));  // emb = yes
    }

    void wrappedCellsAreNeverCut() {
        PdfDocument doc({.title = QStringLiteral("Wrap")}, projectPdfTheme());
        auto table = std::make_shared<PdfTable>(
            QList<PdfColumn>{{QStringLiteral("Note"), Qt::AlignLeft, Qt::AlignLeft, false, 1},
                             {QStringLiteral("Amount"), Qt::AlignRight, Qt::AlignRight, true, 3}},
            PdfTableStyle{});
        const QString word = QString(QStringLiteral("Supercalifragilistic")).repeated(6);
        table->addRow({word, QStringLiteral("1.00")});
        doc.add(table);
        ReadBack back(doc.render());
        QVERIFY2(back.has(0, word), qPrintable(back.text(0)));
    }

    void textColumnsGiveUpWidthBeforeNumbers_data() {
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<bool>("shares");  // spare width shared in proportion
        QTest::newRow("spare width") << 10 << true;
        QTest::newRow("overflow") << 400 << false;
    }
    void textColumnsGiveUpWidthBeforeNumbers() {
        QFETCH(int, nameLength);
        QFETCH(bool, shares);
        PdfTable table({{QStringLiteral("Name")}, {QStringLiteral("Amount"), Qt::AlignRight, Qt::AlignRight, true}}, {});
        table.addRow({QString(nameLength, QLatin1Char('a')).replace(QRegularExpression("(a{9})"), "\\1 "),
                      QStringLiteral("12,34,567.00")});
        QPdfWriter writer(QStringLiteral("/dev/null"));
        writer.setResolution(PdfDocument::resolution);
        PdfContext context(projectPdfTheme(), &writer);
        table.prepare(context, 500);
        const QList<qreal> widths = table.columnWidths();
        QCOMPARE(qRound(widths[0] + widths[1]), 500);
        const qreal amount = context.textWidth(QStringLiteral("12,34,567.00"), PdfTextStyle{8.5}) + 10;
        if (shares)
            QVERIFY(widths[1] > amount + 1);
        else
            QVERIFY(qAbs(widths[1] - amount) < 0.5);  // the figures keep their one line
        QVERIFY(table.rowHeight(0) > 0);
    }

    void fillPutsTheRestAtTheFootOfThePage() {
        PdfDocument doc({.title = QStringLiteral("Foot"), .margins = {36, 36, 36, 36}}, projectPdfTheme());
        auto placed = std::make_shared<QRectF>();
        doc.add(PdfBlock::text(QStringLiteral("Top"), plain()));
        doc.addFill();
        doc.add(PdfBlock::custom(20, [placed](QPainter&, const PdfContext&, const QRectF& box) { *placed = box; }));
        doc.render();
        QCOMPARE(placed->bottom(), doc.pageSize().height() - 36);
        QCOMPARE(placed->left(), 36.0);
    }

    void picturesAndQrCodesAreDrawn() {
        QImage red(200, 100, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        red.save(&out, "PNG");
        const QString link = QStringLiteral("https://tavimo.app/s/glow-and-grace");

        PdfDocument doc({.title = QStringLiteral("Pictures"), .margins = {0, 0, 0, 0}}, projectPdfTheme());
        doc.add(PdfBlock::picture(QImage::fromData(png), QSizeF(72, 72), true));
        doc.add(PdfBlock::qrCode(link, 144));
        const QList<QImage> pages = pdfPageImages(doc.render(), 72);
        QCOMPARE(pages.size(), 1);
        const QImage& page = pages.first();
        if (!qEnvironmentVariableIsEmpty("TAVIMO_SHOTS"))
            page.save(QDir(qEnvironmentVariable("TAVIMO_SHOTS")).filePath(QStringLiteral("pdf_pictures.png")));
        const QColor inside = page.pixelColor(36, 36);
        QVERIFY(inside.red() > 240 && inside.green() < 16 && inside.blue() < 16);  // the picture covers its square
        QCOMPARE(page.pixelColor(80, 36), QColor(Qt::white));

        const std::optional<QrCode> code = QrCode::encode(link);
        QVERIFY(code);
        const qreal cell = 144.0 / code->size();
        // The finder pattern: dark ring, light ring, dark centre; and every module where the code has it.
        for (int y = 0; y < code->size(); ++y)
            for (int x = 0; x < code->size(); ++x) {
                const QColor c = page.pixelColor(int((x + 0.5) * cell), 72 + int((y + 0.5) * cell));
                QCOMPARE(c.lightness() < 128, code->module(x, y));
            }
        QVERIFY(!QrCode::encode(QString(8000, QLatin1Char('x'))));
    }

    void asyncRenderRunsOffTheUiThreadAndCancels() {
        auto job = std::make_shared<PdfJob>();
        QList<int> pagesSeen;
        QObject receiver;  // goes with this test, and so does any report still queued for it
        connect(job.get(), &PdfJob::progressed, &receiver, [&](int page, int) { pagesSeen << page; });
        const QByteArray pdf = test::run(renderPdfAsync(numberedDocument(55), job));
        QCOMPARE(ReadBack(pdf).document.pageCount(), 3);
        QTRY_COMPARE(pagesSeen, (QList<int>{0, 1, 2, 3}));

        auto cancelled = std::make_shared<PdfJob>();
        cancelled->cancel();
        QVERIFY_THROWS_EXCEPTION(PdfCancelled, test::run(renderPdfAsync(numberedDocument(55), cancelled)));
    }

    // The print plug-in, drawing the document onto a printer (here one that writes a PDF file): pages in the
    // document's own size and orientation, filling the paper (not shrunk), its text still text at the
    // printer's own resolution (no page pictures), and stopping at Cancel.
    void printPluginDrawsTheDocument() {
        QTemporaryDir dir;
        const PdfDocument document = numberedDocument(55);
        const QByteArray source = document.render();
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        printer->setPageOrientation(QPageLayout::Portrait);  // what the dialog offered; the document wins
        auto job = std::make_shared<PrintJob>();
        QList<int> pagesSeen;
        QObject receiver;
        connect(job.get(), &PrintJob::progressed, &receiver, [&](int page, int) { pagesSeen << page; });
        QVERIFY(test::run(QtPrintDialog::printAsync(printer, std::make_shared<PdfDocument>(document), job)));
        QTRY_COMPARE(pagesSeen, (QList<int>{1, 2, 3}));

        QFile printed(dir.filePath(QStringLiteral("printed.pdf")));
        QVERIFY(printed.open(QIODevice::ReadOnly));
        const QByteArray bytes = printed.readAll();
        ReadBack back(bytes);
        QCOMPARE(back.document.pageCount(), 3);
        QCOMPARE(back.document.pagePointSize(0).toSize(), QSize(842, 595));
        // Paper and original agree where the brand bar of the table header is: not shrunk, not moved.
        const QList<QImage> originals = pdfPageImages(source, 36);
        const QList<QImage> papers = pdfPageImages(bytes, 36);
        QCOMPARE(papers.size(), 3);
        QCOMPARE(originals.size(), 3);
        const QImage& original = originals.first();
        const QImage& paper = papers.first();
        QCOMPARE(paper.size(), original.size());
        if (!qEnvironmentVariableIsEmpty("TAVIMO_SHOTS")) {
            paper.save(QDir(qEnvironmentVariable("TAVIMO_SHOTS")).filePath(QStringLiteral("pdf_printed.png")));
            original.save(QDir(qEnvironmentVariable("TAVIMO_SHOTS")).filePath(QStringLiteral("pdf_original.png")));
        }
        // Paper and original agree on where the ink is and where the brand bar of the table header lies: the
        // page is neither shrunk nor moved.
        const QRect ink = inkBox(original);
        const QRect printedInk = inkBox(paper);
        QVERIFY(ink.width() > paper.width() / 3);
        for (const int d : {ink.left() - printedInk.left(), ink.top() - printedInk.top(),
                            ink.right() - printedInk.right(), ink.bottom() - printedInk.bottom()})
            QVERIFY2(qAbs(d) <= 1, qPrintable(QStringLiteral("ink moved by %1").arg(d)));
        const QPoint bar = brandBar(original);
        QVERIFY(bar.y() > 0);
        QVERIFY((brandBar(paper) - bar).manhattanLength() <= 1);
        // Vector on paper: every page's text reads back as the document's, and three pages stay small.
        ReadBack drawn(source);
        for (int page = 0; page < 3; ++page) {
            QCOMPARE(back.text(page), drawn.text(page));
            QVERIFY(back.has(page, QStringLiteral("Page %1 of 3").arg(page + 1)));
        }
        QVERIFY2(bytes.size() < 3 * 100 * 1024, qPrintable(QString::number(bytes.size())));

        auto cancelled = std::make_shared<PrintJob>();
        cancelled->cancel();
        auto other = std::make_shared<QPrinter>(QPrinter::HighResolution);
        other->setOutputFormat(QPrinter::PdfFormat);
        other->setOutputFileName(dir.filePath(QStringLiteral("cancelled.pdf")));
        QVERIFY(!test::run(QtPrintDialog::printAsync(other, std::make_shared<PdfDocument>(document), cancelled)));
    }

    // The print dialog's target a PDF file of the whole document: the document itself goes there, byte for
    // byte (its text selectable, its pages small); a range of pages or a real printer is drawn page by page.
    void printToPdfFileWritesTheDocument() {
        QTemporaryDir dir;
        const QByteArray source = numberedDocument(55).render();
        QPrinter file(QPrinter::HighResolution);
        file.setOutputFormat(QPrinter::PdfFormat);
        file.setOutputFileName(dir.filePath(QStringLiteral("saved.pdf")));
        QVERIFY(QtPrintDialog::writesPdfFile(file));
        QVERIFY(QtPrintDialog::writePdfFile(file, source));
        QFile saved(file.outputFileName());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QCOMPARE(bytes, source);
        QVERIFY(bytes.size() < 3 * 100 * 1024);  // three pages of text, not three pictures
        ReadBack back(bytes);
        QVERIFY(!back.text(0).isEmpty());  // the text can be selected

        QVERIFY(!QtPrintDialog::writePdfFile(file, QByteArray("no pdf")));
        QCOMPARE(QFile(file.outputFileName()).size(), source.size());  // a failed write leaves the file
        QPrinter range(QPrinter::HighResolution);
        range.setOutputFormat(QPrinter::PdfFormat);
        range.setOutputFileName(dir.filePath(QStringLiteral("pages.pdf")));
        range.setPrintRange(QPrinter::PageRange);
        QVERIFY(!QtPrintDialog::writesPdfFile(range));
        QPrinter printer(QPrinter::HighResolution);  // a printer of the system, not a file
        QVERIFY(!QtPrintDialog::writesPdfFile(printer));
        QPrinter unwritable(QPrinter::HighResolution);
        unwritable.setOutputFormat(QPrinter::PdfFormat);
        unwritable.setOutputFileName(dir.filePath(QStringLiteral("no/such/folder/saved.pdf")));
        QVERIFY(!QtPrintDialog::writePdfFile(unwritable, source));
    }

    // The hosts' print dialog loads Qt's from the print library the first time the user prints: with the
    // library there, Qt's dialog opens (cancelled here, so the document is never asked for); without it the
    // user is told printing is not available, nothing is asked for, and a second try tells again.
    void loadedPrintDialog() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        int asked = 0;
        const PrintableSource source = [&asked] {
            ++asked;
            return threePages();
        };

        LoadedPrintDialog loaded(&window);
        bool sawDialog = false;
        QTimer cancel;
        connect(&cancel, &QTimer::timeout, &window, [&sawDialog] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QPrintDialog*>(w); dialog && dialog->isVisible()) {
                    sawDialog = true;
                    dialog->reject();
                }
        });
        cancel.start(20);
        QVERIFY(!test::run(loaded.print(QStringLiteral("Invoice"), source)));
        cancel.stop();
        QVERIFY(sawDialog);
        QCOMPARE(asked, 0);

        LoadedPrintDialog missing(&window, QStringLiteral("tavimo_no_such_print"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("print library could not be loaded")));
            QVERIFY(!test::run(missing.print(QStringLiteral("Invoice"), source)));
            QCOMPARE(asked, 0);
            QMessageBox* box = nullptr;
            QTRY_VERIFY((box = window.findChild<QMessageBox*>(QStringLiteral("printUnavailable"))) && box->isVisible());
            QCOMPARE(box->text(), QStringLiteral("Printing is not available on this computer."));
            QCOMPARE(LoadedPrintDialog::unavailableText(), box->text());
            box->accept();
            QTRY_VERIFY(!window.findChild<QMessageBox*>(QStringLiteral("printUnavailable")));
        }
    }
};

QTEST_MAIN(TestPdfDocument)
#include "test_pdf_document.moc"
