#include "api/api_exception.h"
#include "platform/reduce_motion.h"
#include "support/drawn_fonts.h"
#include "support/scripted_server.h"
#include "support/seen.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/assets.h"
#include "widgets/backdrop.h"
#include "widgets/box_cache.h"
#include "widgets/brand.h"
#include "widgets/common.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"
#include "widgets/image_bytes.h"
#include "widgets/logo_loader.h"
#include "widgets/motion_clock.h"
#include "widgets/paint_util.h"
#include "widgets/salon_art.h"
#include "widgets/segmented_choice.h"
#include "widgets/sign_out.h"
#include "widgets/tabular_figures.h"
#include "widgets/typed_case.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QtMath>
#include <functional>
#include <stdexcept>

using namespace tavimo;

namespace {

// The mean difference of two pictures of one size, per colour channel (0–255).
double meanDifference(const QImage& a, const QImage& b) {
    qint64 difference = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            difference += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return double(difference) / (3.0 * a.width() * a.height());
}

// The largest difference of two pictures of one size in any channel (0–255).
int largestDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)),
                             qAbs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

}  // namespace

namespace {

QImage grabImage(QWidget* w) { return w->grab().toImage(); }

// A window with a scope, so views have a theme and a place to live.
struct Window {
    QWidget root;
    Window() {
        ThemeScope::apply(&root, TavimoTheme::light(std::nullopt, true));
        root.resize(640, 480);
    }
    void show() {
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
    }
};

}  // namespace

class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
    }

    // A logo read from bytes loads no image plug-in: asked to find a PNG's format, or even told "png", Qt's
    // reader first loads every plug-in (and TIFF, WebP and colour libraries behind them) to ask whether it
    // wants the bytes. Placed first, before any other test reads or writes a picture in this process.
    void logoFromBytesLoadsNoImagePlugin() {
#if defined(Q_OS_LINUX)
        static const char png[] =
            "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02"
            "\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\x50\x48\x58"
            "\x00\x44\x0c\x10\x0a\x00\x1d\x8e\x04\x81\x41\xef\x97\x5e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
            "\x60\x82";
        const auto pluginsMapped = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
        };
        QVERIFY2(!pluginsMapped(), "an image plug-in was loaded before this test");
        const QImage image = pictureFromBytes(QByteArray(png, sizeof png - 1));
        QCOMPARE(image.size(), QSize(2, 2));
        QCOMPARE(image.pixelColor(1, 1), QColor(0x20, 0x60, 0xa0));
        QVERIFY2(!pluginsMapped(), "reading a PNG loaded the image plug-ins");
#else
        QSKIP("reads the process's mappings");
