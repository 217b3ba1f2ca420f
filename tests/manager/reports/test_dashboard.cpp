// The dashboard: the period's days counted in calendar days, the greeting's hours, the number forms of the
// money chart, what each chart draws (and with figures no service should send), the rank lists and the
// ring; then the page on the stand-in service for the owner (money, both branches) and for the front desk
// lead, who sees no money.

#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/reports/dashboard_body.h"
#include "manager/reports/dashboard_charts.h"
#include "manager/reports/dashboard_data.h"
#include "manager/reports/dashboard_legend.h"
#include "manager/reports/dashboard_rank_list.h"
#include "manager/reports/dashboard_screen.h"
#include "manager/reports/report_colors.h"
#include "manager/widgets/loader.h"
#include "money/money.h"
#include "platform/clock.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/screen_fixture.h"
#include "support/seen.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/assets.h"
#include "widgets/chip.h"
#include "widgets/paint_util.h"
#include "widgets/section.h"
#include "widgets/stat_tile.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <QTest>
#include <ctime>

using namespace tavimo;

namespace {

// Day i carries a revenue of 1000.00 plus 50.00 for each day before it, a flat 900.00 collected,
// and i bookings. The tests below lean on all three: the last day holds the highest revenue, the
// collected line is level, and the first day has no booking and so a bar of height 0.
QList<DashboardDay> days(int n) {
    QList<DashboardDay> out;
    const QDate first(2026, 12, 1);
    for (int i = 0; i < n; ++i)
        out.append({first.addDays(i).toString(Qt::ISODate), Money(100000 + i * 5000), Money(90000), i});
    return out;
}

// Counts fall by one from 10, so the first entry is also the highest, as "10 bills" in rankLists()
// expects. Without revenue the amount is an empty optional, not a zero, which is how a list is
// told to show no amount.
QList<DashboardRank> ranks(int n, bool revenue) {
    QList<DashboardRank> out;
    for (int i = 0; i < n; ++i)
        out.append({QStringLiteral("Entry %1").arg(i + 1), 10 - i, revenue ? std::optional<Money>(Money(50000)) : std::nullopt});
    return out;
}

// Each channel may differ by up to 15, which leaves room for the soft edges of antialiased
// painting. Alpha is not compared.
bool nearColour(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 && std::abs(a.blue() - b.blue()) < 16;
}

// The zone belongs to the whole process. tzset() makes the C library read TZ again, and cleanup()
// puts Asia/Kolkata back so that a changed zone does not reach the next test.
void setZone(const char* zone) {
    qputenv("TZ", zone);
    tzset();
}

}  // namespace

// Qt Test runs the private slots as tests and calls a slot once per row when a slot of the same
// name ending in _data fills a table. Plain figures and single charts are checked first, then
// charts in a window by their rectangles and pixels, and whole pages last.
class TestDashboard : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // One server serves the whole class. Each test that needs a session makes its own SignedIn on
    // the stack, so the session is gone before the server it refers to.
    std::unique_ptr<test::TestServer> server;

