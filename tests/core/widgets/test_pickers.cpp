// The colour picker, the logo crop and the location picker, opened on a window's dialog host and driven
// as a user would. The map's tiles and the place search come from a scripted local server.

#include "manager/widgets/toolkit_fixture.h"
#include "platform/reduce_motion.h"
#include "support/scripted_server.h"
#include "support/test_env.h"
#include "widgets/icons.h"
#include "widgets/pickers.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>
#include <QUrlQuery>

using namespace tavimo;
using tavimo::test::ScriptedServer;
using tavimo::test::TestWindow;

namespace {

// Swaps each single quote for a double one, so JSON can be written in C++ literals without
// escapes. The text itself must therefore hold no apostrophe.
QByteArray json(const char* text) { return QByteArray(text).replace('\'', '"'); }

// Encodes through a QBuffer that writes straight into the returned array. The tile handler and the
// logo tests both get their PNG bytes here, so no picture file is needed on disk.
QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A tile that looks a little like a map: a pale ground with streets.
QByteArray tilePng() {
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(QColor(0xF2, 0xEF, 0xE9));
    QPainter p(&tile);
    p.setPen(QPen(Qt::white, 6));
    p.drawLine(0, 90, 256, 120);
    p.drawLine(140, 0, 110, 256);
    p.setPen(QPen(QColor(0xF7, 0xD9, 0x8B), 9));
    p.drawLine(0, 220, 256, 200);
    return png(tile);
}

// Returns the search words as the picker meant them. QUrlQuery turns percent escapes back into
// characters but leaves a plus sign as it is, so a space that was sent as "+" would show up as a
// difference.
QString decodedQ(const ScriptedServer::Request& r) {
    return QUrlQuery(QString::fromUtf8(r.query)).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
}

// The server logs tile and search requests in one list, so searches are picked out by path.
// Because init() empties that list, the count covers the running test alone.
int searches(const ScriptedServer& server) {
    int n = 0;
    for (const auto& r : server.requests)
        n += r.path == "/search";
    return n;
}

// A dialog's answer, shared with the task that waits for it (a failed check may leave the task waiting).
template <typename T> struct Answer {
    // Needed beside the value: an empty value means both "not answered yet" and "closed without a
    // choice", and only this flag tells them apart.
    bool done = false;
    std::optional<T> value;
};
// Both parameters are taken by value, so the coroutine keeps the task and its share of the answer
// even when the test function has already returned. The value is stored before the flag, so a test
// that sees done set can read the final value. If the awaited task throws, done stays false.
template <typename T> QCoro::Task<void> into(QCoro::Task<std::optional<T>> task, std::shared_ptr<Answer<T>> out) {
    out->value = co_await std::move(task);
    out->done = true;
}

}  // namespace

// The dialog tests share one pattern. They start a picker's coroutine, wait with QTRY macros while
// the event loop turns until the dialog is up, act on its widgets, then wait for the Answer. One
// scripted server serves the whole run, and its replies are steered through the members below,
// which init() resets before each test function and each data row.
class TestPickers : public QObject {
    Q_OBJECT
private:
    // Parent of the numbered cache directories that init() hands out. It is removed with
    // everything in it when the test object goes.
    QTemporaryDir m_cache;
    // Owned by this object through QObject parentage, so nothing deletes it by hand.
    ScriptedServer* m_server = nullptr;
    // The handler reads this and the two search fields when a request arrives, so a test can
    // change the next reply in the middle of its run.
    int m_tileStatus = 200;
    // An empty array is a valid reply that names no place.
    QByteArray m_searchBody = "[]";
    int m_searchStatus = 200;
    // Kept so that a test which installs its own handler can put this one back, since init() does
    // not do so.
    ScriptedServer::Handler m_handler;

