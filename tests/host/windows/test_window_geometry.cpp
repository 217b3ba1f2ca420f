// Where the Windows host first opens its window, for the work areas and DPIs that matter.
#include "window_geometry.h"

#include <QTest>

// Feeds InitialWindowGeometry one work area and DPI per row and compares the result twice: first
// the logical rectangle, then the same rectangle scaled by DpiScale and ToPhysical. The expected
// size is 90 % of the work area in logical pixels, capped at 1440x900 and centred. The functions
// are called directly, so no window is opened.
class WindowGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void initialGeometry_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QRect>("logical");
        QTest::addColumn<QRect>("physical");
        QTest::newRow("1920x1040 at 96 DPI: capped at 1440x900")
            << 0 << 0 << 1920 << 1040 << 96 << QRect(240, 70, 1440, 900) << QRect(240, 70, 1440, 900);
        QTest::newRow("1366x728 at 96 DPI: 90 %, cut to whole pixels")
            << 0 << 0 << 1366 << 728 << 96 << QRect(68, 36, 1229, 655) << QRect(68, 36, 1229, 655);
        QTest::newRow("2880x1800 at 192 DPI: logical, then doubled")
            << 0 << 0 << 2880 << 1800 << 192 << QRect(72, 45, 1296, 810) << QRect(144, 90, 2592, 1620);
        QTest::newRow("taskbar on the left and top: centred in what is left")
            << 100 << 40 << 1920 << 1080 << 96 << QRect(290, 110, 1440, 900) << QRect(290, 110, 1440, 900);
        // Shows that the logical values are cut before scaling. 2560/1.5 is 1706.67, so x is
        // (1706.67-1440)/2 = 133.33, cut to 133; 133*1.5 = 199.5 is cut again to 199. Scaling the
        // uncut value would give 200.
        QTest::newRow("150 %: 2560x1400 physical")
            << 0 << 0 << 2560 << 1400 << 144 << QRect(133, 46, 1440, 840) << QRect(199, 69, 2160, 1260);
        QTest::newRow("no DPI reported: taken as 96")
            << 0 << 0 << 1000 << 800 << 0 << QRect(50, 40, 900, 720) << QRect(50, 40, 900, 720);
        QTest::newRow("empty work area: no negative or wrapped size")
            << 0 << 0 << 0 << 0 << 96 << QRect(0, 0, 0, 0) << QRect(0, 0, 0, 0);
    }

    void initialGeometry() {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, right);
        QFETCH(int, bottom);
        QFETCH(int, dpi);
        QFETCH(QRect, logical);
        QFETCH(QRect, physical);
        // The braces take the edges left, top, right, bottom, while the QRects compared below hold
        // x, y, width and height.
        const WindowGeometry g = InitialWindowGeometry({left, top, right, bottom}, unsigned(dpi));
        QCOMPARE(QRect(int(g.x), int(g.y), int(g.width), int(g.height)), logical);
        const double scale = DpiScale(unsigned(dpi));
        QCOMPARE(QRect(ToPhysical(g.x, scale), ToPhysical(g.y, scale), ToPhysical(g.width, scale),
                       ToPhysical(g.height, scale)),
                 physical);
    }
};

QTEST_GUILESS_MAIN(WindowGeometryTest)
#include "test_window_geometry.moc"
