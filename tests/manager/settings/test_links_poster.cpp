// The "QR codes & links" tab and its A4 poster: the cards for one and for several links, the poster's file
// name, the poster read back (its texts, its A4 page, no branch line for "All branches", the link printed
// without its scheme) with its QR code decoded from the rendered page, a missing or unreachable logo, and
// print and save failures said in a note.

#include "manager/settings/links_tab.h"
#include "manager/settings/qr_poster.h"
#include "manager/settings/settings_screen.h"
#include "manager/widgets/pdf_document.h"
#include "platform/reduce_motion.h"
#include "settings_fixture.h"
#include "support/pdf_pages.h"
#include "support/fake_plugins.h"
#include "widgets/assets.h"
#include "widgets/logo_loader.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <zbar.h>

using namespace tavimo;
using namespace zbar;  // the C API lives in this namespace when included from C++
using tavimo::test::context;
using tavimo::test::run;

namespace {

// count may be at most 3, the length of names. links(2) gives branches 11 and 12 with addresses
// ending in b1 and b2, the endings cards() and cardActions() look for.
QJsonArray links(int count) {
    QJsonArray list;
    const char* names[] = {"Main Street (North)", "Koramangala", "Whitefield"};
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"branchId", 11 + i},
                                {"name", names[i]},
                                {"url", QStringLiteral("https://tavimo.example/s/glow/b%1").arg(i + 1)}});
    return list;
}

// The texts a QR code in the picture reads as.
QStringList decodeQr(const QImage& page) {
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    // QImage pads each row to a multiple of four bytes, while zbar expects rows of exactly the
    // width. A row 910 pixels wide takes 912 bytes, so copying the buffer whole would shift each
    // row by two more pixels and skew the code.
    for (int y = 0; y < grey.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    // ZBAR_NONE addresses every kind of code at once. Switching all off has to come before
    // switching QR on, or QR would be turned off again.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(grey.width()), unsigned(grey.height()));
    // The null last argument means zbar does not free the data. It still points into pixels, which
    // therefore must stay alive and unchanged until the image is destroyed.
    zbar_image_set_data(image, pixels.constData(), unsigned(pixels.size()), nullptr);
    zbar_scan_image(scanner, image);
    QStringList out;
    // Each text is copied into a QString here because the symbols belong to the image destroyed
    // below. A page without a readable code gives an empty list.
    for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
        out << QString::fromUtf8(zbar_symbol_get_data(s));
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return out;
}

// The text is taken by value, so the removal works on a copy. Expected texts go through this to
// match ReadBack::text, which has its blanks removed in the same way.
QString squeezed(QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); }

// What the tests compare of a PDF. The size is in points and, like the text, comes from the first
// page; both stay empty when there is no page.
struct ReadBack {
    int pages = 0;
    QSizeF size;
    QString text;
    QString title;
};

ReadBack readBack(const QByteArray& pdf) {
    // The buffer is declared before the document so that it is destroyed after it, since the
    // document reads from it.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    ReadBack out;
    out.pages = doc.pageCount();
    // A PDF that fails to load has no page to ask about; the caller then sees the failure in the
    // page count.
    if (out.pages > 0) {
        out.size = doc.pagePointSize(0);
        // Blanks are compared away: the text extraction guesses word gaps from the glyph positions.
        out.text = doc.getAllText(0).text().remove(QRegularExpression(QStringLiteral("\\s")));
    }
    out.title = doc.metaData(QPdfDocument::MetaDataField::Title).toString();
    return out;
}

}  // namespace