    ThemeData theme(bool dark) { return dark ? TavimoTheme::dark() : TavimoTheme::light(std::nullopt, true); }

private slots:
    // Runs once, before the first init(). The server has to exist before the endpoints are set,
    // because its port becomes part of both addresses.
    void initTestCase() {
        test::prepareEnvironment();
        Icons::setDirectory(test::dataDir() + QStringLiteral("/assets/icons"));
        ReduceMotion::setOverride(true);
        TileMap::setCacheDirectory(m_cache.path());
        m_server = new ScriptedServer(this);
        // Painted once and captured by value, so all tile replies carry the same bytes.
        const QByteArray tile = tilePng();
        // Captures this rather than copies of the status fields, so later changes to them count.
        m_handler = [this, tile](const ScriptedServer::Request& r) {
            ScriptedServer::Response response;
            // Paths outside /tiles/ all get the search reply, whatever they are.
            if (r.path.startsWith("/tiles/")) {
                response.status = m_tileStatus;
                response.body = m_tileStatus == 200 ? tile : QByteArray("<html>busy</html>");
                response.contentType = m_tileStatus == 200 ? "image/png" : "text/html";
            } else {
                response.status = m_searchStatus;
                response.body = m_searchBody;
            }
            return response;
        };
        m_server->setHandler(m_handler);
        // Plain http is accepted here because the host is loopback; addressesOnlyOverHttps checks
        // that exception.
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m_server->port());
        MapEndpoints::setCurrent(MapEndpoints{base + QStringLiteral("/tiles/{z}/{x}/{y}.png"), base + QStringLiteral("/search")});
    }
    void init() {
        // A fresh disk cache for each test, so that each one sees its own tile requests.
        static int round = 0;
        // The counter is static, so it runs on over all tests and rows: "1", "2", "3" and so on. A
        // reused name would let an earlier test's tiles satisfy a later one, and no request would
        // reach the server.
        TileMap::setCacheDirectory(m_cache.filePath(QString::number(++round)));
        // Counts such as searches() and the check on the first tile request rely on starting from
        // an empty log.
        m_server->requests.clear();
        m_tileStatus = 200;
        m_searchStatus = 200;
        m_searchBody = "[]";
    }
    // Runs after the test function has returned, so its local window is already destroyed when the
    // pending deletions are flushed.
    void cleanup() { test::flushDeletes(); }

    // ---- colour -------------------------------------------------------------------------------------

    void colorToHexText_data() {
        // The column names and types must match the QFETCH calls in the test function, or the
        // fetch fails at run time.
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("hex");
        QTest::newRow("pure red") << QColor(255, 0, 0) << "#FF0000";
        QTest::newRow("leading zeros, upper case") << QColor(0, 10, 255) << "#000AFF";
        QTest::newRow("alpha dropped") << QColor(0xE8, 0x20, 0x5E, 100) << "#E8205E";
        QTest::newRow("black") << QColor(Qt::black) << "#000000";
        // Saturation 0 with full value is white. The colour is held in HSV form here, so the
        // function has to convert it before it can print red, green and blue.
        QTest::newRow("from HSV") << QColor::fromHsv(0, 0, 255) << "#FFFFFF";
    }
    void colorToHexText() {
        QFETCH(QColor, colour);
        QFETCH(QString, hex);
        QCOMPARE(colorToHex(colour), hex);
    }

    // Two outcomes are covered. Readable text sets the colour and is rewritten in the normal form,
    // with # and capitals. Unreadable text leaves the colour at the starting #1E88E5 and stays in
    // the field exactly as typed, so the user can mend it.
    void hexFieldReadsOnEnter_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("colour");  // after Enter
        QTest::addColumn<QString>("field");   // the field's text after Enter
        QTest::newRow("digits without #") << "e8205e" << "#E8205E" << "#E8205E";
        QTest::newRow("blanks around") << "  #00897b " << "#00897B" << "#00897B";
        QTest::newRow("five digits") << "#E8205" << "#1E88E5" << "#E8205";
        QTest::newRow("not a hex digit") << "#E8205G" << "#1E88E5" << "#E8205G";
        // Blanks around the digits are trimmed, as the row above shows, but one between them makes
        // the text unreadable.
        QTest::newRow("blank between digits") << "#E8 205E" << "#1E88E5" << "#E8 205E";
        QTest::newRow("two #") << "##E8205E" << "#1E88E5" << "##E8205E";
    }
    void hexFieldReadsOnEnter() {
        QFETCH(QString, typed);
        QFETCH(QString, colour);
        QFETCH(QString, field);
        ColorPickerPanel panel(QColor(0x1E, 0x88, 0xE5));
        QCOMPARE(panel.hexField()->text(), QStringLiteral("#1E88E5"));
        panel.hexField()->setText(typed);
        QCOMPARE(colorToHex(panel.color()), QStringLiteral("#1E88E5"));  // typing alone changes nothing
        QTest::keyClick(panel.hexField(), Qt::Key_Return);
        QCOMPARE(colorToHex(panel.color()), colour);
        QCOMPARE(panel.hexField()->text(), field);
    }

    // The positions rest on an area of 320 by 200 pixels: saturation is x / 320 and value is 1 - y
    // / 200. The steps build on each other, since the hue read at the start must survive a drag to
    // black and back.
    void dragsClampAndKeepTheHue() {
        ColorPickerPanel panel(QColor(0x1E, 0x88, 0xE5));
        const qreal hue = panel.hsv().hue;
        // For #1E88E5 the sum is 240 + 60 × (30 - 136) / 199, about 208 degrees. The range guards
        // the later comparisons against a hue that was wrong from the start.
        QVERIFY(hue > 200 && hue < 215);
        QWidget* area = panel.area();
        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(160, 50));
        // The press at (160, 50) gives 160 / 320 = 0.5 for saturation and 1 - 50 / 200 = 0.75 for
        // value.
        QCOMPARE(panel.hsv().saturation, 0.5);
        QCOMPARE(panel.hsv().value, 0.75);
        // A drag that leaves the area follows its nearest edge: here grey black, hue kept.
        QMouseEvent away(QEvent::MouseMove, QPointF(-80, 900), area->mapToGlobal(QPointF(-80, 900)), Qt::NoButton,
                         Qt::LeftButton, {});
        // In a move event the changed button is none, while the held buttons still include the
        // left one; that is what makes it a drag. The point (-80, 900) clamps to the lower left
        // corner, x = 0 and y = 200.
        QApplication::sendEvent(area, &away);
        // QCOMPARE's tolerance for doubles is relative and so vanishes at zero. The clamp has to
        // give exactly 0 here and on the next line.
        QCOMPARE(panel.hsv().saturation, 0.0);
        QCOMPARE(panel.hsv().value, 0.0);
        // Black has no hue of its own. The panel must keep the hue apart from the colour, because
        // reading it back from #000000 would lose it.
        QCOMPARE(panel.hsv().hue, hue);
        QCOMPARE(panel.hexField()->text(), QStringLiteral("#000000"));
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(0, 199));
        // Back to full colour: the hue the user had.
        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(319, 0));
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(319, 0));
        QCOMPARE(panel.hsv().hue, hue);
        // The last pixel is 319 and the divisor is 320, so a press inside the area stops just
        // short of full saturation.
        QCOMPARE(panel.hsv().saturation, 319.0 / 320);

        // With saturation 0, the hue bar changes only the area's background.
        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(0, 40));
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(0, 40));
        // The press at (0, 40) gives saturation 0 and value 0.8, a grey. Its text is stored so
        // that the hue press can be shown to leave it alone.
        const QString grey = panel.hexField()->text();
        QTest::mousePress(panel.hueBar(), Qt::LeftButton, {}, QPoint(100, 10));
        QTest::mouseRelease(panel.hueBar(), Qt::LeftButton, {}, QPoint(100, 10));
        QCOMPARE(panel.hexField()->text(), grey);

        // The bar's right end is hue 360: the same colour as hue 0.
        panel.set(Hsv{0, 1, 1});
        QTest::mousePress(panel.hueBar(), Qt::LeftButton, {}, QPoint(panel.hueBar()->width() + 40, 10));
        // The press lies 40 pixels past the bar's end and clamps to 360. The panel keeps 360 and
        // does not wrap it to 0.
        QCOMPARE(panel.hsv().hue, 360.0);
        QCOMPARE(panel.hexField()->text(), QStringLiteral("#FF0000"));

        // A preset is taken as it is.
        QTest::mouseClick(panel.presetView(), Qt::LeftButton, {}, panel.presetCentre(11));
        QCOMPARE(panel.hexField()->text(), QStringLiteral("#212121"));
        QTest::mouseClick(panel.presetView(), Qt::LeftButton, {}, panel.presetCentre(3));
        QCOMPARE(panel.hexField()->text(), QStringLiteral("#C2185B"));
    }

    // The first column decides both how the dialog is closed and which answer is expected. The
    // second changes only the theme and the screenshot's name.
    void colourDialogAnswers_data() {
        QTest::addColumn<QString>("close");  // use | cancel | scrim | escape
        QTest::addColumn<bool>("dark");
        QTest::newRow("use this colour") << "use" << false;
        QTest::newRow("use this colour, dark") << "use" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("click beside") << "scrim" << false;
        QTest::newRow("escape") << "escape" << false;
    }
    void colourDialogAnswers() {
        QFETCH(QString, close);
        QFETCH(bool, dark);
        TestWindow window(theme(dark));
        QVERIFY(window.exposed);
        auto answer = std::make_shared<Answer<QColor>>();
        // The answer arrives later, from the event loop, so the checks on the dialog and on done
        // have to poll instead of looking once.
        auto task = into(showColorPickerDialog(window.page, QColor(0xE8, 0x20, 0x5E)), answer);
        QTRY_COMPARE(window.dialogs(), 1);
        // The cast gives null if some other dialog is on top, and the check after it stops the
        // test before the pointer is used.
        auto* panel = dynamic_cast<ColorPickerPanel*>(window.dialog());
        QVERIFY(panel);
        QCOMPARE(test::labelText(window.dialog(), QStringLiteral("dialogTitle")), QStringLiteral("Brand colour"));
        // A new colour is chosen before every way of closing. The rows that expect no answer thus
        // show that a changed colour is dropped, not merely an untouched one.
        QTest::mouseClick(panel->presetView(), Qt::LeftButton, {}, panel->presetCentre(8));  // #00897B
        if (close == QLatin1String("use")) {
            // The shot comes before the click, because confirming closes the dialog.
            test::saveShot(&window, dark ? QStringLiteral("colour-picker-dark") : QStringLiteral("colour-picker-light"));
            QVERIFY(test::click(window.dialog(), QStringLiteral("confirm")));
        } else if (close == QLatin1String("cancel")) {
            QVERIFY(test::click(window.dialog(), QStringLiteral("cancel")));
        } else if (close == QLatin1String("scrim")) {
            window.clickScrim();
        } else {
            window.pressEscape();
        }
        QTRY_VERIFY(answer->done);
        if (close == QLatin1String("use")) {
            QVERIFY(answer->value.has_value());
            // QColor's equality also compares the colour model, so an answer still held in HSV
            // form would fail here even if it looked the same.
            QCOMPARE(*answer->value, QColor(0x00, 0x89, 0x7B));
            QCOMPARE(answer->value->alpha(), 255);
        } else {
            QVERIFY(!answer->value.has_value());
        }
    }

    // ---- logo ---------------------------------------------------------------------------------------

    void cropGeometry_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("zoom");  // about the viewport's centre
        QTest::addColumn<QRectF>("square");
        // The cut's side is the shorter side, 500, and the spare width is split evenly: (1000 -
        // 500) / 2 = 250 on the left.
        QTest::newRow("wide: the shorter side rules, middle square") << QSize(1000, 500) << 1.0 << QRectF(250, 0, 500, 500);
        QTest::newRow("square: whole") << QSize(300, 300) << 1.0 << QRectF(0, 0, 300, 300);
        QTest::newRow("tall") << QSize(200, 800) << 1.0 << QRectF(0, 300, 200, 200);
        // At zoom 6 the side is 500 / 6, about 83.3. Half of that, 500 / 12, is taken from the
        // picture's middle at (500, 250), so the square starts near (458.3, 208.3).
        QTest::newRow("zoom 6, centred") << QSize(1000, 500) << 6.0
                                         << QRectF(500 - 500 / 12.0, 250 - 500 / 12.0, 500 / 6.0, 500 / 6.0);
        // The factor 20 is held at 6, so the side is 300 / 6 = 50 and each margin is (300 - 50) /
        // 2 = 125.
        QTest::newRow("zoom past 6 stops at 6") << QSize(300, 300) << 20.0 << QRectF(125, 125, 50, 50);
        QTest::newRow("zoom below 1 stops at 1") << QSize(300, 300) << 0.2 << QRectF(0, 0, 300, 300);
    }
    void cropGeometry() {
        QFETCH(QSize, size);
        QFETCH(qreal, zoom);
        QFETCH(QRectF, square);
        CropGeometry g(size);
        // The point (160, 160) is the centre of the 320 pixel viewport. Zooming about it keeps the
        // middle of the picture in place, which is why the expected squares are all centred.
        g.zoomBy(zoom, QPointF(160, 160));
        const QRectF got = g.sourceSquare();
        // Compared with an absolute tolerance, because sides such as 500 / 6 are not exact and a
        // relative comparison has no slack where the expected value is 0.
        QVERIFY2(qAbs(got.x() - square.x()) < 1e-6 && qAbs(got.y() - square.y()) < 1e-6 &&
                     qAbs(got.width() - square.width()) < 1e-6 && qAbs(got.height() - square.height()) < 1e-6,
                 qPrintable(QStringLiteral("%1,%2 %3×%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
    }

    void cropPanStaysOnThePicture() {
        CropGeometry g(QSize(1000, 500));
        // The scale makes the shorter side fill the viewport: 320 / 500 = 0.64. The scaled picture
        // is then 640 by 320, and centring it gives a left offset of (320 - 640) / 2 = -160.
        QCOMPARE(g.base, 0.64);
        QCOMPARE(g.cw, 640.0);
        QCOMPARE(g.ch, 320.0);
        QCOMPARE(g.offset, QPointF(-160, 0));
        // The left offset would become 340 and is held at 0. Vertically the picture is just as
        // tall as the viewport, so it cannot move at all.
        g.panBy(QPointF(500, 500));  // past the left and top edges
        QCOMPARE(g.sourceSquare().topLeft(), QPointF(0, 0));
        // The lowest offset allowed is 320 - 640 = -320, and 320 / 0.64 = 500 is where the cut
        // then starts in the picture's own pixels.
        g.panBy(QPointF(-5000, -5000));
        QCOMPARE(g.sourceSquare().topLeft(), QPointF(500, 0));
    }

    void logoCropFailsOnBytesThatAreNoPicture() {
        TestWindow window;
        QVERIFY(window.exposed);
        // The failure has to reach the caller as an exception. An empty result would look the same
        // as the user cancelling.
        QVERIFY_THROWS_EXCEPTION(ImageDecodeError, test::run(showLogoCropper(window.page, QByteArray("not a picture"))));
        QVERIFY_THROWS_EXCEPTION(ImageDecodeError, test::run(showLogoCropper(window.page, QByteArray())));
        QCOMPARE(window.dialogs(), 0);
        // A cut-off PNG is no picture either.
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::red);
        // Forty bytes hold the 8 byte signature, the whole 25 byte header chunk and 7 bytes of
        // what follows. A right beginning is therefore not enough; the pixel data must be readable
        // too.
        QVERIFY_THROWS_EXCEPTION(ImageDecodeError, test::run(showLogoCropper(window.page, png(image).left(40))));
    }

    void logoCropGivesA512SquareOnWhite_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void logoCropGivesA512SquareOnWhite() {
        QFETCH(bool, dark);
        TestWindow window(theme(dark));
        QVERIFY(window.exposed);
        // 1000 × 500: blue and green outer quarters that the centred cut leaves out, a red middle with a
        // transparent hole in it.
        QImage picture(1000, 500, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        {
            // The inner block ends the painter before the picture is encoded.
            QPainter p(&picture);
            p.fillRect(0, 0, 250, 500, Qt::blue);
            p.fillRect(750, 0, 250, 500, Qt::green);
            // In the default mode, painting with a transparent colour would leave the red as it
            // was. Source mode replaces the pixels, alpha included, and so cuts the hole.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(450, 200, 100, 100, Qt::transparent);
        }
        auto answer = std::make_shared<Answer<QByteArray>>();
        auto task = into(showLogoCropper(window.page, png(picture)), answer);
        QTRY_COMPARE(window.dialogs(), 1);
        // The dialog opens before the picture is ready, so its presence alone does not mean that
        // there is something to crop.
        QTRY_VERIFY(dynamic_cast<LogoCropPanel*>(window.dialog())->hasImage());  // decoded on a worker
        QCOMPARE(test::labelText(window.dialog(), QStringLiteral("dialogTitle")), QStringLiteral("Crop your logo"));
        test::saveShot(&window, dark ? QStringLiteral("logo-crop-dark") : QStringLiteral("logo-crop-light"));
        // This differs from the colour and location pickers, where the same click closes the
        // dialog with no answer.
        window.clickScrim();  // a click beside it does not close it
        // Gives a close the chance to take effect. Without it the count on the next line could
        // pass simply because nothing had been handled yet.
        QCoreApplication::processEvents();
        QCOMPARE(window.dialogs(), 1);
        QVERIFY(test::click(window.dialog(), QStringLiteral("confirm")));
        QTRY_VERIFY(answer->done);
        QVERIFY(answer->value.has_value());
        QImage out;
        QVERIFY(out.loadFromData(*answer->value, "PNG"));
        QCOMPARE(out.size(), QSize(512, 512));
        QVERIFY(!out.hasAlphaChannel() || out.pixelColor(256, 256).alpha() == 255);
        // Scaling 500 pixels up to 512 blends neighbours slightly, so each channel may be off by
        // up to 7.
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) < 8 && qAbs(a.green() - b.green()) < 8 && qAbs(a.blue() - b.blue()) < 8;
        };
        // One output pixel covers 500 / 512 of a source pixel. Output 4 falls near source x = 250
        // + 3.9, just right of the blue quarter.
        QVERIFY(near(out.pixelColor(4, 4), Qt::red));      // no blue quarter
        // Output 507 falls near source x = 250 + 495.1 = 745.1, just left of the green that begins
        // at 750.
        QVERIFY(near(out.pixelColor(507, 507), Qt::red));  // no green quarter
        // Output 256 maps to source (500, 250), the middle of the hole, which spans 450 to 550
        // across and 200 to 300 down.
        QVERIFY(near(out.pixelColor(256, 256), Qt::white));  // the hole comes out white
    }

    // A large photo is decoded on a worker: the dialog is there at once with a spinner, the window keeps
    // turning, and the picture comes in afterwards.
    void logoCropDecodesOffTheUiThread() {
        TestWindow window;
        QVERIFY(window.exposed);
        QImage photo(6000, 4000, QImage::Format_RGB32);  // 24 megapixels
        photo.fill(Qt::darkMagenta);
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(photo.save(&buffer, "JPEG", 80));
        }
        QElapsedTimer timer;
        timer.start();
        (void)decodeImage(jpeg);
        // The plain decode is timed on the same machine first, so the limit below scales with the
        // machine's speed and is no fixed number of milliseconds.
        const qint64 fullDecode = timer.elapsed();

        auto answer = std::make_shared<Answer<QByteArray>>();
        timer.restart();
        auto task = into(showLogoCropper(window.page, jpeg), answer);
        // Covers the call alone, up to the point where the coroutine first gives control back.
        // That is the time for which the window would be frozen.
        const qint64 blocked = timer.elapsed();
        // The call may take less than half of a full decode. If that takes 200 ms, control must be
        // back before 100 ms; decoding on this thread would break the limit.
        QVERIFY2(blocked * 2 < fullDecode, qPrintable(QStringLiteral("%1 ms of %2").arg(blocked).arg(fullDecode)));
        QTRY_COMPARE(window.dialogs(), 1);
        auto* panel = dynamic_cast<LogoCropPanel*>(window.dialog());
        QVERIFY(panel);
        // Allows more than the usual five seconds of QTRY, since a slow machine may need long for
        // a picture of this size.
        QTRY_VERIFY_WITH_TIMEOUT(panel->hasImage(), 10000);
        QVERIFY(panel->useButton()->isEnabled());
        QVERIFY(panel->viewport()->isVisible());
        QVERIFY(test::click(window.dialog(), QStringLiteral("confirm")));
        QTRY_VERIFY(answer->done);
        QImage out;
        QVERIFY(answer->value && out.loadFromData(*answer->value, "PNG"));
        QCOMPARE(out.size(), QSize(512, 512));
    }

    // A picture over the pixel bound is refused from its header, with words saying why, before any dialog.
    void logoCropRefusesAHugePicture() {
        TestWindow window;
        QVERIFY(window.exposed);
        QImage tiny(8, 8, QImage::Format_RGB32);
        tiny.fill(Qt::red);
        // Starts from a valid small PNG and changes only its header, so the size check can be
        // tried without making a picture of 80 megapixels.
        QByteArray bytes = png(tiny);
        // The header claims 10000 × 8000: the width and height in the IHDR chunk, with its checksum redone.
        const auto put = [&bytes](int at, quint32 v) {
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = char((v >> (24 - 8 * i)) & 0xff);
        };
        // The data of the header chunk starts at byte 16: 8 bytes of signature, 4 of chunk length
        // and 4 of chunk type come before it. The width takes bytes 16 to 19 and the height 20 to
        // 23.
        put(16, 10000);
        put(20, 8000);
        // The PNG checksum is a CRC-32 that starts with all bits set and is inverted at the end.
        // With the old checksum left in, the picture could be refused as damaged, and the test
        // would no longer reach the size check.
        quint32 crc = 0xffffffffu;
        for (int i = 12; i < 29; ++i) {  // the chunk type and its 13 bytes of data
            // The cast to an unsigned byte matters: a negative char would be widened with ones and
            // upset the upper 24 bits.
            crc ^= quint8(bytes[i]);
            // Handles one bit per turn. Subtracting the low bit from 0 gives a mask of all ones or
            // all zeros, so the polynomial is applied only when that bit was set.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        // The checksum sits directly after the data, at bytes 29 to 32.
        put(29, crc ^ 0xffffffffu);
        // Stays empty if nothing is thrown, and the check for "too large" then fails as well.
        // Catching the error by hand is what makes its words available.
        QString message;
        try {
            test::run(showLogoCropper(window.page, bytes));
        } catch (const ImageDecodeError& e) {
            message = QString::fromUtf8(e.what());
        }
        QVERIFY2(message.contains(QStringLiteral("too large")), qPrintable(message));
        QCOMPARE(window.dialogs(), 0);
    }

    void logoCropCancelsAndSkipsAHiddenView() {
        TestWindow window;
        QVERIFY(window.exposed);
        QImage small(40, 30, QImage::Format_RGB32);
        small.fill(Qt::darkCyan);
        auto answer = std::make_shared<Answer<QByteArray>>();
        auto task = into(showLogoCropper(window.page, png(small)), answer);
        QTRY_COMPARE(window.dialogs(), 1);
        QVERIFY(test::click(window.dialog(), QStringLiteral("cancel")));
        QTRY_VERIFY(answer->done);
        QVERIFY(!answer->value.has_value());

        // Owned by the page, so it goes with the window.
        auto* gone = new QWidget(window.page);
        gone->hide();
        // The picture is the same readable one as above, so the empty answer comes from the hidden
        // parent and not from a decoding error. The call also has to finish without any user
        // action.
        QVERIFY(!test::run(showLogoCropper(gone, png(small))).has_value());
        QCOMPARE(window.dialogs(), 0);
    }

    // ---- location -----------------------------------------------------------------------------------

    void statusLineAndChipLabels() {
        QCOMPARE(LocationPickerPanel::statusText(std::nullopt), QStringLiteral("Click the map where the salon is."));
        // Coordinates are shown with six decimals, padded with zeros, so 10.85 becomes 10.850000.
        QCOMPARE(LocationPickerPanel::statusText(GeoPoint{10.85, 76.27}),
                 QStringLiteral("Pin at 10.850000, 76.270000. Click to move it."));
        // A chip shows at most the first three parts between commas; a shorter name is kept whole.
        QCOMPARE(LocationPickerPanel::chipLabel(QStringLiteral("A, B, C, D")), QStringLiteral("A, B, C"));
        QCOMPARE(LocationPickerPanel::chipLabel(QStringLiteral("Kochi")), QStringLiteral("Kochi"));
    }

    void addressesOnlyOverHttps_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://tile.example.org/1/2/3.png" << true;
        // The map tests themselves depend on this exception, because the scripted server speaks
        // plain http on 127.0.0.1.
        QTest::newRow("http to loopback") << "http://127.0.0.1:9/x" << true;
        QTest::newRow("http elsewhere") << "http://tile.example.org/1/2/3.png" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // The scheme alone does not suffice; an address with an empty host is refused as well.
        QTest::newRow("no host") << "https:///x" << false;
    }
    void addressesOnlyOverHttps() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(MapEndpoints::allowed(QUrl(url)), allowed);
    }

    void pinGivenOpensThereWithoutSearching_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pinGivenOpensThereWithoutSearching() {
        QFETCH(bool, dark);
        TestWindow window(theme(dark), nullptr, QSize(1000, 760));
        QVERIFY(window.exposed);
        auto answer = std::make_shared<Answer<GeoPoint>>();
        // The address is long enough to set off a search at opening if there were no coordinates.
        // That no search is made is therefore due to the pin.
        auto task = into(showLocationPicker(window.page, 9.9312, 76.2673, QStringLiteral("MG Road, Kochi")), answer);
        QTRY_COMPARE(window.dialogs(), 1);
        auto* panel = dynamic_cast<LocationPickerPanel*>(window.dialog());
        QVERIFY(panel);
        QCOMPARE(test::labelText(window.dialog(), QStringLiteral("dialogTitle")), QStringLiteral("Salon location on the map"));
        QCOMPARE(panel->map()->zoom(), 17.0);
        QVERIFY(panel->map()->pin().has_value());
        QVERIFY(panel->useButton()->isEnabled());
        QCOMPARE(panel->statusLabel()->text(), QStringLiteral("Pin at 9.931200, 76.267300. Click to move it."));
        QTRY_VERIFY(panel->map()->tilesShown() >= 4);
        // Checked only after tiles have arrived, when a search sent at opening would have had time
        // to reach the server.
        QCOMPARE(searches(*m_server), 0);
        const auto tileRequest = m_server->requests.first();
        QVERIFY(tileRequest.path.startsWith("/tiles/17/"));
        QVERIFY(tileRequest.headers.value("user-agent").startsWith("TavimoTileMap/"));
        // The tile under the pin at zoom 17 is among those asked for.
        const QPointF world = mercator::project(GeoPoint{9.9312, 76.2673}) * 131072.0;
        const QByteArray own = QByteArray("/tiles/17/") + QByteArray::number(int(world.x())) + "/" +
                               QByteArray::number(int(world.y())) + ".png";
        // Looks through the whole list, so the order in which the map asks for its tiles does not
        // matter.
        QVERIFY(std::any_of(m_server->requests.begin(), m_server->requests.end(),
                            [&](const auto& r) { return r.path == own; }));
        QCoreApplication::processEvents();
        test::saveShot(&window, dark ? QStringLiteral("location-pin-dark") : QStringLiteral("location-pin-light"));
        QVERIFY(test::click(window.dialog(), QStringLiteral("confirm")));
        QTRY_VERIFY(answer->done);
        QVERIFY(answer->value.has_value());
        QCOMPARE(answer->value->latitude, 9.9312);
        QCOMPARE(answer->value->longitude, 76.2673);

        // Opened again at the same place, the tiles come from the disk cache.
        m_server->requests.clear();
        // The search text is empty and the place is the same, so the second dialog needs just the
        // tiles that the first one stored.
        auto again = showLocationPicker(window.page, 9.9312, 76.2673, QString());
        QTRY_COMPARE(window.dialogs(), 1);
        auto* second = dynamic_cast<LocationPickerPanel*>(window.dialog());
        QVERIFY(second);
        QTRY_VERIFY(second->map()->tilesShown() >= 4);
        QCOMPARE(m_server->requests.size(), 0);
        window.pressEscape();
    }

    // Length counts after trimming. Three characters are too few for a search at opening but
    // enough for the search button; two send nothing either way.
    void searchAtOpening_data() {
        QTest::addColumn<bool>("latitudeOnly");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("atOnce");
        QTest::addColumn<bool>("onAsk");
        QTest::newRow("four characters") << false << "Kaloor" << true << true;
        QTest::newRow("only one coordinate counts as none") << true << "Edappally, Kochi" << true << true;
        QTest::newRow("exactly three") << false << " Goa " << false << true;
        QTest::newRow("two") << false << "  Ko  " << false << false;
    }
    void searchAtOpening() {
        QFETCH(bool, latitudeOnly);
        QFETCH(QString, query);
        QFETCH(bool, atOnce);
        QFETCH(bool, onAsk);
        m_searchBody = json("[{'display_name':'Kaloor, Kochi, Ernakulam, Kerala, India','lat':'9.9971','lon':'76.2926'}]");
        TestWindow window(theme(false), nullptr, QSize(1000, 760));
        QVERIFY(window.exposed);
        // With a latitude and no longitude the picker must act as if it had neither. The checks
        // below show it opening at the default centre, 10.85, and not at 9.9.
        auto task = showLocationPicker(window.page, latitudeOnly ? std::optional<double>(9.9) : std::nullopt,
                                       std::nullopt, query);
        QTRY_COMPARE(window.dialogs(), 1);
        auto* panel = dynamic_cast<LocationPickerPanel*>(window.dialog());
        QVERIFY(panel);
        QVERIFY(!panel->useButton()->isEnabled());
        QCOMPARE(panel->map()->zoom(), 7.0);
        QCOMPARE(panel->map()->centre().latitude, 10.85);
        if (atOnce) {
            QTRY_COMPARE(searches(*m_server), 1);
        } else {
            // Shown tiles prove that requests are getting through, so the count of zero searches
            // on the next line is not just a matter of looking too early.
            QTRY_VERIFY(panel->map()->tilesShown() > 0);  // the dialog is up and talking to the server
            QCOMPARE(searches(*m_server), 0);
            QVERIFY(test::click(window.dialog(), QStringLiteral("search")));
            if (onAsk)
                QTRY_COMPARE(searches(*m_server), 1);
            // Lets an unwanted request go out before the final count. This matters most in the row
            // where the button should send nothing.
            QCoreApplication::processEvents();
            QCOMPARE(searches(*m_server), onAsk ? 1 : 0);
        }
        // From here on the rows that searched behave alike, whether the search came from opening
        // or from the button.
        if (searches(*m_server)) {
            QTRY_VERIFY(panel->pin().has_value());
            QVERIFY(panel->chips().isEmpty());  // one place: no chips
            QCOMPARE(panel->map()->zoom(), 17.0);
            QVERIFY(panel->useButton()->isEnabled());
        }
        window.pressEscape();
    }

    void searchRequestAndResults() {
        // The coordinates come as strings in two places and as bare numbers in one, and the picker
        // has to read both kinds.
        m_searchBody = json("[{'display_name':'Lulu Mall, Edappally, Kochi, Kerala, India','lat':'10.0271','lon':'76.3083'},"
                            "{'display_name':'Lulu Hypermarket, Marine Drive, Kochi, Kerala','lat':10.1,'lon':76.2},"
                            "{'display_name':'Lulu Tower','lat':'10.2','lon':'76.1'}]");
        TestWindow window(theme(false), nullptr, QSize(1000, 760));
        QVERIFY(window.exposed);
        auto answer = std::make_shared<Answer<GeoPoint>>();
        // The text holds characters that have a meaning in a query string. Unescaped, the & would
        // end the value early and the % would start an escape.
        auto task = into(showLocationPicker(window.page, std::nullopt, std::nullopt, QStringLiteral("Lulu+Mall & Co 50%")), answer);
        QTRY_COMPARE(window.dialogs(), 1);
        auto* panel = dynamic_cast<LocationPickerPanel*>(window.dialog());
        QVERIFY(panel);
        QTRY_COMPARE(panel->results().size(), 3);

        // Taking the result of the search without a check for the end is possible because three
        // results have already come in, so a /search request must be in the log.
        const auto request = *std::find_if(m_server->requests.begin(), m_server->requests.end(),
                                           [](const auto& r) { return r.path == "/search"; });
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(decodedQ(request), QStringLiteral("Lulu+Mall & Co 50%"));
        QVERIFY2(request.query.endsWith("&format=json&limit=6&addressdetails=0") && request.query.startsWith("q="),
                 request.query.constData());
        QCOMPARE(request.headers.value("accept-language"), QByteArray("en"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Tavimo/1.1 (tavimo.app)"));

        // The first place takes the pin; every place gets a chip.
        QCOMPARE(panel->pin()->latitude, 10.0271);
        QCOMPARE(panel->chips().size(), 3);
        // The name has five parts and the chip shows the first three, the rule that chipLabel() is
        // tested for above.
        QCOMPARE(panel->chips()[0]->accessibleName(), QStringLiteral("Lulu Mall, Edappally, Kochi"));
        QCOMPARE(panel->chips()[2]->accessibleName(), QStringLiteral("Lulu Tower"));
        QVERIFY(panel->message().isEmpty());
        QVERIFY(!panel->searching());
        QTRY_VERIFY(panel->map()->tilesShown() > 0);
        test::saveShot(&window, QStringLiteral("location-search-light"));

        // A chip moves the pin and the map (coordinates as numbers too).
        QTest::mouseClick(panel->chips()[1], Qt::LeftButton);
        QCOMPARE(panel->pin()->latitude, 10.1);
        QCOMPARE(panel->map()->centre().longitude, 76.2);
        QCOMPARE(panel->map()->zoom(), 17.0);

        // Failures keep what was found and say so.
        const QList<std::tuple<int, QByteArray, QString>> failures{
            {500, "<html>Internal error</html>", QStringLiteral("Search is not available right now. Click the map to place the pin.")},
            {200, json("{'error':'rate limited'}"), QStringLiteral("Search is not available right now. Click the map to place the pin.")},
            {200, json("[1,2]"), QStringLiteral("Search is not available right now. Click the map to place the pin.")},
            {200, "[]", QStringLiteral("No place found. Try the area and city, or click the map.")},
        };
        // The cases are an error status, an object where a list is expected, a list whose items
        // are not objects, and a valid empty list. The first three count as a failed search; only
        // the last says that no place was found.
        for (const auto& [status, body, message] : failures) {
            m_searchStatus = status;
            m_searchBody = body;
            // Counting from the present number makes each round wait for its own request and not
            // be satisfied by an earlier one.
            const int before = searches(*m_server);
            QTest::keyClick(panel->searchField(), Qt::Key_Return);
            QTRY_COMPARE(searches(*m_server), before + 1);
            // The request reaching the server does not mean that the reply has been handled, so
            // the message is read only once the search has ended.
            QTRY_VERIFY(!panel->searching());
            QCOMPARE(panel->message(), message);
            QCOMPARE(panel->pin()->latitude, 10.1);  // the pin stays
            // The failed searches must leave the three old chips in place. For the empty list the
            // number of chips is not checked.
            if (body != "[]")
                QCOMPARE(panel->chips().size(), 3);
        }
        test::saveShot(&window, QStringLiteral("location-search-none-light"));

        // A first place without readable coordinates: its results stay, the pin does not move.
        m_searchStatus = 200;
        // The second place has good coordinates, yet the pin must not jump to it in place of the
        // unreadable first one.
        m_searchBody = json("[{'display_name':'Nowhere, X','lat':'north','lon':'76'},{'display_name':'Y','lat':'1','lon':'2'}]");
        QTest::keyClick(panel->searchField(), Qt::Key_Return);
        // The last search that found anything gave three results, so a size of two can come only
        // from this reply.
        QTRY_COMPARE(panel->results().size(), 2);
        QTRY_VERIFY(!panel->searching());
        QCOMPARE(panel->message(), QStringLiteral("Search is not available right now. Click the map to place the pin."));
        QCOMPARE(panel->pin()->latitude, 10.1);
        QCOMPARE(panel->chips().size(), 2);

        QVERIFY(test::click(window.dialog(), QStringLiteral("cancel")));
        QTRY_VERIFY(answer->done);
        // The panel still holds a pin at this point; cancelling drops it.
        QVERIFY(!answer->value.has_value());
    }

    void clickSetsThePinEvenWhenTilesFail() {
        // Set before the dialog opens, so that its very first tile requests already fail.
        m_tileStatus = 503;
        TestWindow window(theme(false), nullptr, QSize(1000, 760));
        QVERIFY(window.exposed);
        auto answer = std::make_shared<Answer<GeoPoint>>();
        auto task = into(showLocationPicker(window.page, std::nullopt, std::nullopt, QString()), answer);
        QTRY_COMPARE(window.dialogs(), 1);
        auto* panel = dynamic_cast<LocationPickerPanel*>(window.dialog());
        QVERIFY(panel);
        TileMap* map = panel->map();
        QTRY_VERIFY(map->tileFailures() > 0);
        QVERIFY(map->tilesFailing());
        QCOMPARE(map->tilesShown(), 0);
        // Missing tiles do not change the status line: the user can still place the pin.
        QCOMPARE(panel->statusLabel()->text(), QStringLiteral("Click the map where the salon is."));

        // A click at the middle places the pin on the map's centre and leaves the map where it is.
        const QPoint middle(map->width() / 2, map->height() / 2);
        QTest::mouseClick(map, Qt::LeftButton, {}, middle);
        QVERIFY(panel->pin().has_value());
        // Halving the size in whole numbers can miss the true centre by half a pixel. At the
        // opening zoom of 7, with tiles of 256 pixels, one pixel is 360 / 32768, about 0.011
        // degrees, so the tolerance stays under one pixel.
        QVERIFY(qAbs(panel->pin()->latitude - 10.85) < 0.01);
        QVERIFY(qAbs(panel->pin()->longitude - 76.27) < 0.01);
        QCOMPARE(map->centre().latitude, 10.85);
        QVERIFY(panel->useButton()->isEnabled());
        test::saveShot(&window, QStringLiteral("location-tiles-failed-light"));

        // A drag pans and places nothing.
        const GeoPoint pinned = *panel->pin();
        QTest::mousePress(map, Qt::LeftButton, {}, middle);
        QTest::mouseMove(map, middle + QPoint(60, 40));
        QTest::mouseRelease(map, Qt::LeftButton, {}, middle + QPoint(60, 40));
        QCOMPARE(*panel->pin(), pinned);
        // Dragging to the right pulls the map along with the pointer, which moves its centre west,
        // to a smaller longitude.
        QVERIFY(map->centre().longitude < 76.27);

        QVERIFY(test::click(window.dialog(), QStringLiteral("confirm")));
        QTRY_VERIFY(answer->done);
        QVERIFY(answer->value.has_value());
        QCOMPARE(answer->value->latitude, pinned.latitude);
        QCOMPARE(answer->value->longitude, pinned.longitude);
    }

    // Uses a bare map that is never shown. The fixed size is needed all the same, because
    // positions and places are converted relative to the widget's centre.
    void wheelAndDoubleClickZoomAroundThePointer() {
        TileMap map;
        map.resize(600, 400);
        map.setView(GeoPoint{10.85, 76.27}, 12);
        const QPointF at(450, 100);
        // Remembered before any zooming. The check comes after both steps, so a drift in either of
        // them would show.
        const GeoPoint under = map.pointAt(at);
        // An angle of 120 is one notch of an ordinary wheel, and it is worth half a zoom level: 12
        // becomes 12.5. The double click adds another half.
        QWheelEvent up(at, map.mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&map, &up);
        QCOMPARE(map.zoom(), 12.5);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, map.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(&map, &twice);
        QCOMPARE(map.zoom(), 13.0);
        // The place under the pointer stays under it.
        const QPointF still = map.positionOf(under);
        QVERIFY2(qAbs(still.x() - at.x()) < 0.01 && qAbs(still.y() - at.y()) < 0.01,
                 qPrintable(QStringLiteral("%1,%2").arg(still.x()).arg(still.y())));
        // Far out the zoom stops at the whole world; far in there is room beyond the deepest tiles.
        for (int i = 0; i < 60; ++i) {
            QWheelEvent down(at, map.mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&map, &down);
        }
        QCOMPARE(map.zoom(), TileMap::minZoom);
        map.setView(GeoPoint{10.85, 76.27}, 21);
        QCOMPARE(map.zoom(), 21.0);
    }

    void clickBesideGivesNothing() {
        TestWindow window(theme(false), nullptr, QSize(1000, 760));
        QVERIFY(window.exposed);
        auto answer = std::make_shared<Answer<GeoPoint>>();
        // Both coordinates are given, so the picker opens with a pin. Clicking beside it must
        // still give no answer.
        auto task = into(showLocationPicker(window.page, 1.0, 2.0, QString()), answer);
        QTRY_COMPARE(window.dialogs(), 1);
        window.clickScrim();
        QTRY_VERIFY(answer->done);
        QVERIFY(!answer->value.has_value());
    }

    void searchThatNeverAnswersLeavesThePickerUsable() {
        // The dialog goes while a search is out: its answer later changes nothing.
        TestWindow window(theme(false), nullptr, QSize(1000, 760));
        QVERIFY(window.exposed);
        // This handler delays only the search. Tiles are refused at once, so they play no part in
        // the timing.
        m_server->setHandler([](const ScriptedServer::Request& r) {
            ScriptedServer::Response response;
            response.body = json("[{'display_name':'Late','lat':'1','lon':'2'}]");
            response.bodyDelayMs = r.path == "/search" ? 300 : 0;
            if (r.path != "/search")
                response.status = 404;
            return response;
        });
        auto task = showLocationPicker(window.page, std::nullopt, std::nullopt, QStringLiteral("Somewhere far"));
        QTRY_COMPARE(window.dialogs(), 1);
        // Closing before the request is out would test nothing, so the test first waits until the
        // server has seen it.
        QTRY_COMPARE(searches(*m_server), 1);
        window.pressEscape();
        QTRY_COMPARE(window.dialogs(), 0);
        // Flushes the pending deletions while the reply is still on its way, so the reply finds no
        // panel to write to.
        test::flushDeletes();
        // Longer than the 300 ms delay, so the late reply arrives within this wait. The test
        // passes if handling it does no harm.
        QTest::qWait(400);
        // The server outlives this test, so the shared handler has to go back in for whatever runs
        // next.
        m_server->setHandler(m_handler);
    }
};

// Supplies main() with the application object that widgets need. The .moc file is included after
// it because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestPickers)
#include "test_pickers.moc"