#endif
    }

    // A choice made before it joins a dark window (as every screen makes its own) draws its icons in the
    // dark theme's colours, the chosen one and the others: an icon in the light theme's dark ink was left
    // all but invisible on the dark ground.
    void segmentIconsFollowTheirWindow() {
        auto* choice = new SegmentedChoice({{QStringLiteral("a"), QStringLiteral("People"), QStringLiteral("group")},
                                            {QStringLiteral("b"), QStringLiteral("Roles"), QStringLiteral("admin_panel_settings")}},
                                           QStringLiteral("a"));
        QWidget root;
        const ThemeData dark = TavimoTheme::dark();
        ThemeScope::apply(&root, dark);
        auto* layout = new QVBoxLayout(&root);
        layout->addWidget(choice);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        const QList<QColor> expected{dark.colors.onPrimaryContainer, dark.colors.onSurface};
        for (int i = 0; i < 2; ++i) {
            const QImage icon = choice->button(i)->icon().pixmap(QSize(18, 18)).toImage();
            QColor ink(0, 0, 0, 0);  // the most opaque pixel's colour
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x)
                    if (icon.pixelColor(x, y).alpha() > ink.alpha())
                        ink = icon.pixelColor(x, y);
            const QColor want = expected[i];
            QVERIFY2(qAbs(ink.red() - want.red()) + qAbs(ink.green() - want.green()) + qAbs(ink.blue() - want.blue()) < 24,
                     qPrintable(QStringLiteral("option %1: %2, not %3").arg(i).arg(ink.name(), want.name())));
        }
    }

    // A picture's format is told by its first bytes, so one decoder is loaded rather than every image
    // plug-in; bytes of no known kind still decode when any decoder can read them, and a damaged file is
    // no picture, never a crash.
    void picturesFromBytesByTheirSignature_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("decoded");  // invalid: not decoded
        const auto written = [](const char* format) {
            QImage image(7, 5, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QByteArray out;
            QBuffer buffer(&out);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, format);
            return out;
        };
        QTest::newRow("png") << written("png") << QByteArray("png") << QSize(7, 5);
        QTest::newRow("jpeg") << written("jpeg") << QByteArray("jpeg") << QSize(7, 5);
        QTest::newRow("bmp") << written("bmp") << QByteArray("bmp") << QSize(7, 5);
        QTest::newRow("ppm: no signature known, still read") << written("ppm") << QByteArray() << QSize(7, 5);
        QTest::newRow("gif header") << QByteArray("GIF89a\x07\x00\x05\x00", 10) << QByteArray("gif") << QSize();
        QTest::newRow("webp header") << QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16) << QByteArray("webp") << QSize();
        QTest::newRow("png signature, damaged") << QByteArray("\x89PNG\r\n\x1a\n garbage after it", 24)
                                                << QByteArray("png") << QSize();
        QTest::newRow("cut short") << QByteArray("\x89PN", 4) << QByteArray() << QSize();
        QTest::newRow("text") << QByteArray("<html>not a picture</html>") << QByteArray() << QSize();
        QTest::newRow("nothing") << QByteArray() << QByteArray() << QSize();
    }
    void picturesFromBytesByTheirSignature() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QFETCH(QSize, decoded);
        QCOMPARE(imageFormatOf(bytes), format);
        const QImage image = pictureFromBytes(bytes);
        QCOMPARE(image.isNull(), !decoded.isValid());
        if (decoded.isValid())
            QCOMPARE(image.size(), decoded);
    }

    // Text from users and the service is never read as HTML; a label that asks for rich text keeps it.
    void labelsShowTextAsItIs() {
        QWidget window;
        auto* guessing = new QLabel(QStringLiteral("<b>Glow</b> <img src='file:///etc/passwd'>"), &window);
        auto* rich = new QLabel(QStringLiteral("<b>bold</b>"), &window);
        rich->setTextFormat(Qt::RichText);
        window.show();
        QCOMPARE(guessing->textFormat(), Qt::PlainText);
        QCOMPARE(rich->textFormat(), Qt::RichText);
    }
    // The program's fonts have tabular digits of their own: every figure takes the same room, the digits
    // are the font's tabular glyphs (not the proportional ones), and other signs keep their own advance.
    void tabularFigures_data() {
        QTest::addColumn<int>("role");
        QTest::newRow("body") << int(TextRole::BodyMedium);
        QTest::newRow("bold title") << int(TextRole::TitleSmall);
    }
    void tabularFigures() {
        QFETCH(int, role);
        const QFont font = ThemeData::font(TextRole(role));
        const TabularFigures figures(font);
        QVERIFY(figures.native());
        QCOMPARE(figures.width("1111"), figures.width("8888"));
        QCOMPARE(figures.width("\u20B91,111.10"), figures.width("\u20B98,888.80"));
        const QGlyphRun run = figures.run("1");
        QCOMPARE(run.glyphIndexes().size(), 1);
        QVERIFY(run.glyphIndexes().first() != run.rawFont().glyphIndexesForString("1").first());
        QCOMPARE(figures.width(""), 0.0);
        // Drawn, it paints; an empty text paints nothing and does not fail.
        QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(Qt::black);
        p.drawGlyphRun(QPointF(4, 30), figures.run("1,234.50"));
        p.drawGlyphRun(QPointF(4, 30), figures.run(""));
        p.end();
        QVERIFY(image != [] { QImage blank(120, 40, QImage::Format_ARGB32_Premultiplied); blank.fill(Qt::white); return blank; }());
    }

    // Capitals as typed: only the letters the user types change, never a text the program set.
    void typedCase_data() {
        QTest::addColumn<bool>("words");
        QTest::addColumn<QString>("before");  // set by the program, the cursor at its end
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a name") << true << "" << "meena iyer" << "Meena Iyer";
        QTest::newRow("inside a word as typed") << true << "" << "mcDonald  de souza" << "McDonald  De Souza";
        QTest::newRow("after a name kept as set") << true << "asha" << " rao" << "asha Rao";
        QTest::newRow("digits and signs") << true << "" << "1st floor-b" << "1st Floor-b";
        QTest::newRow("a code") << false << "" << "diwali20" << "DIWALI20";
        QTest::newRow("a stored code stays") << false << "first" << "visit" << "firstVISIT";
    }
    void typedCase() {
        QFETCH(bool, words);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QLineEdit input;
        input.setText(before);
        capitaliseAsTyped(&input, words ? TypedCase::Words : TypedCase::All);
        QTest::keyClicks(&input, typed);
        QCOMPARE(input.text(), shown);
        // A shortcut is no typing: Ctrl+A still selects all, and typing over the selection capitalises.
        QTest::keyClick(&input, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(input.selectedText(), shown);
        QTest::keyClicks(&input, "x");
        QCOMPARE(input.text(), QStringLiteral("X"));
        input.undo();
        QCOMPARE(input.text(), shown);
    }

    void cleanup() {
        ReduceMotion::clearOverride();
        NoteHost::setDuration(4000);
    }

    // ---- notes ----

    void notesFollowOneAnother() {
        QCOMPARE(NoteHost::duration(), 4000);
        NoteHost::setDuration(120);
        Window w;
        auto* page = new QWidget(&w.root);
        w.show();
        showToast(page, QStringLiteral("Saved"));
        showToast(page, QStringLiteral("Copied"));
        showError(page, ApiException(409, QStringLiteral("conflict"), QStringLiteral("That slot is taken.")));
        NoteHost* host = NoteHost::of(page);
        QVERIFY(host);
        QCOMPARE(host, NoteHost::of(&w.root));  // one host per window
        QCOMPARE(host->currentText(), QStringLiteral("Saved"));
        QVERIFY(!host->currentIsError());
        QCOMPARE(host->waiting(), 2);
        QVERIFY(host->isVisible());
        // Sits at the foot of the window, inside it.
        QVERIFY(host->geometry().bottom() < w.root.height());
        QVERIFY(host->geometry().top() > w.root.height() / 2);

        QTRY_COMPARE_WITH_TIMEOUT(host->currentText(), QStringLiteral("Copied"), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(host->currentText(), QStringLiteral("That slot is taken."), 2000);
        QVERIFY(host->currentIsError());
        QTRY_VERIFY_WITH_TIMEOUT(host->currentText().isEmpty(), 2000);
        QVERIFY(!host->isVisible());

        // A later note shows at once again.
        showToast(page, QStringLiteral("Again"));
        QCOMPARE(host->currentText(), QStringLiteral("Again"));
        showToast(nullptr, QStringLiteral("nowhere"));  // no context: nothing, no crash
    }

    void errorText_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");
        const QString generic = QStringLiteral("Something went wrong. Please try again.");
        QTest::newRow("service message")
            << std::make_exception_ptr(ApiException(422, QStringLiteral("invalid"), QStringLiteral("Phone is invalid.")))
            << QStringLiteral("Phone is invalid.");
        QTest::newRow("no answer") << std::make_exception_ptr(ApiException::network())
                                   << QStringLiteral("Could not reach Tavimo. Check your internet connection.");
        QTest::newRow("other exception") << std::make_exception_ptr(std::runtime_error("boom")) << generic;
        QTest::newRow("not an exception") << std::make_exception_ptr(42) << generic;
        QTest::newRow("nothing") << std::exception_ptr() << generic;
    }
    void errorText() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        QCOMPARE(errorMessage(error), text);
        Window w;
        w.show();
        showError(&w.root, error);
        QCOMPARE(NoteHost::of(&w.root)->currentText(), text);
        QVERIFY(NoteHost::of(&w.root)->currentIsError());
    }

    // ---- reduce motion: still frames ----

    void reduceMotionHoldsStill_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("backdrop dark") << 0;
        QTest::newRow("backdrop bright") << 1;
        QTest::newRow("floaters") << 2;
        QTest::newRow("loader") << 3;
        QTest::newRow("spinner") << 4;
        QTest::newRow("face") << 5;
    }
    void reduceMotionHoldsStill() {
        QFETCH(int, kind);
        for (bool reduce : {true, false}) {
            ReduceMotion::setOverride(reduce);
            Window w;
            QWidget* view = nullptr;
            switch (kind) {
            case 0: view = new TavimoBackdrop(false, nullptr, &w.root); break;
            case 1: view = new TavimoBackdrop(true, nullptr, &w.root); break;
            case 2: view = new SalonFloaters(SalonFloaters::signInSet(), false, 1.0, &w.root); break;
            case 3: view = new TavimoLoader(64, &w.root); break;
            case 4: view = new TavimoSpinner(32, std::nullopt, &w.root); break;
            case 5: view = new HappyFace(84, &w.root); break;
            }
            view->resize(kind <= 2 ? QSize(400, 300) : view->sizeHint());
            w.show();
            const QImage first = grabImage(view);
            QTest::qWait(kind == 0 || kind == 1 ? 250 : 180);
            const QImage second = grabImage(view);
            if (reduce)
                QVERIFY2(first == second, "a still frame changed");
            else
                QVERIFY2(first != second, "the animation did not move");
        }
    }

    void backdropStillFrameAndResume() {
        ReduceMotion::setOverride(true);
        Window w;
        auto* backdrop = new TavimoBackdrop(false, nullptr, &w.root);
        backdrop->resize(300, 200);
        w.show();
        QCOMPARE(backdrop->clock()->value(), 0.3);
        QVERIFY(!backdrop->clock()->isRunning());
        // Turning the setting off starts the loop from the still frame.
        ReduceMotion::setOverride(false);
        backdrop->refreshMotion();
        QVERIFY(backdrop->clock()->isTicking());
        QTest::qWait(60);
        QVERIFY(backdrop->clock()->value() > 0.3);
        QVERIFY(backdrop->clock()->value() < 0.31);
    }

    void floatersUnderReduceMotionStandInPlace() {
        ReduceMotion::setOverride(true);
        Window w;
        auto* floaters = new SalonFloaters(SalonFloaters::headerSet(), true, 0.35, &w.root);
        floaters->resize(400, 200);
        w.show();
        QCOMPARE(floaters->enterClock()->value(), 1.0);  // no fly-in: every piece is in
        QVERIFY(!floaters->loopClock()->isRunning());
        ReduceMotion::setOverride(false);
        // The change reaches the floaters the way it reaches every view: the scope is applied again.
        ThemeScope::apply(&w.root, TavimoTheme::light(std::nullopt, true));
        QVERIFY(floaters->loopClock()->isRunning());
        QVERIFY(!floaters->enterClock()->isRunning());  // the bob starts, with no fly-in
        QCOMPARE(floaters->enterClock()->value(), 1.0);
        // And back: the pieces stop where they are.
        ReduceMotion::setOverride(true);
        ThemeScope::apply(&w.root, TavimoTheme::light(std::nullopt, true));
        QVERIFY(!floaters->loopClock()->isRunning());
    }

    void floaterEntry_data() {
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("single piece, start") << 0 << 1 << 0.0 << 0.0 << 0.0;
        QTest::newRow("single piece, half-way is in") << 0 << 1 << 0.5 << 1.0 << 1.0;
        QTest::newRow("single piece, quarter") << 0 << 1 << 0.25 << 0.5 << 0.95;
        QTest::newRow("last of ten, before 45 %") << 9 << 10 << 0.449 << 0.0 << 0.0;
        QTest::newRow("last of ten, just after 45 %") << 9 << 10 << 0.46 << 0.001 << 0.2;
        QTest::newRow("last of ten, end") << 9 << 10 << 1.0 << 1.0 << 1.0;
        QTest::newRow("no pieces") << 0 << 0 << 0.0 << 1.0 << 1.0;
    }
    void floaterEntry() {
        QFETCH(int, k);
        QFETCH(int, n);
        QFETCH(double, v);
        QFETCH(double, low);
        QFETCH(double, high);
        const qreal e = SalonFloaters::entry(k, n, v);
        QVERIFY2(e >= low - 1e-9 && e <= high + 1e-9, qPrintable(QString::number(e)));
    }

    void floaterTransformIsProjective() {
        const FloatPiece piece{SalonObject::Comb, 0.5, 0.5, 100, 0.0, 0.0, 1.0, Qt::red};
        // At the top of the loop the piece rocks in depth: the transform carries a perspective term.
        const QTransform t = SalonFloaters::pieceTransform(piece, QSizeF(400, 400), 1.0, 0.0);
        QVERIFY(t.type() == QTransform::TxProject);
        // Zero area: every piece's corner sits at the area's top-left, moved only by its bob.
        const QTransform z = SalonFloaters::pieceTransform(piece, QSizeF(0, 0), 1.0, 0.0);
        const QPointF centre = z.map(QPointF(50, 50));
        QVERIFY(qAbs(centre.x() - 50) < 1.0);
        QVERIFY(qAbs(centre.y() - (50 + 9)) < 1.0);  // c = 1 at loop 0: 9 px down
    }

    void clockPausesWhenHidden() {
        ReduceMotion::setOverride(false);
        Window w;
        auto* spinner = new TavimoSpinner(24, std::nullopt, &w.root);
        w.show();
        QTRY_VERIFY(spinner->clock()->isTicking());  // from the first paint on
        spinner->hide();
        QVERIFY(!spinner->clock()->isTicking());
        QVERIFY(spinner->clock()->isRunning());  // still wanted: it resumes when seen again
        const qreal v = spinner->clock()->value();
        QTest::qWait(50);
        QCOMPARE(spinner->clock()->value(), v);
        spinner->show();
        QTRY_VERIFY(spinner->clock()->isTicking());

        // Wholly covered by an opaque sibling: the next frame finds it unseen and pauses.
        auto* cover = new QWidget(&w.root);
        cover->setAutoFillBackground(true);
        cover->setGeometry(w.root.rect());
        cover->show();
        cover->raise();
        QTRY_VERIFY(!spinner->clock()->isTicking());
        delete cover;
        QTRY_VERIFY(spinner->clock()->isTicking());
    }

    // ---- brand views ----

    void entranceDelay_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("delay");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("fourth") << 3 << 135;
        QTest::newRow("thirteenth") << 12 << 540;
        QTest::newRow("far down the list") << 20 << 540;
        QTest::newRow("negative") << -2 << 0;
    }
    void entranceDelay() {
        QFETCH(int, index);
        QFETCH(int, delay);
        std::unique_ptr<Entrance> e(Entrance::indexed(index, new QLabel(QStringLiteral("row"))));
        QCOMPARE(e->delay(), delay);
    }

    void entranceRuns() {
        ReduceMotion::setOverride(false);
        Window w;
        auto* layout = new QVBoxLayout(&w.root);
        auto* now = new Entrance(new QLabel(QStringLiteral("now")), 0);
        auto* later = new Entrance(new QLabel(QStringLiteral("later")), 60);
        auto* gone = new Entrance(new QLabel(QStringLiteral("gone")), 60);
        layout->addWidget(now);
        layout->addWidget(later);
        layout->addWidget(gone);
        w.show();
        QVERIFY(now->started());
        QVERIFY(!later->started());
        QCOMPARE(later->progress(), 0.0);
        gone->hide();  // goes before its delay has passed
        QTRY_VERIFY_WITH_TIMEOUT(later->finished(), 3000);
        QTRY_VERIFY(now->finished());
        QVERIFY(!gone->started());
        QVERIFY(gone->finished());
        QVERIFY(!later->graphicsEffect());  // a finished entrance leaves no effect behind

        // Deleted before its delay: nothing fires on a dead view.
        auto* deleted = new Entrance(new QLabel(QStringLiteral("deleted")), 40);
        layout->addWidget(deleted);
        deleted->show();
        delete deleted;
        QTest::qWait(80);

        ReduceMotion::setOverride(true);
        Entrance instant(new QLabel(QStringLiteral("instant")), 500);
        QVERIFY(instant.finished());
        QCOMPARE(instant.progress(), 1.0);
    }

    // A list of cards coming in one after the other, most of them below the fold of a small scroll area:
    // whichever card the user scrolls to is there at full opacity, painted exactly as the card itself.
    void entranceBelowTheFold_data() {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduce motion") << true;
    }
    void entranceBelowTheFold() {
        QFETCH(bool, reduceMotion);
        ReduceMotion::setOverride(reduceMotion);
        Window w;
        // The area fills its window, as a page's does: nothing around it is painted again while it scrolls.
        w.root.resize(300, 200);
        auto* area = new QScrollArea(&w.root);
        area->setGeometry(w.root.rect());
        area->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        QList<Entrance*> entrances;
        QList<QLabel*> cards;
        for (int i = 0; i < 20; ++i) {
            auto* card = new QLabel(QStringLiteral("Card %1").arg(i + 1));
            card->setMinimumHeight(60);
            card->setAutoFillBackground(true);
            card->setStyleSheet(QStringLiteral("background: #2a6; color: white; border: 3px solid #124;"));
            cards << card;
            entrances << Entrance::indexed(i, card);
            column->addWidget(entrances.last());
        }
        area->setWidget(content);
        w.show();
        // The cards in sight come in; the rest is there the moment it is scrolled to (a card that came in
        // only then would still be fading for half a second).
        for (Entrance* e : entrances)
            if (!e->visibleRegion().isEmpty())
                QTRY_VERIFY_WITH_TIMEOUT(e->finished(), 3000);

        // To the end first, then every card in turn back up, as a user looking for one would.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        for (int i = int(cards.size()) - 1; i >= 0; --i) {
            QLabel* card = cards[i];
            area->ensureWidgetVisible(card, 0, 0);
            QVERIFY2(test::seenWhole(card), qPrintable(card->text()));
            const QImage expected = card->grab().toImage();
            const QRect inViewport(card->mapTo(area->viewport(), QPoint(0, 0)), card->size());
            QTRY_VERIFY2_WITH_TIMEOUT(area->viewport()->grab(inViewport).toImage() == expected,
                                      qPrintable(card->text() + QStringLiteral(" is not painted at full opacity")), 150);
            QTRY_VERIFY2(test::seenByUser(card), qPrintable(test::unseen(card)));
        }
    }

    void gradientButtonBusy() {
        Window w;
        auto* button = new GradientButton(QStringLiteral("Sign in"), &w.root);
        button->resize(button->sizeHint());
        w.show();
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        const QPoint centre = button->bodyRect().center().toPoint();
        QTest::mouseClick(button, Qt::LeftButton, {}, centre);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(button->accessibleName(), QStringLiteral("Sign in"));

        button->setLoading(true);
        QTest::mouseClick(button, Qt::LeftButton, {}, centre);
        QCOMPARE(clicks.count(), 1);
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
        QEnterEvent enter{QPointF(centre), QPointF(centre), QPointF(button->mapToGlobal(centre))};
        QCoreApplication::sendEvent(button, &enter);
        QVERIFY(!button->sheenRunning());

        button->setLoading(false);
        QCoreApplication::sendEvent(button, &enter);
        QVERIFY(button->sheenRunning());
        // A click in the shadow room beside the body is not a click on the button.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(clicks.count(), 1);

        // A held press shrinks the button; dragging off cancels it and the button is full size again.
        ReduceMotion::setOverride(true);  // the scale jumps, so the steps can be read at once
        QTest::mousePress(button, Qt::LeftButton, {}, centre);
        QCOMPARE(button->pressScale(), 0.97);
        QMouseEvent away(QEvent::MouseMove, QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &away);
        QCOMPARE(button->pressScale(), 1.0);
        QMouseEvent back(QEvent::MouseMove, QPointF(centre), button->mapToGlobal(QPointF(centre)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &back);
        QCOMPARE(button->pressScale(), 0.97);
        QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
        QCOMPARE(button->pressScale(), 1.0);
        QCOMPARE(clicks.count(), 2);
    }

    // A box shadow is the box blurred as a whole, to the pixel, whatever shortcut draws it: window-sized
    // cards (two sizes sharing one picture of the corners and edges), a tall side panel, small chips,
    // fractional sizes, a high-density screen, a see-through colour, a place between two pixels.
    void boxShadowIsTheBlurredBox_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("blur");
        QTest::addColumn<int>("dpr");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QPointF>("offset");
        const QPointF down(0, 8);
        QTest::newRow("window card") << QSizeF(1170, 846) << 18.0 << 28.0 << 1 << QColor(20, 4, 16, 90) << down;
        QTest::newRow("wider window card") << QSizeF(1403, 861) << 18.0 << 28.0 << 1 << QColor(20, 4, 16, 90) << down;
        QTest::newRow("tall panel") << QSizeF(256, 900) << 0.0 << 10.0 << 1 << QColor(0, 0, 0, 255) << down;
        QTest::newRow("small chip") << QSizeF(40, 40) << 12.0 << 10.0 << 1 << QColor(232, 32, 94, 77) << down;
        QTest::newRow("fractional") << QSizeF(300.5, 210.25) << 12.0 << 18.0 << 1 << QColor(0, 0, 0, 40) << down;
        QTest::newRow("wide bar") << QSizeF(900, 48) << 24.0 << 6.0 << 1 << QColor(10, 10, 10, 200) << down;
        QTest::newRow("high density") << QSizeF(420, 300) << 16.0 << 18.0 << 2 << QColor(30, 0, 20, 120) << down;
        QTest::newRow("high density window card")
            << QSizeF(1170, 846) << 18.0 << 28.0 << 2 << QColor(20, 4, 16, 90) << down;
        QTest::newRow("between pixels") << QSizeF(800, 600) << 18.0 << 28.0 << 1 << QColor(20, 4, 16, 90)
                                        << QPointF(0.5, 8.25);
    }
    void boxShadowIsTheBlurredBox() {
        QFETCH(QSizeF, size);
        QFETCH(qreal, radius);
        QFETCH(qreal, blur);
        QFETCH(int, dpr);
        QFETCH(QColor, colour);
        QFETCH(QPointF, offset);
        const qreal sigma = paint::sigmaForBlur(blur);
        const qreal margin = qCeil(3 * sigma) + 1;
        QImage whole((QSizeF(size.width() + 2 * margin, size.height() + 2 * margin) * dpr).toSize(),
                     QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            QPainterPath box;
            const qreal r = qMin(radius, qMin(size.width(), size.height()) / 2);
            box.addRoundedRect(QRectF(QPointF(margin, margin), size), r, r);
            p.fillPath(box, colour);
        }
        paint::blurImage(whole, sigma * dpr);
        whole.setDevicePixelRatio(dpr);

        auto canvas = [&] {
            QImage image((QSizeF(size.width() + 4 * margin, size.height() + 4 * margin) * dpr).toSize(),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::white);
            return image;
        };
        const QRectF where(QPointF(2 * margin, 2 * margin), size);
        QImage drawn = canvas();
        {
            QPainter p(&drawn);
            paint::drawBoxShadow(p, where, radius, colour, blur, offset);
        }
        QImage expected = canvas();
        {
            QPainter p(&expected);
            p.drawImage(where.topLeft() + offset - QPointF(margin, margin), whole);
        }
        QCOMPARE(drawn, expected);
    }

    // A box drawn from its kept picture is the box drawn outright: at any pixel ratio, between pixels, and
    // after the colours changed at the same size (a theme switch), where a picture of the old colours
    // must not come back.
    void boxesFromPicturesAreTheBoxesDrawn_data() {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<bool>("ellipse");
        QTest::addColumn<bool>("border");
        const QRectF card = QRectF(10, 20, 420, 110).adjusted(0.5, 0.5, -0.5, -0.5);
        QTest::newRow("card frame") << 1.0 << card << false << true;
        QTest::newRow("card frame, ratio 1.25") << 1.25 << card << false << true;
        QTest::newRow("card frame, ratio 2") << 2.0 << card << false << true;
        QTest::newRow("tint between pixels") << 1.0 << QRectF(12.3, 7.7, 84, 64) << false << false;
        QTest::newRow("disc") << 1.0 << QRectF(12, 16, 32, 32) << true << false;
        QTest::newRow("disc, ratio 1.5") << 1.5 << QRectF(12, 15.5, 32, 32) << true << false;
    }
    void boxesFromPicturesAreTheBoxesDrawn() {
        QFETCH(qreal, scale);
        QFETCH(QRectF, rect);
        QFETCH(bool, ellipse);
        QFETCH(bool, border);
        paint::clearBoxCache();
        const auto canvas = [&] {
            QImage image(QSize(460, 150) * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(QColor(246, 240, 244));
            return image;
        };
        const auto look = [&](bool dark) {
            paint::Box box{.radius = 12, .fill = dark ? QColor(40, 30, 38) : QColor(232, 32, 94, 40), .ellipse = ellipse};
            if (border)
                box.border = dark ? QColor(90, 80, 88) : QColor(200, 190, 198);
            return box;
        };
        const auto outright = [&](const paint::Box& box) {
            QImage image = canvas();
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(box.border.isValid() ? QPen(box.border, box.borderWidth) : QPen(Qt::NoPen));
            p.setBrush(box.fill);
            if (ellipse)
                p.drawEllipse(rect);
            else
                p.drawRoundedRect(rect, box.radius, box.radius);
            return image;
        };
        const auto kept = [&](const paint::Box& box) {
            QImage image = canvas();
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            paint::drawBox(p, rect, box);
            return image;
        };
        for (const bool dark : {false, true}) {
            const QImage expected = outright(look(dark));
            const QImage first = kept(look(dark));   // makes the picture
            const QImage again = kept(look(dark));   // draws the one kept
            // Composing through a picture rounds an antialiased edge's channels by a level or two.
            QVERIFY2(largestDifference(first, expected) <= 2, dark ? "dark" : "light");
            QCOMPARE(again, first);
        }
        QCOMPARE(paint::boxCacheCount(), 2);
    }

    void spinnerStroke_data() {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("stroke");
        QTest::newRow("10: at least 2") << 10.0 << 2.0;
        QTest::newRow("15: still 2") << 15.0 << 2.0;
        QTest::newRow("40") << 40.0 << 5.2;
    }
    void spinnerStroke() {
        QFETCH(double, size);
        QFETCH(double, stroke);
        QCOMPARE(TavimoSpinner::strokeWidth(size), stroke);
    }

    // The main button's first frame does not wait for its blurred shadow; the next frame has it, and from
    // then on every frame looks the same.
    void buttonShadowComesInTheNextFrame() {
        GradientButton button(QStringLiteral("Sign in"));
        button.setButtonHeight(61);  // a size no other button here has: its shadow is not made yet
        button.resize(360, button.sizeHint().height());
        const QPoint under(int(button.bodyRect().center().x()), int(button.bodyRect().bottom()) + 10);
        const QImage first = button.grab().toImage();
        QCoreApplication::processEvents();  // the frame after
        const QImage second = button.grab().toImage();
        QVERIFY(first.pixel(under) != second.pixel(under));  // the shadow under the body came in
        QCOMPARE(first.pixel(button.bodyRect().center().toPoint()), second.pixel(button.bodyRect().center().toPoint()));
        QCOMPARE(button.grab().toImage(), second);
    }

    void logoPicture() {
        QWidget light;
        ThemeScope::apply(&light, TavimoTheme::light());
        QWidget dark;
        ThemeScope::apply(&dark, TavimoTheme::dark());
        QCOMPARE(TavimoLogo(40, false, &light).fileName(), QStringLiteral("mark.png"));
        QCOMPARE(TavimoLogo(40, false, &dark).fileName(), QStringLiteral("mark_dark.png"));
        QCOMPARE(TavimoLogo(40, true, &light).fileName(), QStringLiteral("mark_white.png"));
        QCOMPARE(TavimoLogo(40, true, &dark).fileName(), QStringLiteral("mark_white.png"));
        QCOMPARE(TavimoLogo(40, false, &light).accessibleName(), QStringLiteral("Tavimo"));
        QVERIFY(QFile::exists(brandFile(QStringLiteral("mark_white.png"))));
    }

    // The mark is drawn from a copy made for the size it covers on the device: whole, and as sharp as the
    // original scaled straight to that size (a copy made for the logical size would blur on a 2× screen).
    void logoDrawnAtItsDeviceSize_data() {
        QTest::addColumn<double>("side");   // logical px
        QTest::addColumn<double>("scale");  // of the painter: a high-density screen
        QTest::newRow("small") << 24.0 << 1.0;
        QTest::newRow("the form's wordmark") << 37.7 << 1.0;
        QTest::newRow("large") << 96.0 << 1.0;
        QTest::newRow("2x screen") << 40.0 << 2.0;
    }
    void logoDrawnAtItsDeviceSize() {
        QFETCH(double, side);
        QFETCH(double, scale);
        const QImage original(brandFile(QStringLiteral("mark.png")));
        QVERIFY(!original.isNull());
        const int px = qCeil(side * scale);
        QImage drawn(px, px, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        {
            QPainter p(&drawn);
            p.scale(scale, scale);
            TavimoLogo::paintMark(p, QRectF(0, 0, side, side), false, false);
        }
        QImage expected(px, px, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.drawImage(QRectF(0, 0, side * scale, side * scale),
                        original.scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        // A few levels from the resampling, far below a blurred, cut or missing mark.
        const double difference = meanDifference(drawn, expected);
        QVERIFY2(difference < 6, qPrintable(QString::number(difference)));
    }

    // The scaled mark is kept on disk for the next start; a copy that is damaged, cut short or made from
    // another picture is not drawn: the mark is scaled from the original again and the copy replaced.
    void logoCopyOnDiskThatCannotBeTrusted_data() {
        QTest::addColumn<int>("side");  // a size no other case draws, so this process has not made it yet
        QTest::addColumn<QByteArray>("copy");
        QTest::newRow("not a copy") << 72 << QByteArray("not pixels at all");
        QTest::newRow("cut short") << 104 << QByteArray("TVMK\0\0\0\1", 8);
        QTest::newRow("empty") << 88 << QByteArray();
    }
    void logoCopyOnDiskThatCannotBeTrusted() {
        QFETCH(int, side);
        QFETCH(QByteArray, copy);
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/brand");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/mark.png-%1.argb").arg(side);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(copy);
        }
        QImage drawn(side, side, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        {
            QPainter p(&drawn);
            TavimoLogo::paintMark(p, QRectF(0, 0, side, side), false, false);
        }
        const QImage original(brandFile(QStringLiteral("mark.png")));
        QImage expected(side, side, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.drawImage(0, 0, original.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        QVERIFY(meanDifference(drawn, expected) < 1);
        QCOMPARE(QFileInfo(path).size(), qint64(28 + side * side * 4));  // replaced by a whole copy
    }

    // ---- salon drawings ----

    void salonObjectRepaintsOnChange() {
        Window w;
        auto* view = new SalonObjectView(SalonObject::Comb, 48, Qt::red, true, &w.root);
        w.show();
        QTRY_COMPARE(view->renderCount(), 1);
        const QImage before = grabImage(view);
        view->setColour(Qt::blue);  // outline ignores the colour, but the change still redraws
        QCOMPARE(grabImage(view), before);
        QCOMPARE(view->renderCount(), 2);
        view->setColour(Qt::blue);  // no change: no redraw
        view->update();
        grabImage(view);
        QCOMPARE(view->renderCount(), 2);
        view->setOutline(false);
        QVERIFY(grabImage(view) != before);
    }

    void salonObjectEdges() {
        // Size 0 draws nothing; a wide box scales by its height and centres the drawing.
        for (int i = 0; i <= int(SalonObject::Sparkle); ++i) {
            QImage empty(20, 20, QImage::Format_ARGB32_Premultiplied);
            empty.fill(Qt::transparent);
            QPainter p(&empty);
            paintSalonObject(p, QSizeF(0, 0), SalonObject(i), false, Qt::red);
            p.end();
            QImage blank(20, 20, QImage::Format_ARGB32_Premultiplied);
            blank.fill(Qt::transparent);
            QCOMPARE(empty, blank);
        }
        QImage wide(300, 100, QImage::Format_ARGB32_Premultiplied);
        wide.fill(Qt::transparent);
        QPainter p(&wide);
        paintSalonObject(p, QSizeF(300, 100), SalonObject::Mirror, false, Qt::red);
        p.end();
        QCOMPARE(qAlpha(wide.pixel(20, 50)), 0);   // far left: empty
        QCOMPARE(qAlpha(wide.pixel(280, 50)), 0);  // far right: empty
        QVERIFY(qAlpha(wide.pixel(150, 40)) > 0);  // the glass, in the middle
        // The sparkle ignores the tint.
        auto sparkle = [](QColor c, bool tinted = false) {
            QImage img(60, 60, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter sp(&img);
            paintSalonObject(sp, QSizeF(60, 60), SalonObject::Sparkle, false, c, tinted);
            return img;
        };
        QCOMPARE(sparkle(Qt::red), sparkle(Qt::green));
        // Asked for a tinted one, it takes the colour: a pink sparkle is pink towards its points, not cream.
        const QImage pink = sparkle(QColor(0xE8, 0x20, 0x5E), true);
        QVERIFY(pink != sparkle(Qt::green, true));
        const QColor point = QColor::fromRgba(pink.pixel(30, 22));  // on the upper arm, halfway out
        QVERIFY2(point.red() > 200 && point.green() < 140, qPrintable(point.name()));
    }

    // ---- common views ----

    void parseColor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rgb");  // -1: no colour
        QTest::newRow("lower case") << "#e8205e" << 0xE8205E;
        QTest::newRow("upper case") << "#1A1033" << 0x1A1033;
        QTest::newRow("no hash") << "e8205e" << -1;
        QTest::newRow("five digits") << "#e8205" << -1;
        QTest::newRow("eight digits") << "#ffe8205e" << -1;
        QTest::newRow("colour word") << "red" << -1;
        QTest::newRow("not hex") << "#gg0000" << -1;
        QTest::newRow("blank around") << " #e8205e" << -1;
        QTest::newRow("line break after") << "#e8205e\n" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void parseColor() {
        QFETCH(QString, text);
        QFETCH(int, rgb);
        const auto c = SalonAvatar::parseColor(text);
        if (rgb < 0) {
            QVERIFY(!c);
            return;
        }
        QVERIFY(c);
        QCOMPARE(c->rgba(), QRgb(0xFF000000u | uint(rgb)));
    }

    void avatarInitial_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("plain") << "Glow" << "G";
        QTest::newRow("blanks then lower case") << "   élan studio" << "É";
        QTest::newRow("blank only") << "   " << "S";
        QTest::newRow("empty") << "" << "S";
        QTest::newRow("combining accent stays whole") << QString::fromUtf8("e\xCC\x81" "clat") << QString::fromUtf8("E\xCC\x81");
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x92\x87 salon") << QString::fromUtf8("\xF0\x9F\x92\x87");
    }
    void avatarInitial() {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(SalonAvatar::initial(name), initial);
    }

    void avatarLoadsLogoOnce() {
        test::ScriptedServer server;
        QByteArray png;
        {
            QImage img(8, 8, QImage::Format_ARGB32);
            img.fill(Qt::blue);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            img.save(&buffer, "PNG");
        }
        server.setHandler([png](const test::ScriptedServer::Request& r) {
            test::ScriptedServer::Response out;
            if (r.path == "/logo.png") {
                out.body = png;
                out.contentType = "image/png";
            } else if (r.path == "/junk.png") {
                out.body = "not a picture";
                out.contentType = "image/png";
            } else {
                out.status = 404;
                out.body = "{}";
            }
            return out;
        });
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        SalonAvatar::clearCache();

        Window w;
        auto* first = new SalonAvatar(QStringLiteral("Glow"), base + QStringLiteral("/logo.png"), {}, 40, true, &w.root);
        QVERIFY(first->loading());
        QTRY_VERIFY(first->showsLogo());
        auto* second = new SalonAvatar(QStringLiteral("Glow"), base + QStringLiteral("/logo.png"), {}, 40, false, &w.root);
        QVERIFY(second->showsLogo());  // from the cache, no second request
        QCOMPARE(server.requests.size(), 1);

        for (const char* path : {"/missing.png", "/junk.png"}) {
            auto* failed = new SalonAvatar(QStringLiteral("glow"), base + QString::fromLatin1(path), {}, 40, false, &w.root);
            QTRY_VERIFY(!failed->loading());
            QVERIFY(!failed->showsLogo());  // the initial stays
        }

        // Addresses that are never asked for: plain http to another host, other schemes, junk.
        const QStringList refused = {QStringLiteral("http://example.com/logo.png"), QStringLiteral("ftp://127.0.0.1/x.png"),
                                     QStringLiteral("file:///etc/passwd"), QStringLiteral("not a url"), QString()};
        const int before = int(server.requests.size());
        for (const QString& url : refused) {
            SalonAvatar avatar(QStringLiteral("x"), url, {}, 40, false);
            QVERIFY(!avatar.loading());
            QVERIFY(!avatar.showsLogo());
        }
        QCOMPARE(server.requests.size(), before);
        QVERIFY(SalonAvatar::loadable(QStringLiteral("https://cdn.example.com/logo.png")));
        QCOMPARE(SalonAvatar(QStringLiteral("x"), {}, QStringLiteral("#zzzzzz")).brand().rgba(), QRgb(0xFFE8205E));
    }

    // The avatar holds the logo at the size its circle covers, not the 512 px file, yet paints the same
    // picture: a logo split blue | red shows blue left of the centre and red right of it. A document asking
    // for the same address afterwards still gets the whole picture, pixel for pixel.
    void avatarHoldsLogoAtItsSize() {
        QImage logo(512, 512, QImage::Format_ARGB32);
        logo.fill(Qt::blue);
        {
            QPainter p(&logo);
            p.fillRect(256, 0, 256, 512, Qt::red);
        }
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            logo.save(&buffer, "PNG");
        }
        test::ScriptedServer server;
        server.setHandler([png](const test::ScriptedServer::Request&) {
            test::ScriptedServer::Response out;
            out.body = png;
            out.contentType = "image/png";
            return out;
        });
        const QString url = QStringLiteral("http://127.0.0.1:%1/logo.png").arg(server.port());
        SalonAvatar::clearCache();

        Window w;
        auto* avatar = new SalonAvatar(QStringLiteral("Glow"), url, {}, 40, false, &w.root);
        QTRY_VERIFY(avatar->showsLogo());
        const int side = qCeil(40 * qGuiApp->devicePixelRatio());
        QCOMPARE(avatar->logoPixels(), QSize(side, side));
        const QImage shown = avatar->grab().toImage();
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
                   std::abs(a.blue() - b.blue()) < 24;
        };
        const qreal dpr = shown.devicePixelRatio();
        QVERIFY(near(shown.pixelColor(int(12 * dpr), int(20 * dpr)), Qt::blue));
        QVERIFY(near(shown.pixelColor(int(28 * dpr), int(20 * dpr)), Qt::red));

        // A second avatar of that size shares the picture (nothing decoded again); another size has its own.
        auto* again = new SalonAvatar(QStringLiteral("Glow"), url, {}, 40, false, &w.root);
        QCOMPARE(again->logoKey(), avatar->logoKey());
        auto* larger = new SalonAvatar(QStringLiteral("Glow"), url, {}, 64, true, &w.root);
        QCOMPARE(larger->logoPixels(), QSize(qCeil(64 * qGuiApp->devicePixelRatio()), qCeil(64 * qGuiApp->devicePixelRatio())));
        QVERIFY(larger->logoKey() != avatar->logoKey());

        const std::optional<QImage> forDocument = LogoLoader::cached(url);
        QVERIFY(forDocument && !forDocument->isNull());
        QCOMPARE(forDocument->convertToFormat(QImage::Format_ARGB32), logo);
        QCOMPARE(server.requests.size(), 1);
    }

    void statusPills_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("employee busy") << "employee" << "busy" << "With customer" << QRgb(0xFFE8205E);
        QTest::newRow("employee available") << "employee" << "available" << "Available" << QRgb(0xFF16A34A);
        QTest::newRow("employee on break") << "employee" << "on_break" << "On break" << QRgb(0xFFD97706);
        QTest::newRow("employee unavailable") << "employee" << "unavailable" << "Unavailable" << QRgb(0xFFDC2626);
        QTest::newRow("employee other") << "employee" << "on_leave" << "On leave" << QRgb(0xFF6B7085);
        QTest::newRow("payment paid") << "payment" << "paid" << "Paid" << QRgb(0xFF16A34A);
        QTest::newRow("payment partial") << "payment" << "partially_paid" << "Partially paid" << QRgb(0xFFD97706);
        QTest::newRow("payment unpaid") << "payment" << "unpaid" << "Unpaid" << QRgb(0xFFDC2626);
        QTest::newRow("payment issued") << "payment" << "issued" << "Issued" << QRgb(0xFFDC2626);
        QTest::newRow("payment refunded") << "payment" << "refunded" << "Refunded" << QRgb(0xFF6B7085);
        QTest::newRow("booking in progress") << "booking" << "in_progress" << "In progress" << QRgb(0xFFE8205E);
        QTest::newRow("booking no show") << "booking" << "no_show" << "No show" << QRgb(0xFF6B7085);
    }
    void statusPills() {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QRgb, colour);
        std::unique_ptr<StatusPill> pill(kind == QLatin1String("employee") ? StatusPill::employee(status)
                                         : kind == QLatin1String("payment") ? StatusPill::payment(status)
                                                                             : StatusPill::booking(status));
        QCOMPARE(pill->label(), label);
        QCOMPARE(pill->colour().rgba(), colour);
    }

    // The widgets that make their own fonts say how those are hinted, whatever the font of the widget they
    // are drawn in. A font that leaves it to the widget is measured with one font engine and drawn with
    // another: two fontconfig matches and two glyph caches for one text, on every screen that shows it.
    void ownFontsAreDrawnAsMade_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("wordmark") << "wordmark";
        QTest::newRow("gradient button") << "button";
        QTest::newRow("status pill") << "pill";
        QTest::newRow("avatar initial") << "avatar";
    }
    void ownFontsAreDrawnAsMade() {
        QFETCH(QString, kind);
        // A host whose font is hinted otherwise (no style sheet, which would hand the application's font on).
        QWidget host;
        QFont hinted = host.font();
        hinted.setHintingPreference(QFont::PreferFullHinting);
        host.setFont(hinted);
        QWidget* widget = kind == QLatin1String("wordmark") ? static_cast<QWidget*>(new TavimoWordmark(30, QStringLiteral("Manager"), false, &host))
                          : kind == QLatin1String("button") ? new GradientButton(QStringLiteral("Sign in"), &host)
                          : kind == QLatin1String("pill")   ? static_cast<QWidget*>(StatusPill::employee(QStringLiteral("busy"), &host))
                                                            : new SalonAvatar(QStringLiteral("Salon"), {}, {}, 40, false, &host);
        widget->resize(widget->sizeHint());
        const QList<QFont> fonts = test::fontsDrawnBy(widget);
        QVERIFY(!fonts.isEmpty());
        for (const QFont& font : fonts)
            QCOMPARE(font.hintingPreference(), ThemeData::font(TextRole::BodyMedium).hintingPreference());
    }

    void emptyStateAndSelect() {
        EmptyState plain(QStringLiteral("inbox"), QStringLiteral("No bills yet"));
        QCOMPARE(plain.object(), SalonObject::Sparkle);
        QVERIFY(!plain.messageLabel());
        EmptyState comb(QStringLiteral("inbox"), QStringLiteral("No services"), QStringLiteral("Add one"), nullptr,
                        SalonObject::Comb);
        QCOMPARE(comb.object(), SalonObject::Comb);
        QCOMPARE(comb.messageLabel()->text(), QStringLiteral("Add one"));

        QStringList chosen;
        TavimoSelect<QString> select(QStringLiteral("vip"),
                                     {{QString(), QStringLiteral("Everyone")}, {QStringLiteral("vip"), QStringLiteral("VIP")},
                                      {QStringLiteral("new"), QStringLiteral("New (30 days)")}},
                                     [&chosen](const QString& v) { chosen << v; }, QStringLiteral("filter_list"));
        QCOMPARE(select.currentText(), QStringLiteral("VIP"));
        QCOMPARE(select.size(), QSize(220, 44));
        emit select.activated(2);
        emit select.activated(0);
        emit select.activated(7);  // no such item: nothing
        QCOMPARE(chosen, (QStringList{QStringLiteral("new"), QString()}));
        select.setValue(QStringLiteral("nobody"));
        QCOMPARE(select.currentIndex(), -1);
    }

    // A select on a page costs no pop-up until it opens (Qt made one for every font or style the box was
    // given: a frame, a list and scroll bars, each polished); the pop-up then lists the entries in the
    // box's font, 48 px a row, and follows a font given after it was made.
    void selectMakesItsPopupWhenOpened() {
        // Qt's pop-up is the one frame a combo box holds.
        const auto popupOf = [](const QComboBox& box) {
            return box.findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
        };
        Window w;
        auto* page = new QWidget(&w.root);
        auto* select = new TavimoSelect<QString>(QString(),
                                                 {{QString(), QStringLiteral("Everyone")}, {QStringLiteral("vip"), QStringLiteral("VIP")}},
                                                 [](const QString&) {}, QStringLiteral("filter_list"), 220, page);
        auto* holder = new QWidget(&w.root);
        select->setParent(holder);  // moved as a page's header moves its actions: a change of style
        w.show();
        holder->show();
        select->show();
        QApplication::processEvents();
        QVERIFY(!popupOf(*select));
        QCOMPARE(select->font().weight(), QFont::DemiBold);

        select->showPopup();
        QAbstractItemView* list = select->view();
        QTRY_VERIFY(list->isVisible());
        QVERIFY(popupOf(*select));
        QCOMPARE(list->font(), select->font());
        QCOMPARE(list->sizeHintForRow(0), 48);
        test::saveShot(list->window(), QStringLiteral("widgets-select-popup"));
        select->hidePopup();

        QFont larger = select->font();
        larger.setPixelSize(21);
        select->setFont(larger);
        QCOMPARE(list->font().pixelSize(), 21);
    }

    // Only "Sign out" answers true; every other way out of the question answers false.
    void confirmSignOutAnswers_data() {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("signOut");
        QTest::newRow("sign out") << "sign out" << true;
        QTest::newRow("stay") << "stay" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("click beside the dialog") << "scrim" << false;
        QTest::newRow("closed from outside") << "dismiss" << false;
    }
    void confirmSignOutAnswers() {
        QFETCH(QString, gesture);
        QFETCH(bool, signOut);
        Window w;
        auto* page = new QWidget(&w.root);
        page->resize(w.root.size());
        w.show();
        w.root.activateWindow();
        const QString note = QStringLiteral("Unsynced drafts stay on this computer and sync after you sign in again.");
        QCoro::Task<bool> task = confirmSignOut(page, note);
        DialogHost* host = DialogHost::of(page);
        QVERIFY(host);
        QTRY_COMPARE(host->count(), 1);
        auto* panel = dynamic_cast<SignOutPanel*>(host->topContent());
        QVERIFY(panel);
        QCOMPARE(panel->messageLabel()->text(), SignOutPanel::message(note));
        // The whole text shows: the label is as wide as it may be and as high as its lines need.
        QTRY_VERIFY(panel->messageLabel()->isVisible());
        QLabel* message = panel->messageLabel();
        QCOMPARE(message->width(), 380);
        QVERIFY(message->height() >= message->heightForWidth(message->width()));
        QWidget* card = host->panelOf(panel);
        QVERIFY(card);
        if (gesture == QLatin1String("sign out") && qEnvironmentVariableIsSet("TAVIMO_SHOTS")) {
            QTest::qWait(400);  // the card has faded in
            test::saveShot(&w.root, QStringLiteral("widgets-sign-out-dialog"));
        }
        if (gesture == QLatin1String("sign out"))
            QTest::mouseClick(panel->signOutButton(), Qt::LeftButton);
        else if (gesture == QLatin1String("stay"))
            QTest::mouseClick(panel->stayButton(), Qt::LeftButton);
        else if (gesture == QLatin1String("escape"))
            QTest::keyClick(panel->stayButton(), Qt::Key_Escape);
        else if (gesture == QLatin1String("scrim"))
            QTest::mouseClick(card->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        else
            QVERIFY(DialogHost::dismiss(panel));
        QTRY_VERIFY(task.isReady());
        QCOMPARE(test::run(std::move(task)), signOut);
        QCOMPARE(host->count(), 0);
    }

    void signOutPanel() {
        QCOMPARE(SignOutPanel::message({}), QStringLiteral("Thanks for using Tavimo Manager today. See you soon!"));
        QCOMPARE(SignOutPanel::message(QStringLiteral("Drafts stay.")),
                 QStringLiteral("Thanks for using Tavimo Manager today. See you soon!\n\nDrafts stay."));
        QList<bool> answers;
        SignOutPanel panel;
        panel.answered = [&answers](bool b) { answers << b; };
        panel.stayButton()->click();
        panel.signOutButton()->click();
        QCOMPARE(answers, (QList<bool>{false, true}));

        ReduceMotion::setOverride(true);
        HappyFace still;
        QVERIFY(!still.animated());
        ReduceMotion::setOverride(false);  // read only when made: it stays still
        QVERIFY(!still.clock()->isRunning());
        QCOMPARE(still.size(), QSize(110, 110));  // 1.3 × 84, rounded up
    }
};

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