// The tests work at three levels: the file name and PDF functions called directly, the cards of a
// LinksTab in a window, and pictures of the whole settings screen. PDFs are judged by reading them
// back, both as text and as a rendered picture.
class TestLinksPoster : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<test::SettingsService> service;
    std::unique_ptr<ManagerState> state;
    std::unique_ptr<test::SettingsWindow> window;
    QTemporaryDir files;

    // The links sit in the context beside the business, not inside it, and both must be in place
    // before signedIn() gets the shell.
    LinksTab* open(int linkCount, const QJsonObject& business = {}, bool dark = false) {
        QJsonObject ctx = context(1, {"queue.manage"}, business);
        ctx.insert("links", links(linkCount));
        service->shell.contexts.insert(1, ctx);
        state = test::signedIn(service->shell);
        window = std::make_unique<test::SettingsWindow>(
            state.get(), [](QWidget* scope) { return new LinksTab(scope); }, dark, QSize(1100, 760));
        return static_cast<LinksTab*>(window->view);
    }
    // Its link is the one the "All branches" card carries; the single branches get theirs from
    // links().
    static QJsonObject salon() {
        return {{"name", "Glow & Grace"}, {"link", "https://tavimo.example/s/glow"}, {"brandColor", "#5E35B1"}};
    }

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        QVERIFY(files.isValid());
    }
    // jobNames and suggestedNames are compared as whole lists, and the plugins outlive each test,
    // so entries from an earlier one would make a later comparison fail.
    void init() {
        service = std::make_unique<test::SettingsService>();
        plugins.files.answer.reset();
        plugins.files.suggestedNames.clear();
        plugins.print.jobNames.clear();
        plugins.print.accept = true;
    }
    void cleanup() {
        window.reset();
        state.reset();
    }

    // "All branches" appears only from two links on, so two links make three cards, while one link
    // makes one.
    void cards_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("one branch: its card only") << 1 << QStringList{"Main Street (North)"};
        QTest::newRow("two: all branches first") << 2 << QStringList{"All branches", "Main Street (North)", "Koramangala"};
        QTest::newRow("no links: the section only") << 0 << QStringList{};
    }
    void cards() {
        QFETCH(int, count);
        QFETCH(QStringList, titles);
        LinksTab* tab = open(count, salon());
        QStringList shown;
        for (LinkCard* card : tab->cards())
            shown << card->title();
        QCOMPARE(shown, titles);
        if (count == 2) {
            QCOMPARE(tab->cards().first()->link(), QStringLiteral("https://tavimo.example/s/glow"));
            // Index 2 is the second branch, because "All branches" takes index 0.
            QCOMPARE(tab->cards().at(2)->link(), QStringLiteral("https://tavimo.example/s/glow/b2"));
            window->shot(QStringLiteral("settings-links-light"));
            // The code is drawn once into the tile's picture; repaints only copy it.
            auto* tile = tab->cards().first()->findChild<QrTile*>();
            QVERIFY(tile);
            // The first drawing may come after the window is built, so it is waited for. The
            // repaint() calls below paint at once, so a second drawing would already show in the
            // count.
            QTRY_COMPARE(tile->renderCount(), 1);
            for (int i = 0; i < 3; ++i)
                tile->repaint();
            QCOMPARE(tile->renderCount(), 1);
            const QImage drawn = tile->grab().toImage();
            int dark = 0;
            // Each comparison adds 0 or 1, which counts the pixels with a lightness under 80 out
            // of 255. A blank tile would leave the count far too low.
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    dark += drawn.pixelColor(x, y).lightness() < 80;
            QVERIFY(dark > 1000);  // the dots are there
        }
    }

    void fileNames_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // Letters are lowered and each run of other characters becomes one hyphen: " (" gives one
        // and ")" another, hence "main-street-north-" with a hyphen before ".pdf".
        QTest::newRow("brackets") << "Main Street (North)" << "tavimo-qr-main-street-north-.pdf";
        QTest::newRow("all branches") << "All branches" << "tavimo-qr-all-branches.pdf";
        // Letters outside the Latin alphabet count as such a run too: everything before the 2
        // shrinks to one hyphen, which follows the one ending "tavimo-qr-".
        QTest::newRow("other scripts") << "कोरमंगला 2" << "tavimo-qr--2.pdf";
    }
    void fileNames() {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(posterFileName(title), name);
    }

    void poster_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<bool>("branchLine");
        QTest::newRow("a branch") << "Koramangala" << "https://tavimo.example/s/glow/koramangala"
                                  << "tavimo.example/s/glow/koramangala" << true;
        QTest::newRow("all branches: no branch line") << "All branches" << "https://tavimo.example/s/glow"
                                                      << "tavimo.example/s/glow" << false;
        QTest::newRow("a plain link prints whole") << "Annex" << "http://127.0.0.1:8787/s/glow/annex"
                                                   << "http://127.0.0.1:8787/s/glow/annex" << true;
        QTest::newRow("an Indian-script name") << "इंदिरानगर" << "https://tavimo.example/s/glow/i" << "tavimo.example/s/glow/i" << true;
    }
    void poster() {
        QFETCH(QString, title);
        QFETCH(QString, link);
        QFETCH(QString, printed);
        QFETCH(bool, branchLine);
        const QByteArray pdf = posterPdf({title, link, QStringLiteral("Glow & Grace"), QStringLiteral("#5E35B1"), {}});
        const ReadBack back = readBack(pdf);
        QCOMPARE(back.pages, 1);
        // A4 is 210 by 297 mm; at 72 points to 25.4 mm that is 595.28 by 841.89 points. One point
        // of rounding is allowed.
        QVERIFY(qAbs(back.size.width() - 595.28) < 1 && qAbs(back.size.height() - 841.89) < 1);
        QCOMPARE(back.title, QStringLiteral("Tavimo QR poster"));
        QVERIFY2(pdf.contains("/Author"), "the author is set");
        for (const char* text : {"Glow & Grace", "Scan to join the queue or book",
                                 "See your live wait time on your phone. No app needed.",
                                 "Live queues and bookings by Tavimo"})
            QVERIFY2(back.text.contains(squeezed(QString::fromUtf8(text))), text);
        QVERIFY(back.text.contains(squeezed(printed)));
        // The shortened link is the tail of the full one, so finding it would not show that the
        // scheme is gone. This check does, and it is skipped where both are the same.
        if (printed != link)
            QVERIFY(!back.text.contains(squeezed(link)));
        if (title.at(0).script() == QChar::Script_Devanagari) {
            // Shaped Indian scripts come back in glyph order: enough that the script's letters are there
            // (an embedded font that has them, not boxes or Latin garbage).
            QVERIFY(std::any_of(back.text.cbegin(), back.text.cend(),
                                [](QChar c) { return c.script() == QChar::Script_Devanagari; }));
        } else {
            // Works both ways: a branch's name must be on the page, and "All branches" must not
            // be.
            QCOMPARE(back.text.contains(squeezed(title)), branchLine);
        }
        // The code read from the printed page is the link.
        const QList<QImage> pages = pdfPageImages(pdf, 110);
        // Checked before first() is called on the list below.
        QCOMPARE(pages.size(), 1);
        // Comparing the whole list asks for exactly one code on the page, holding the full link
        // with its scheme even where the printed text leaves it out.
        QCOMPARE(decodeQr(pages.first()), QStringList{link});
        // One row is enough for a picture to look at. It goes to the folder named by TAVIMO_SHOTS;
        // without that variable nothing is written, and the test does not depend on it.
        if (QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("a branch"))
            pages.first().save(qEnvironmentVariable("TAVIMO_SHOTS").isEmpty()
                                   ? QString()
                                   : qEnvironmentVariable("TAVIMO_SHOTS") + QStringLiteral("/qr-poster.png"));
    }

    void logoMissingOrUnreachable() {
        QImage logo(200, 200, QImage::Format_RGB32);
        logo.fill(Qt::darkCyan);
        const QByteArray with = posterPdf({"Koramangala", "https://x.example/a", "Glow", "#5E35B1", logo});
        const QByteArray without = posterPdf({"Koramangala", "https://x.example/a", "Glow", "", {}});
        QVERIFY(with.size() > without.size());  // the picture went in
        QCOMPARE(decodeQr(pdfPageImages(without, 110).first()), QStringList{"https://x.example/a"});
        // A logo address nothing answers on: the poster is made without it.
        LogoLoader::clearCache();
        // The logo loader's cache was emptied just before, so a picture kept from an earlier load
        // cannot stand in for the failed one.
        const QByteArray unreachable = run(posterFor(
            QJsonObject{{"name", "Glow"}, {"logoUrl", "http://127.0.0.1:9/files/logos/1-1.png"}}, "Koramangala",
            "https://x.example/a"));
        QCOMPARE(readBack(unreachable).pages, 1);
    }

    void cardActions() {
        LinksTab* tab = open(2, salon());
        // Index 1 is the first branch, after "All branches", so the job name, file name and link
        // below all belong to "Main Street (North)".
        LinkCard* card = tab->cards().at(1);
        QPushButton* print = nullptr;
        for (QPushButton* b : card->findChildren<QPushButton*>())
            if (b->text() == "Print poster")
                print = b;
        QVERIFY(print);
        print->click();
        // The click only starts the printing, so the job is waited for. savePdf() below goes
        // through run() instead, and its results are compared straight away.
        QTRY_COMPARE(plugins.print.jobNames, QStringList{"Tavimo QR - Main Street (North)"});
        QTRY_VERIFY(plugins.print.lastPdf.startsWith("%PDF"));
        QVERIFY(readBack(plugins.print.lastPdf).text.contains(squeezed("Main Street (North)")));

        plugins.files.answer = files.filePath("poster.pdf");
        run(card->savePdf());
        QCOMPARE(plugins.files.suggestedNames, QStringList{"tavimo-qr-main-street-north-.pdf"});
        QFile saved(files.filePath("poster.pdf"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().startsWith("%PDF"));
        QCOMPARE(window->note(), QStringLiteral("Saved tavimo-qr-main-street-north-.pdf"));

        for (QPushButton* b : card->findChildren<QPushButton*>())
            if (b->text() == "Copy link")
                b->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://tavimo.example/s/glow/b1"));
        for (QPushButton* b : card->findChildren<QPushButton*>())
            if (b->text() == "Open")
                b->click();
        // Opening goes through the plugin, which records the address, so no browser starts during
        // the test.
        QTRY_COMPARE(plugins.urls.opened.size(), 1);
        QCOMPARE(plugins.urls.opened.first(), QUrl("https://tavimo.example/s/glow/b1"));
    }

    void saveFailureIsSaid() {
        LinksTab* tab = open(1, salon());
        plugins.files.answer = files.path();  // a folder: the write fails
        run(tab->cards().first()->savePdf());
        // A failed write is marked as an error. The wording is left open; the check below only
        // asks that there is some.
        QVERIFY(window->noteIsError());
        QVERIFY(!window->note().isEmpty());
    }

    void shots() {
        for (bool dark : {false, true}) {
            QJsonObject ctx = context(1, {"queue.manage"}, salon());
            ctx.insert("links", links(2));
            service->shell.contexts.insert(1, ctx);
            state = test::signedIn(service->shell);
            // No section is selected here: with "queue.manage" as the only permission, the screen
            // is pictured as it first opens.
            window = std::make_unique<test::SettingsWindow>(
                state.get(), [](QWidget* scope) { return new SettingsScreen(scope); }, dark, QSize(1200, 860));
            window->shot(dark ? QStringLiteral("settings-links-dark") : QStringLiteral("settings-receptionist-light"));
        }
    }
};

// The application object made here also provides the clipboard that cardActions() reads.
QTEST_MAIN(TestLinksPoster)
#include "test_links_poster.moc"