private slots:
    void initTestCase() {
        // The zone comes first, so that whatever is set up after it already reads local times in
        // Asia/Kolkata.
        setZone("Asia/Kolkata");
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<test::TestServer>();
    }
    // Runs after each test and each data row, also when a check failed and the function returned
    // early. That is why the clock and the zone are put back here and not at the end of the tests
    // that change them.
    void cleanup() {
        Clock::reset();
        setZone("Asia/Kolkata");
    }

    // The week begins on Monday: 14 December 2026 is a Monday and starts its own week, while
    // Sunday the 20th goes back six days to it. The other rows take the first of the month or
    // year, which may be today itself.
    void range_data() {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::newRow("week on a Monday") << "week" << QDate(2026, 12, 14) << QDate(2026, 12, 14);
        QTest::newRow("week on a Sunday") << "week" << QDate(2026, 12, 20) << QDate(2026, 12, 14);
        QTest::newRow("year on 1 January") << "year" << QDate(2027, 1, 1) << QDate(2027, 1, 1);
        QTest::newRow("year") << "year" << QDate(2026, 12, 14) << QDate(2026, 1, 1);
        QTest::newRow("month") << "month" << QDate(2026, 12, 14) << QDate(2026, 12, 1);
        QTest::newRow("today") << "today" << QDate(2026, 12, 14) << QDate(2026, 12, 14);
        QTest::newRow("unknown reads as month") << "decade" << QDate(2026, 2, 28) << QDate(2026, 2, 1);
    }
    void range() {
        QFETCH(QString, period);
        QFETCH(QDate, today);
        QFETCH(QDate, from);
        // The range ends today for every period, so only its start differs between the rows.
        QCOMPARE(dashboardRange(period, today), std::make_pair(from, today));
    }

    // Jerusalem moves its clocks on Friday 27 March 2026: five 24-hour steps back from Saturday 00:30 land on
    // Sunday evening; the page counts days and asks from Monday.
    void weekAcrossDaylightSaving() {
        // The zone has to be set before the QDateTime is built, because its local time is read in
        // the zone of that moment. The half hour past midnight matters too: with one hour lost,
        // 120 hours back reach 23:30 of the day before, while from noon they would still land on
        // the right date.
        setZone("Asia/Jerusalem");
        Clock::setNow(QDateTime(QDate(2026, 3, 28), QTime(0, 30)));
        // Proves the set-up before the page is asked. Had the zone not taken effect, the same step
        // would give 23 March, and the checks below could no longer tell counting days from
        // counting hours.
        QCOMPARE(Clock::now().addSecs(-5 * 24 * 3600).date(), QDate(2026, 3, 22));  // the fault it avoids
        test::SignedIn owner(*server);
        owner.window();
        // The page is not put in the layout or shown: its query can be read as soon as the period
        // is set. The first two entries are the start and the end of the range.
        auto* page = new DashboardScreen(owner.scope());
        page->setPeriod(QStringLiteral("week"));
        QCOMPARE(page->query().value(0).second, QStringLiteral("2026-03-23"));
        QCOMPARE(page->query().value(1).second, QStringLiteral("2026-03-28"));
    }

    // The rows stand on both sides of each change, at 12:00 and at 17:00. Midnight already counts
    // as morning.
    void greeting_data() {
        QTest::addColumn<QTime>("at");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("11:59") << QTime(11, 59) << "Good morning";
        QTest::newRow("12:00") << QTime(12, 0) << "Good afternoon";
        QTest::newRow("16:59") << QTime(16, 59) << "Good afternoon";
        QTest::newRow("17:00") << QTime(17, 0) << "Good evening";
        QTest::newRow("00:00") << QTime(0, 0) << "Good morning";
    }
    void greeting() {
        QFETCH(QTime, at);
        QFETCH(QString, greeting);
        QCOMPARE(dashboardGreeting(at.hour()), greeting);
        // The body takes the hour as an argument and does not read the clock, so 11:59 reaches it
        // as 11. It greets with the first word of the full name, "Priya" out of "Priya Sharma".
        DashboardBody body(DashboardData{}, QJsonObject{{"name", "Glow"}}, QStringLiteral("Priya Sharma"), at.hour());
        QCOMPARE(body.greeting(), greeting + QStringLiteral(", Priya"));
    }

    // The rows above zero all fit one rule: a quarter of the maximum, rounded up to 1, 2 or 5
    // times a power of ten. So 4000 gives exactly 1000, 4001 gives 1000.25 and moves on to 2000,
    // and 12345 gives about 3086 and so 5000. Zero and below give 1, so the step can be divided
    // by.
    void niceStep_data() {
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("step");
        for (auto [m, s] : {std::pair{0.0, 1.0}, {-50.0, 1.0}, {3.0, 1.0}, {10.0, 5.0}, {40.0, 10.0}, {100.0, 50.0},
                            {1000.0, 500.0}, {4000.0, 1000.0}, {4001.0, 2000.0}, {12345.0, 5000.0}, {250000.0, 100000.0}})
            QTest::addRow("%g", m) << m << s;
    }
    void niceStep() {
        QFETCH(double, maximum);
        QFETCH(double, step);
        QCOMPARE(dashboard_chart::niceStep(maximum), step);
    }

    // The form is chosen from the value before it is rounded: 9999 still takes one decimal and
    // reads "10.0k", 10000 takes none and reads "10k", and 99999 rounds to "100k" without turning
    // into "1.0L", where L is 100000. Halves round away from zero, and negative values are not
    // shortened.
    void compact_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        const std::pair<double, const char*> cases[] = {
            {500, "500"},     {999, "999"},      {1000, "1.0k"},     {2500, "2.5k"},     {9999, "10.0k"},
            {10000, "10k"},   {99999, "100k"},   {100000, "1.0L"},   {150000, "1.5L"},   {2500000, "25.0L"},
            {-5000, "-5000"}, {1250, "1.3k"},    {0.5, "1"},         {-0.5, "-1"},       {0, "0"}};
        for (auto [v, t] : cases)
            QTest::addRow("%g", v) << v << QString::fromLatin1(t);
    }
    void compact() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(dashboard_chart::compact(value), text);
    }

    // Dots up to 14 days; the day labels every ⌈n / 6⌉ days from the first; value labels from 0 by the step.
    void moneyChart_data() {
        // With 14 days and with 15 the step is 3 days, so those two rows label the same days and
        // differ only in the dots. With 31 days it is 6, which happens to reach the last day,
        // index 30.
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("dots");
        QTest::addColumn<QList<int>>("labelled");
        QTest::newRow("3") << 3 << true << QList<int>{0, 1, 2};
        QTest::newRow("14") << 14 << true << QList<int>{0, 3, 6, 9, 12};
        QTest::newRow("15") << 15 << false << QList<int>{0, 3, 6, 9, 12};
        QTest::newRow("31") << 31 << false << QList<int>{0, 6, 12, 18, 24, 30};
    }
    void moneyChart() {
        QFETCH(int, n);
        QFETCH(bool, dots);
        QFETCH(QList<int>, labelled);
        MoneyChart chart(days(n), TavimoTheme::light());
        QCOMPARE(chart.dots(), dots);
        QCOMPARE(chart.labelledDays(), labelled);
        QCOMPARE(chart.valueLabels().first(), QStringLiteral("0"));
        // The highest figure is the last day's revenue in whole units, not in minor ones: for 3
        // days that is 1000 + 2 * 50 = 1100, and a quarter of it, 275, rounds up to a step of 500.
        QCOMPARE(chart.step(), dashboard_chart::niceStep(1000 + (n - 1) * 50.0));
    }

    // The chart shows one quiet hour before the first busy one and one after the last, cut off at
    // 0 and 23, and keeps the quiet hours in between. Midnight alone therefore gives two hours and
    // not three.
    void peak_data() {
        QTest::addColumn<QList<qint64>>("busy");  // pairs of hour, count
        QTest::addColumn<QList<int>>("hours");
        QTest::newRow("none") << QList<qint64>{} << QList<int>{};
        QTest::newRow("only midnight") << QList<qint64>{0, 4} << QList<int>{0, 1};
        QTest::newRow("only 23") << QList<qint64>{23, 2} << QList<int>{22, 23};
        QTest::newRow("10 and 18") << QList<qint64>{10, 3, 18, 6} << QList<int>{9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    }
    void peak() {
        QFETCH(QList<qint64>, busy);
        QFETCH(QList<int>, hours);
        // The chart takes one count for each hour of the day, so the pairs of the row are spread
        // over 24 zeros. With no pairs the list stays all zero, which must bring up the "noPeak"
        // child in place of bars.
        QList<qint64> counts(24, 0);
        for (int i = 0; i + 1 < busy.size(); i += 2)
            counts[busy[i]] = busy[i + 1];
        PeakChart chart(counts, TavimoTheme::light());
        QCOMPARE(chart.hours(), hours);
        QCOMPARE(bool(chart.findChild<QWidget*>(QStringLiteral("noPeak"))), hours.isEmpty());
        if (busy.size() == 4) {  // quiet hours at the low end of the blend, the busiest at the high end
            QCOMPARE(chart.colours().first(), report_colors::peakLow());
            // Colours are listed by shown hour, not by hour of the day. The shown hours begin at
            // 9, so 18 o'clock is at index 9.
            QCOMPARE(chart.colours().at(18 - 9), report_colors::peakHigh());
        }
    }

    // The bars are painted in their colour with 3 px rounded corners: the tallest bar's corner pixel is
    // the background, the pixels just inside its edges are the bar's colour. A day of 0 paints nothing.
    void roundedBars_data() {
        QTest::addColumn<bool>("peak");
        QTest::newRow("bookings per day") << false;
        QTest::newRow("peak hours") << true;
    }
    // Both charts go through the same checks by way of ChartCanvas: the peak chart holds its
    // canvas as a view, while the bookings chart is a canvas itself. Only the expected colour and
    // bar width differ.
    void roundedBars() {
        QFETCH(bool, peak);
        const ThemeData theme = TavimoTheme::light();
        QWidget window;
        window.resize(520, 260);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        ChartCanvas* view = nullptr;
        QColor colour = theme.colors.primary;
        if (peak) {
            // Hours 10 and 12 make the chart show 9 to 13. Hour 9 is quiet and gives the bar of
            // height 0 that is expected first, and 10 has half the count of 12, so that the
            // proportion can be checked.
            QList<qint64> counts(24, 0);
            counts[10] = 3;
            counts[12] = 6;
            auto* chart = new PeakChart(counts, theme, &window);
            layout->addWidget(chart);
            view = chart->view();
            colour = chart->colours().at(12 - 9);
        } else {
            auto* chart = new BookingsChart(days(5), theme, &window);
            layout->addWidget(chart);
            view = chart;
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // An exposed window need not have its bars worked out yet, so the rectangles are asked for
        // again until there are some. The list must not be empty before first() and min_element()
        // are used on it.
        QTRY_VERIFY(!view->barRects().isEmpty());
        QList<QRectF> rects = view->barRects();
        QCOMPARE(rects.first().height(), 0.0);  // the first day (or the quiet hour before) has none
        // The y axis runs downwards and the bars stand on one base line, so the tallest bar is the
        // one with the smallest top.
        const QRectF tallest = *std::min_element(rects.begin(), rects.end(), [](const QRectF& a, const QRectF& b) {
            return a.top() < b.top();
        });
        // A bar of this height leaves room for the pixels read below, which lie up to 5 px under
        // its top, and for its centre to be clear of the corners.
        QVERIFY(tallest.height() > 20);
        QCOMPARE(tallest.width(), peak ? 12.0 : 10.0);
        if (peak) {  // heights in proportion from 0 up to the busiest hour at the plot's top: 3 is half of 6
            const QRectF plot = view->plot();
            QVERIFY(std::abs(tallest.top() - plot.top()) < 1);
            QVERIFY(std::abs(tallest.bottom() - plot.bottom()) < 1);
            QVERIFY(std::abs(rects.at(10 - 9).height() * 2 - tallest.height()) < 1);
        }
        // The picture is read with the widget's own coordinates, which match its pixels only at a
        // device pixel ratio of 1.
        const QImage image = view->grab().toImage();
        // The pictures are for looking at and decide nothing. The folder must exist already,
        // because QImage::save() creates none.
        if (!qEnvironmentVariableIsEmpty("TAVIMO_SHOTS"))
            image.save(qEnvironmentVariable("TAVIMO_SHOTS") + (peak ? "/dashboard-peak-bars.png" : "/dashboard-bookings-bars.png"));
        const auto at = [&](qreal x, qreal y) { return image.pixelColor(int(std::floor(x)), int(std::floor(y))); };
        QVERIFY(nearColour(at(tallest.center().x(), tallest.center().y()), colour));
        QVERIFY(nearColour(at(tallest.left() + 1.5, tallest.top() + 5), colour));  // the side below the corner
        QVERIFY(nearColour(at(tallest.center().x(), tallest.top() + 1.5), colour));  // the middle of the top
        // With a radius of 3 the corner's arc is centred 3 px in from both edges. This point is
        // 2.7 px from that centre each way, about 3.8 px in all, and so lies outside the arc. The
        // point 1.5 px in and 5 px down is already below the curve.
        QVERIFY(!nearColour(at(tallest.left() + 0.3, tallest.top() + 0.3), colour));  // the corner itself is cut
    }

    // After the window narrows, every hour's label still stands under its bar, and the day labels of the
    // money chart run to its last labelled day, inside the view, with the value labels; a week's last
    // day, on the plot's right edge, keeps its label whole too.
    void labelsFollowTheWidth() {
        const ThemeData theme = TavimoTheme::light();
        QWidget window;
        ThemeScope::apply(&window, theme);
        window.resize(1100, 860);
        auto* layout = new QVBoxLayout(&window);
        // Hours 9 to 19 get counts from 1 to 5 and 11 is then raised to 9, so there is one clear
        // peak and no gap. With a quiet hour on either side the chart shows 8 to 20, thirteen
        // bars.
        QList<qint64> counts(24, 0);
        for (int hour = 9; hour <= 19; ++hour)
            counts[hour] = 1 + (hour * 7) % 5;
        counts[11] = 9;
        auto* peak = new PeakChart(counts, theme, &window);
        auto* money = new MoneyChart(days(30), theme, &window);
        auto* week = new MoneyChart(days(7), theme, &window);
        layout->addWidget(peak);
        layout->addWidget(money);
        layout->addWidget(week);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window is made narrow and then wider again, so labels left where an earlier width
        // had put them would show in either direction.
        for (int width : {1100, 560, 900}) {
            window.resize(width, 860);
            QTRY_COMPARE(peak->view()->width(), window.contentsRect().width() - layout->contentsMargins().left() -
                                                    layout->contentsMargins().right());
            // The wait above watches the peak chart only. This lets the two money charts deal with
            // resize events still in the queue before their rectangles are read.
            QCoreApplication::processEvents();
            const QList<QRectF> bars = peak->view()->barRects();
            const QList<QRectF> labels = peak->view()->labelRects();
            // The sizes are compared first because the loop below reads both lists by the same
            // index.
            QCOMPARE(labels.size(), bars.size());
            for (int i = 0; i < int(bars.size()); ++i)
                QVERIFY2(std::abs(labels.at(i).center().x() - bars.at(i).center().x()) < 1,
                         qPrintable(QStringLiteral("%1 px wide: \"%2\" at %3, its bar at %4")
                                        .arg(width).arg(peak->view()->labels().at(i).text)
                                        .arg(labels.at(i).center().x()).arg(bars.at(i).center().x())));
            const QList<QRectF> dates = money->view()->labelRects();
            QCOMPARE(dates.size(), money->labelledDays().size());
            const QRect inside = money->view()->rect();
            // toAlignedRect() rounds outwards to whole pixels, so a label that sticks out by a
            // fraction of a pixel already fails.
            for (const QRectF& date : dates)
                QVERIFY(inside.contains(date.toAlignedRect()));
            // Thirty days are labelled every 5 days, the last at index 25 of 29, about 86 percent
            // of the way across the plot. The limit of 75 percent leaves room for the value axis
            // beside it.
            QVERIFY(dates.last().center().x() > inside.width() * 0.75);  // the last date near the end
            for (const QRectF& value : money->view()->valueLabelRects())  // "1.5k" and the like, whole
                QVERIFY(inside.contains(value.toAlignedRect()));
            const QList<QRectF> weekDates = week->view()->labelRects();
            QCOMPARE(weekDates.size(), 4);  // days 0, 2, 4 and 6
            for (const QRectF& date : weekDates)
                QVERIFY(week->view()->rect().contains(date.toAlignedRect()));
        }
    }

    // The payment methods keep their names in a narrow card: the amount goes under a name that would not
    // fit beside it.
    void methodNamesInANarrowCard() {
        const ThemeData theme = TavimoTheme::light();
        QWidget window;
        ThemeScope::apply(&window, theme);
        window.resize(300, 240);
        auto* layout = new QVBoxLayout(&window);
        QList<std::pair<QString, Money>> methods;
        for (const char* m : {"cash", "upi", "card", "bank_transfer"})
            methods.append({QString::fromLatin1(m), Money(1234500)});
        auto* pie = new MethodsPie(methods, theme, &window);
        layout->addWidget(pie);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // findChildren() tells classes apart by their meta-object, so it cannot pick out a Legend
        // from its base class. The whole tree of widgets is walked and cast instead.
        QList<Legend*> entries;
        for (QWidget* w : pie->findChildren<QWidget*>())
            if (auto* entry = dynamic_cast<Legend*>(w))  // no meta-object of its own
                entries << entry;
        QCOMPARE(entries.size(), qsizetype(4));
        // An entry's text is the name and the amount with a dot between, and section() keeps what
        // stands before the first dot. The label on screen must equal that name in full, so a
        // shortened "Bank tra…" would fail.
        for (Legend* entry : entries) {
            const QString name = entry->text().section(QStringLiteral(" \u00b7 "), 0, 0);
            QCOMPARE(entry->shownLabel(), name);
            QVERIFY(test::seenWhole(entry));
        }
    }

    // A list shows at most 6 entries, and fewer when it has fewer. The suffix brings its own
    // leading space, so a count of 10 and " bills" read "10 bills".
    void rankLists() {
        QCOMPARE(RankList(QStringLiteral("Top services"), ranks(8, true), QStringLiteral(" sold")).shown(), 6);
        RankList staff(QStringLiteral("Employees"), ranks(2, false), QStringLiteral(" bills"));
        QCOMPARE(staff.shown(), 2);
        QStringList texts;
        for (QLabel* l : staff.findChildren<QLabel*>())
            texts << l->text();
        QVERIFY(texts.contains(QStringLiteral("10 bills")));
        QVERIFY(!texts.join(QLatin1Char('|')).contains(QStringLiteral("₹")));  // no revenue, no amount
        RankList none(QStringLiteral("Employees"), {}, QStringLiteral(" bills"));
        QCOMPARE(none.findChildren<QLabel*>().size(), 2);  // the title and "Nothing yet in this period."
    }

    void methodsRing() {
        // Methods that add up to nothing count as empty, just like no methods at all, so there is
        // no ring to divide by a total of zero.
        const QList<std::pair<QString, Money>> zero{{QStringLiteral("cash"), Money(0)}, {QStringLiteral("upi"), Money(0)}};
        QVERIFY(MethodsPie(zero, TavimoTheme::light()).empty());
        QVERIFY(MethodsPie({}, TavimoTheme::light()).empty());
        QList<std::pair<QString, Money>> seven;
        for (const char* m : {"cash", "upi", "card", "bank_transfer", "online", "wallet", "cheque"})
            seven.append({QString::fromLatin1(m), Money(12345)});
        MethodsPie pie(seven, TavimoTheme::light());
        QVERIFY(!pie.empty());
        // The legend keeps the order of the methods given. The name is made readable from its key,
        // "bank_transfer" becoming "Bank transfer", and 12345 minor units read as 123.45.
        QCOMPARE(pie.legend().at(3), QStringLiteral("Bank transfer · ₹123.45"));
        // The colours start over after six methods, so the seventh shares its colour with the
        // first.
        QCOMPARE(report_colors::method(6), report_colors::method(0));
    }

    // Absent amounts read as 0; an amount that is no amount fails the whole reply.
    void readsReply() {
        // The reply leaves out some fields, sends null for one and gives only two peak hours. The
        // hours must be filled up to 24, since the charts look them up by hour, and a missing
        // count reads "0".
        const QJsonObject reply = QJsonDocument::fromJson(R"({"money":{"netRevenue":"1500.50","byMethod":[{"method":"cash","amount":"20.25"}]},
            "bookings":{"total":3},"series":[{"date":"2026-12-01","revenue":"10.00","collected":null,"bookings":2}],
            "peakHours":[0,1],"topServices":[{"name":"Cut","count":4}],"employees":[{"name":"Asha","invoices":2,"revenue":"99.00"}]})")
                                      .object();
        const DashboardData d = readDashboard(reply, QStringLiteral("INR"));
        QCOMPARE(d.money->netRevenue.minor(), 150050);
        QCOMPARE(d.money->expenses.minor(), 0);
        QCOMPARE(d.series.first().collected.minor(), 0);
        QCOMPARE(d.peakHours.size(), 24);
        QCOMPARE(d.count("total"), QStringLiteral("3"));
        QCOMPARE(d.count("pending"), QStringLiteral("0"));
        // A rank without revenue stays an empty optional and does not become 0 as the absent
        // expenses do, so "not told" can be kept apart from "nothing earned".
        QVERIFY(!d.topServices.first().revenue);
        QCOMPARE(d.employees.first().revenue->minor(), 9900);
        // The copy is separate from the good reply and gets a new money block. Its amount has a
        // thousands comma, which is not accepted, and the exception means that no half-read data
        // comes back.
        QJsonObject bad = reply;
        bad[QStringLiteral("money")] = QJsonObject{{"netRevenue", "1,500.50"}};
        QVERIFY_THROWS_EXCEPTION(MoneyFormatError, readDashboard(bad, QStringLiteral("INR")));
    }

    // A loss keeps its sign with its amount however narrow the tile: the caption wraps before the words'
    // amount, never between "-" and the digits.
    void lossKeepsItsSign() {
        const QJsonObject reply = QJsonDocument::fromJson(R"({"money":{"expenses":"5000.00","estimatedProfit":"-1234.50"}})").object();
        const DashboardData d = readDashboard(reply, QStringLiteral("INR"));
        DashboardBody body(d, QJsonObject{{"name", "Glow"}}, QStringLiteral("Asha"), 10);
        StatTile* expenses = nullptr;
        // Other widgets may carry the same object name, so the name alone is not enough and the
        // cast picks the tile.
        for (QWidget* w : body.findChildren<QWidget*>(QStringLiteral("Expenses")))
            if (auto* t = dynamic_cast<StatTile*>(w))
                expenses = t;
        QVERIFY(expenses);
        const QFont font = ThemeData::font(TextRole::BodySmall);
        // The widths tried run from 60 px, in steps of 3, to a little past the width of the
        // caption on one line, so each place where a line can break comes up. A line ending in
        // "profit" would have left its amount on the next.
        const qreal one = QFontMetricsF(font).horizontalAdvance(expenses->caption());
        for (int width = 60; width < one + 8; width += 3) {
            const QStringList lines = paint::wrapLines(expenses->caption(), font, width, 3);
            for (const QString& line : lines)
                QVERIFY2(!line.trimmed().endsWith(QLatin1Char('-')) && !line.trimmed().endsWith(QLatin1String("profit")),
                         qPrintable(QStringLiteral("at %1 px: %2").arg(width).arg(lines.join(QLatin1String(" | ")))));
        }
        // Makes sure the loss really is in the caption. Without the amount the loop above would
        // pass with nothing to part.
        QVERIFY(expenses->caption().contains(QStringLiteral("1,234.50")));
    }

    // The owner: money tiles, the money chart, the ring; the chip drops the branch and says so.
    void ownerPage() {
        // Only the time of day is fixed, for the "Good morning" checked below. The date stays the
        // real one.
        Clock::setNow(QDateTime(QDate::currentDate(), QTime(10, 15)));
        test::SignedIn owner(*server);
        for (bool dark : {false, true}) {
            owner.window(dark, QSize(1280, 1280));
            auto* page = new DashboardScreen(owner.scope());
            owner.scope()->layout()->addWidget(page);
            const qint64 branch = *owner.state().branchId();
            // The key is built from the period, the all-branches switch and the branch, so a
            // change of any of them gives a different key. The chip below turns only the middle
            // part to true, and the branch stays in the key although the query drops it.
            QCOMPARE(page->loaderKey(), QStringLiteral("month-false-%1").arg(branch));
            QCOMPARE(page->query().last(), std::make_pair(QStringLiteral("branchId"), QString::number(branch)));
            QVERIFY(page->subtitle().endsWith(QStringLiteral(" · Indiranagar")));
            // The body exists only once the reply has been read, so its presence is the sign that
            // the tiles and charts can be looked for.
            QTRY_VERIFY_WITH_TIMEOUT(page->findChild<DashboardBody*>(), 10000);
            QVERIFY(test::shown<StatTile>(page, QStringLiteral("Net revenue")));
            QVERIFY(test::shown(page, QStringLiteral("moneyChart")));
            QVERIFY(test::shown(page, QStringLiteral("methodsPie")));
            QVERIFY(!test::shown(page, QStringLiteral("bookingsChart")));
            QCOMPARE(page->findChild<DashboardBody*>()->greeting().left(13), QStringLiteral("Good morning,"));
            QTest::qWait(100);
            test::saveShot(page->window(), dark ? QStringLiteral("dashboard-dark") : QStringLiteral("dashboard"));
            // The steps with the chip and the year are run once, in the light round, which comes
            // first.
            if (dark)
                continue;
            auto* chip = test::shown<Chip>(page, QStringLiteral("allBranches"));
            QVERIFY(chip);
            QVERIFY(test::click(chip));
            QVERIFY(page->allBranches());
            QCOMPARE(page->query().size(), 2);  // no branchId
            QVERIFY(page->subtitle().endsWith(QStringLiteral(" · all branches")));
            QCOMPARE(page->loaderKey(), QStringLiteral("month-true-%1").arg(branch));
            page->setPeriod(QStringLiteral("year"));
            // Both conditions are needed: a page can still be in view from the load before while
            // the new figures are on their way.
            QTRY_VERIFY_WITH_TIMEOUT(page->loader()->view() == Loader::View::Page && !page->loader()->isLoading(), 10000);
            QTest::qWait(100);
            test::saveShot(page->window(), QStringLiteral("dashboard-year-all"));
        }
    }

    // A member without the money permission gets no money block: no money tiles, bookings per day, no ring.
    void withoutMoney() {
        test::SignedIn lead(*server, {.login = QStringLiteral("farah@glowgrace.example")});
        for (bool dark : {false, true}) {
            lead.window(dark, QSize(1280, 900));
            auto* page = new DashboardScreen(lead.scope());
            lead.scope()->layout()->addWidget(page);
            // The wait matters most for the checks that something is absent, which would also pass
            // on a page that has not loaded yet.
            QTRY_VERIFY_WITH_TIMEOUT(page->findChild<DashboardBody*>(), 10000);
            QVERIFY(!test::shown<StatTile>(page, QStringLiteral("Net revenue")));
            QVERIFY(test::shown<StatTile>(page, QStringLiteral("Bookings")));
            QVERIFY(test::shown(page, QStringLiteral("bookingsChart")));
            QVERIFY(!test::shown(page, QStringLiteral("methodsPie")));
            QVERIFY(test::shown(page, QStringLiteral("Top services")));
            // Reads as "if the chip is shown, there is more than one branch". A member of a single
            // branch has nothing to switch to.
            QVERIFY(!test::shown<Chip>(page, QStringLiteral("allBranches")) || lead.state().branches().size() > 1);
            QTest::qWait(100);
            test::saveShot(page->window(), dark ? QStringLiteral("dashboard-no-money-dark") : QStringLiteral("dashboard-no-money"));
        }
    }

    // Figures a service should never send still draw: no day, one day, losses only, amounts and counts
    // near the largest a reply can hold, refunds only. Nothing divides by zero (every rectangle is finite
    // and inside its chart), the value axis keeps a handful of labels however far the values run, and a
    // chart with nothing to show says so.
    void badFigures_data() {
        // Each row is a raw reply and the object names that must be on screen for it. A reply
        // without a "money" block gets the bookings chart, as the last two rows do, and one with
        // it gets the money chart even when the block is nearly empty.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("shown");
        const QByteArray zeroPeak = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";
        QTest::newRow("no days") << QByteArray(R"({"money":{"byMethod":[]},"series":[],"peakHours":)" + zeroPeak + "}")
                                 << QStringList{"moneyChart", "noPeak", "noPayments"};
        QTest::newRow("one day") << QByteArray(R"({"money":{"byMethod":[{"method":"cash","amount":"42.00"}]},
            "series":[{"date":"2026-03-01","revenue":"42.00","collected":"42.00","bookings":1}],
            "peakHours":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,7]})")
                                 << QStringList{"moneyChart", "peakChart", "methodsPie"};
        QTest::newRow("losses and refunds only") << QByteArray(R"({"money":{"byMethod":[{"method":"cash","amount":"-900.00"}]},
            "series":[{"date":"2026-03-01","revenue":"-1500000000.00","collected":"-20.00","bookings":0},
                      {"date":"2026-03-02","revenue":"-3.00","collected":"0.00","bookings":0}],"peakHours":)" + zeroPeak + "}")
                                                 << QStringList{"moneyChart", "noPeak", "noPayments"};
        // The large amounts and the count of 1000000000000 do not fit in 32 bits. The second
        // payment is so small that its slice is next to nothing, and the revenues lie equally far
        // above and below zero.
        QTest::newRow("huge amounts") << QByteArray(R"({"money":{"byMethod":[{"method":"cash","amount":"9999999999.99"},
            {"method":"upi","amount":"0.01"}]},
            "series":[{"date":"2026-03-01","revenue":"9999999999.99","collected":"0.00","bookings":1},
                      {"date":"2026-03-02","revenue":"-9999999999.99","collected":"0.01","bookings":2}],
            "peakHours":[0,0,0,0,0,0,0,0,0,0,1000000000000,1,0,0,0,0,0,0,0,0,0,0,0,0]})")
                                      << QStringList{"moneyChart", "peakChart", "methodsPie"};
        QTest::newRow("bookings: huge and negative") << QByteArray(R"({"series":[
            {"date":"2026-03-01","bookings":1000000000000},{"date":"2026-03-02","bookings":-5},
            {"date":"2026-03-03","bookings":3}],"peakHours":[-4,0,0,0,0,0,0,0,0,0,2,0,0,0,0,0,0,0,0,0,0,0,0,0]})")
                                                     << QStringList{"bookingsChart", "peakChart"};
        QTest::newRow("bookings: no days") << QByteArray(R"({"series":[],"peakHours":)" + zeroPeak + "}")
                                           << QStringList{"bookingsChart", "noPeak"};
    }
    void badFigures() {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, shown);
        const QJsonObject answer = QJsonDocument::fromJson(reply).object();
        // Text that does not parse gives an empty object, and an empty reply would draw without
        // trouble. A slip in a row's JSON must fail here and not pass as a test.
        QVERIFY(!answer.isEmpty());
        const DashboardData figures = readDashboard(answer, QStringLiteral("INR"));
        QWidget window;
        ThemeScope::apply(&window, TavimoTheme::light());
        auto* layout = new QVBoxLayout(&window);
        auto* body = new DashboardBody(figures, QJsonObject{{"name", "Glow"}}, QStringLiteral("Asha"), 10, &window);
        layout->addWidget(body);
        window.resize(1280, 1400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const QString& name : shown)
            QVERIFY2(test::shown(&window, name), qPrintable(name));
        // Grabbing paints the whole tree of widgets, so the painting code runs for these figures
        // too and not only the layout.
        const QImage image = window.grab().toImage();
        QVERIFY(!image.isNull());
        // NaN and infinity are ruled out before the comparison. The two corners are tested as
        // points because QRectF::contains() refuses an empty rectangle, and half a pixel of leeway
        // takes up rounding at the plot's edge.
        const auto finiteInside = [](const QRectF& r, const QRectF& room) {
            const QRectF around = room.adjusted(-0.5, -0.5, 0.5, 0.5);  // a bar of 0 is an empty rectangle
            return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
                   std::isfinite(r.bottom()) && around.contains(r.topLeft()) && around.contains(r.bottomRight());
        };
        // The canvases are counted so that the loop cannot pass by finding none to check.
        int canvases = 0;
        for (QWidget* w : body->findChildren<QWidget*>()) {
            auto* canvas = dynamic_cast<ChartCanvas*>(w);
            if (!canvas)
                continue;
            ++canvases;
            const QRectF plot = canvas->plot();
            QVERIFY(!plot.isEmpty());
            for (const QRectF& bar : canvas->barRects())
                QVERIFY2(finiteInside(bar, plot), qPrintable(canvas->objectName()));
            QVERIFY(canvas->valueLabelRects().size() <= 8);
            // Labels may stand outside the canvas by up to 200 px here. The check is for positions
            // that have run away, while labelsFollowTheWidth() holds sensible figures to the exact
            // edge.
            for (const QList<QRectF>& texts : {canvas->labelRects(), canvas->valueLabelRects()})
                for (const QRectF& text : texts)
                    QVERIFY2(finiteInside(text, QRectF(canvas->rect()).adjusted(-200, -200, 200, 200)),
                             qPrintable(canvas->objectName()));
        }
        QVERIFY(canvases >= 1);
    }

    // Amounts at the ends of what a Money holds, beyond any reply: a value axis of a handful of labels
    // and every day at a finite place.
    void extremeAmounts() {
        // The gap between the largest and the smallest qint64 does not fit in a qint64, and the
        // smallest has no positive counterpart. Both lines get an extreme, revenue at both ends
        // and collected at the low one.
        QList<DashboardDay> series = days(3);
        series[0].revenue = Money(std::numeric_limits<qint64>::max());
        series[1].revenue = Money(std::numeric_limits<qint64>::min());
        series[2].collected = Money(std::numeric_limits<qint64>::min());
        MoneyChart chart(series, TavimoTheme::light());
        // The chart is never shown, so no layout gives it a size and it is set by hand. grab() at
        // the end paints it all the same.
        chart.resize(600, 260);
        QVERIFY(chart.valueLabels().size() >= 2 && chart.valueLabels().size() <= 8);
        for (int day = 0; day < 3; ++day) {
            // position() takes whole units. The minor amount is made a double before it is
            // divided, so nothing is cut off or overflows on the way.
            const QPointF at = chart.view()->position(day, double(series.at(day).revenue.minor()) / 100);
            QVERIFY(std::isfinite(at.x()) && std::isfinite(at.y()));
        }
        QVERIFY(!chart.grab().isNull());
    }

    // A dot of 6 px on each day up to 14 days, none from 15: 2 px under a flat line's middle is the dot's
    // colour with dots and not without.
    void moneyDots_data() {
        QTest::addColumn<int>("n");
        QTest::newRow("14 days, dots") << 14;
        QTest::newRow("15 days, no dots") << 15;
    }
    void moneyDots() {
        QFETCH(int, n);
        QWidget window;
        const ThemeData theme = TavimoTheme::light();
        ThemeScope::apply(&window, theme);
        auto* layout = new QVBoxLayout(&window);
        auto* money = new MoneyChart(days(n), theme, &window);  // collected: 900 on every day
        layout->addWidget(money);
        window.resize(700, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = money->view()->grab().toImage();
        // On the third day revenue is 1100 against 900 collected, so the other line runs well
        // above this point and cannot colour the pixels read here.
        const QPointF day = money->view()->position(2, 900);
        const QColor colour = report_colors::collected();
        QVERIFY(nearColour(image.pixelColor(int(std::floor(day.x())), int(std::floor(day.y()))), colour));  // the line
        // The rounding picks the pixel whose centre is 1.5 to 2.5 px below the line and at most
        // half a pixel to the side. That is at most about 2.55 px from the day's point, inside a
        // dot of radius 3, and clear of the line itself.
        const QColor under = image.pixelColor(int(std::round(day.x() - 0.5)), int(std::round(day.y() + 1.5)));
        QCOMPARE(nearColour(under, colour), money->dots());
        // The check above only shows that the painting agrees with dots(). This one ties dots() to
        // the number of days.
        QCOMPARE(money->dots(), n <= 14);
    }

    // The ring: 62 px out and a hole of 36, cash clockwise from the top over the right half, UPI the left,
    // the seam at the top 2 px of the card's colour.
    void ringSlices() {
        const ThemeData theme = TavimoTheme::light();
        QWidget window;
        ThemeScope::apply(&window, theme);
        auto* layout = new QVBoxLayout(&window);
        // Two equal amounts give two half rings, so the seam at the top and the sides can be
        // checked at fixed places.
        auto* pie = new MethodsPie({{QStringLiteral("cash"), Money(5000)}, {QStringLiteral("upi"), Money(5000)}}, theme, &window);
        layout->addWidget(pie);
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(pie->ring());
        const QImage image = pie->ring()->grab().toImage();
        // Fixes the centre at 70, 70 for the pixels below. It also shows that one widget pixel is
        // one picture pixel, as the offsets need.
        QCOMPARE(image.size(), QSize(140, 140));
        const auto at = [&](int x, int y) { return image.pixelColor(70 + x, 70 + y); };
        const QColor cash = report_colors::method(0);
        const QColor upi = report_colors::method(1);
        // The radii lie near the hole, halfway (49 is the middle of 36 and 62) and near the outer
        // edge. Pixel r covers r to r + 1 right of the centre, so its mirror on the left is -r -
        // 1: 40 pairs with -41.
        for (int r : {40, 49, 58}) {
            QVERIFY2(nearColour(at(r, 0), cash), qPrintable(QString::number(r)));
            QVERIFY2(nearColour(at(-r - 1, 0), upi), qPrintable(QString::number(r)));
        }
        // 32 and 66 are each 4 px away from an edge of the ring, far enough that its soft border
        // does not colour them.
        for (int r : {0, 32, 66}) {  // the hole and outside the ring
            QVERIFY(!nearColour(at(r, 0), cash));
            QVERIFY(!nearColour(at(-r - 1, 0), upi));
        }
        // The seam reaches 1 px to each side of the centre line, and the pixel at 0 lies within
        // it. The pixels at 3 and -4 mirror each other and start 2 px beyond the seam, where the
        // slices must have their full colour.
        QVERIFY(nearColour(at(0, -49), theme.colors.surface));
        QVERIFY(nearColour(at(3, -49), cash));
        QVERIFY(nearColour(at(-4, -49), upi));
    }
};

// Makes the application object the widgets need and runs the class. Because a Q_OBJECT class is
// defined in this source and not in a header, its generated .moc has to be included after it.
QTEST_MAIN(TestDashboard)
#include "test_dashboard.moc"
