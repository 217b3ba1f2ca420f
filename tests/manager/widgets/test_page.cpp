// The page frame, the columns of list tables, and the date-range button with its picker, driven by clicks.

#include "manager/widgets/cross_fade.h"
#include "manager/widgets/list_table.h"
#include "manager/widgets/page.h"
#include "platform/clock.h"
#include "platform/reduce_motion.h"
#include "support/paint_counter.h"
#include "support/test_env.h"
#include "toolkit_fixture.h"
#include "widgets/assets.h"
#include "widgets/brand.h"

#include <QAbstractItemView>
#include <QGraphicsDropShadowEffect>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QListView>
#include <QRegularExpression>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace tavimo;
using tavimo::test::TestWindow;

// Needed so that a list of ints can travel as a test-data column and come back through QFETCH. It
// has to stand outside the namespaces and before the first use of the type as a column.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// Clicks the cell of `day` in the calendar's grid (the day of the month shown, not a neighbour's).
bool clickDay(RangeCalendar* calendar, QDate day) {
    // The month is turned first because the search below goes by day number alone, and would
    // otherwise find the same number in another month.
    calendar->setCurrentPage(day.year(), day.month());
    auto* view = calendar->findChild<QTableView*>();
    if (!view)
        return false;
    QAbstractItemModel* model = view->model();
    // Row 0 is left out of the search, so row 1 is the first week and rows 5 and 6 are the last
    // two.
    for (int row = 1; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const int shown = model->data(index, Qt::DisplayRole).toInt();
            // The grid pads the month with days of the ones beside it. A 30 in row 1 belongs to
            // the previous month, and a 4 in row 6 to the next. The bounds hold for any month: its
            // own days in row 1 stop at 7 and in row 5 start no lower than 22, while the next
            // month's days reach 14 at most.
            const bool neighbour = (row <= 1 && shown > 20) || (row >= 5 && shown < 15);
            if (shown == day.day() && !neighbour) {
                // The click goes to the viewport, which is what receives a view's mouse events.
                // True means that the cell was found and clicked, not that the calendar took the
                // day, so callers check the calendar afterwards.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
                return true;
            }
        }
    return false;
}

// A list row painted in the header's columns, as the pages' delegates do.
class RowDelegate : public QStyledItemDelegate {
public:
    // The weights are kept as a member of the delegate's own, so a later change to the header's
    // columns does not reach rows already set up. The parent has to be a widget, since painting
    // finds the theme through it.
    explicit RowDelegate(const ColumnWeights& columns, QObject* parent) : QStyledItemDelegate(parent), m_columns(columns) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ThemeData& theme = ThemeScope::of(qobject_cast<QWidget*>(parent()));
        // The view hands the same painter to row after row, so pen and font are put back at the
        // end.
        p->save();
        p->setPen(theme.colors.outlineVariant);
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->setPen(theme.colors.onSurface);
        p->setFont(ThemeData::font(TextRole::BodyMedium));
        // A row's text holds its cells joined by '|', in the order of the header's columns:
        // "INV-0042|Asha Rao|Paid|..." fills four.
        const QStringList cells = index.data().toString().split(QLatin1Char('|'));
        const QList<QRect> rects = m_columns.textCells(option.rect);
        // Stops at the shorter of the two lists, so a row with missing or extra cells paints what
        // fits. The last column, counted by the header and not by the row's text, is aligned
        // right, as amounts are.
        for (qsizetype i = 0; i < rects.size() && i < cells.size(); ++i)
            p->drawText(rects[i], int((i == rects.size() - 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter), cells[i]);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(100, 48); }

private:
    ColumnWeights m_columns;
};

// A view of one colour that counts its paints and the clicks it receives.
class Swatch : public QWidget {
public:
    // The public counters are read directly by the fade tests: paints show whether a switch made a
    // view draw again, clicks show which view is on top for the mouse.
    explicit Swatch(QColor colour) : m_colour(colour) {}
    int paints = 0;
    int clicks = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), m_colour);
    }
    // The base handler is not called, so the press stays accepted here and does not travel on to
    // the parent.
    void mousePressEvent(QMouseEvent*) override { ++clicks; }

private:
    QColor m_colour;
};

// A click where the window system would deliver it: at `at` of `widget`, hit-tested from the window.
void clickThroughWindow(QWidget* widget, QPoint at) {
    // Sending the click to the native window and not to the widget makes Qt look up what lies at
    // that point. Anything covering the widget that takes mouse input would get the click instead,
    // which a click sent straight to the widget could not reveal. The window must already have
    // been created, or it has no handle.
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {}, widget->mapTo(widget->window(), at));
}

}  // namespace

// Checks the page widgets through real windows: geometry after layout, clicks, and pixels grabbed
// from the window. Motion is reduced for the whole run, so a test that needs a running fade lifts
// the override and sets it again itself. Tests that depend on today's date pin the clock first,
// and cleanup releases it. Functions ending in _data supply the rows for the test of the same
// name.
class TestPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
    }
    // Runs after each test and each data row. The clock goes back to normal, and widgets waiting
    // for deferred deletion are destroyed here so that they do not live on into the next test.
    void cleanup() {
        Clock::reset();
        test::flushDeletes();
    }

    void columnsShareTheRowByWeight_data() {
        QTest::addColumn<QList<int>>("weights");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("edges");
        // The inset is 16 on each side, so 732 leaves 700 for 7 shares of 100: widths 300, 200 and
        // 200, counted from 16.
        QTest::newRow("3, 2, 2 of 700 between the insets") << QList<int>{3, 2, 2} << 732 << QList<int>{16, 316, 516, 716};
        // 100 pixels in thirds: the inner edges fall at 33.3 and 66.7, rounded to 33 and 67. The
        // widths are 33, 34 and 33, which still add up to 100.
        QTest::newRow("thirds that do not divide: no pixel lost") << QList<int>{1, 1, 1} << 132 << QList<int>{16, 49, 83, 116};
        QTest::newRow("all zero: equal shares") << QList<int>{0, 0} << 232 << QList<int>{16, 116, 216};
        // The first column gets no width and both its edges sit at 16; the other takes all 100.
        QTest::newRow("a negative weight counts as 0") << QList<int>{-4, 1} << 132 << QList<int>{16, 16, 116};
        // 20 less two insets is below zero, which counts as no room: every edge stays at the left
        // inset and none runs backwards.
        QTest::newRow("narrower than the insets") << QList<int>{1, 1} << 20 << QList<int>{16, 16, 16};
        // Without columns there are no edges at all, not even the inset, hence the qMax in the
        // cell count below.
        QTest::newRow("no columns") << QList<int>{} << 500 << QList<int>{};
    }
    void columnsShareTheRowByWeight() {
        QFETCH(QList<int>, weights);
        QFETCH(int, width);
        QFETCH(QList<int>, edges);
        const ColumnWeights columns(weights);
        QCOMPARE(columns.edges(width), edges);
        // Edges are measured from the row's own left side, while cells are placed in the given
        // rectangle. The offset of 100 shows that the two are added up.
        const QList<QRect> cells = columns.cells(QRect(100, 40, width, 48));
        QCOMPARE(cells.size(), qMax<qsizetype>(0, edges.size() - 1));
        for (qsizetype i = 0; i < cells.size(); ++i) {
            QCOMPARE(cells[i].left(), 100 + edges[i]);
            QCOMPARE(cells[i].width(), edges[i + 1] - edges[i]);
            QCOMPARE(cells[i].height(), 48);
        }
    }

    // Columns of numbers keep their least width: the names give way first, then numbers wider than they
    // need; a row narrower than every least width together folds the columns that may fold.
    void columnsKeepNumbersWhole_data() {
        QTest::addColumn<QList<int>>("weights");
        QTest::addColumn<QList<int>>("minimums");  // 0: a name
        QTest::addColumn<QList<int>>("folds");     // the column each folds under, -1 for none
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("folded");
        // 500 pixels split 3 to 2 give 300 and 200, well above the least width of 50, so the
        // weights stand.
        QTest::newRow("wide enough: by weight") << QList<int>{3, 2} << QList<int>{0, 50} << QList<int>{} << 532 << false;
        // By weight the 250 pixels would split 150 and 100. The number needs 150, so the name
        // gives up the 50 that are missing.
        QTest::newRow("the name gives way") << QList<int>{3, 2} << QList<int>{0, 150} << QList<int>{} << 282 << false;
        // By weight the 200 pixels split into about 33, 133 and 33. The last column is short of
        // its 60, and the middle one has far more than its 50, so the middle one pays.
        QTest::newRow("a roomy number gives its surplus")
            << QList<int>{1, 4, 1} << QList<int>{0, 50, 60} << QList<int>{} << 232 << false;
        // Every column has a least width and the last has a pixel to spare: the rounding's rest is taken
        // where there is room, never from a column already at its least.
        QTest::newRow("all numbers, the rest of the rounding")
            << QList<int>{3, 2, 2, 2, 2, 2, 2, 3} << QList<int>{187, 85, 79, 66, 74, 87, 57, 172} << QList<int>{} << 1072
            << false;
        // The fold list names a target for each column: here column 3 folds under column 2 and the
        // others never fold. At 330 only 298 pixels are left between the insets.
        QTest::newRow("too narrow: the balance folds under the total")
            << QList<int>{3, 2, 2, 2} << QList<int>{0, 80, 80, 80} << QList<int>{-1, -1, -1, 2} << 330 << true;
        // The same columns with 468 pixels: each number gets 104 by weight, so having a fold
        // target must not by itself make a column fold.
        QTest::newRow("room for all: nothing folds")
            << QList<int>{3, 2, 2, 2} << QList<int>{0, 80, 80, 80} << QList<int>{-1, -1, -1, 2} << 500 << false;
    }
    void columnsKeepNumbersWhole() {
        QFETCH(QList<int>, weights);
        QFETCH(QList<int>, minimums);
        QFETCH(QList<int>, folds);
        QFETCH(int, width);
        QFETCH(bool, folded);
        ColumnWeights columns(weights);
        // Both loops run over the lists given, so an empty fold list leaves the columns as they
        // were constructed.
        for (int i = 0; i < minimums.size(); ++i)
            columns.setMinimum(i, minimums[i]);
        for (int i = 0; i < folds.size(); ++i)
            columns.setFold(i, folds[i]);
        QCOMPARE(columns.folds(width), folded);
        const QList<int> edges = columns.edges(width);
        QCOMPARE(edges.size(), weights.size() + 1);
        QCOMPARE(edges.front(), ColumnWeights::defaultInset);
        QCOMPARE(edges.back(), width - ColumnWeights::defaultInset);  // no pixel lost or added
        // A folded column must give up its width entirely and ask for none, so the checks for room
        // below do not apply to it. Every other column must hold its least width.
        for (int i = 0; i < columns.count(); ++i) {
            const int cell = edges[i + 1] - edges[i];
            if (folded && columns.foldedUnder(i) >= 0) {
                QCOMPARE(cell, 0);
                QCOMPARE(columns.leastAt(i, width), 0);
                continue;
            }
            const int least = columns.leastAt(i, width);
            QVERIFY(least >= columns.minimum(i));
            // The gap is asked for only between columns, so the last one needs just its least
            // width. A name has no least width but must still keep at least a pixel.
            if (least > 0)
                QVERIFY2(cell >= least + (i + 1 < columns.count() ? ColumnWeights::gap : 0),
                         qPrintable(QStringLiteral("column %1: %2 px").arg(i).arg(cell)));
            else
                QVERIFY(cell > 0);
        }
    }

    void columnUnderAPoint() {
        // The weights and width of the first row of the sharing test, so the edges are 16, 316,
        // 516 and 716. A column owns its left edge but not its right one: 315 is still column 0,
        // 316 is already column 1, and 716 lies in the right inset.
        const ColumnWeights columns({3, 2, 2});
        QCOMPARE(columns.columnAt(10, 732), -1);  // in the inset
        QCOMPARE(columns.columnAt(16, 732), 0);
        QCOMPARE(columns.columnAt(315, 732), 0);
        QCOMPARE(columns.columnAt(316, 732), 1);
        QCOMPARE(columns.columnAt(715, 732), 2);
        QCOMPARE(columns.columnAt(716, 732), -1);
    }

    // The labels decide the number of columns: a missing weight becomes 1, and a surplus one is
    // dropped.
    void headerTakesOneWeightPerLabel() {
        const TableHeader longer({QStringLiteral("Name"), QStringLiteral("Phone"), QStringLiteral("Visits")}, {3, 2});
        QCOMPARE(longer.columns().weights(), (QList<int>{3, 2, 1}));
        const TableHeader shorter({QStringLiteral("Name")}, {3, 2, 2});
        QCOMPARE(shorter.columns().weights(), QList<int>{3});
    }

    void scaffoldLaysOutHeaderActionsAndBody() {
        TestWindow window;
        auto* page = new PageScaffold(QStringLiteral("Customers"), QStringLiteral("Everyone who visited"));
        auto* first = new QPushButton(QStringLiteral("Export"));
        auto* second = new QPushButton(QStringLiteral("New customer"));
        page->setHeaderActions({first, second});
        auto* body = new QWidget;
        page->setBody(body);
        window.put(page);
        // The positions below are settled only once the window has been shown and laid out, so
        // this wait has to come first.
        QTRY_VERIFY(body->isVisible());
        QCOMPARE(page->titleLabel()->x(), 24);
        QCOMPARE(page->titleLabel()->y(), 24);
        QVERIFY(page->subtitleLabel()->isVisible());
        // The buttons' positions are mapped to the page because their own coordinates count from
        // whatever widget holds them. The order given to setHeaderActions is the order from left
        // to right.
        QVERIFY(first->mapTo(page, QPoint(first->width() - 1, 0)).x() < second->mapTo(page, QPoint(0, 0)).x());
        QCOMPARE(second->mapTo(page, QPoint(second->width(), 0)).x(), page->width() - 24 - 8);
        QCOMPARE(body->x(), 24);
        // QRect's bottom is y + height - 1, so 1 is added to get the first row of pixels past the
        // body.
        QCOMPARE(body->geometry().bottom() + 1, page->height());  // no margin at the bottom
        // The header ends where the lower of the subtitle and the buttons ends, and the body
        // starts 16 pixels below that.
        const int headerBottom = qMax(page->subtitleLabel()->geometry().bottom(), second->mapTo(page, QPoint(0, second->height() - 1)).y());
        QCOMPARE(body->y(), headerBottom + 1 + 16);

        // The guarded pointer turns null when the widget is destroyed, which shows that the page
        // disposes of a body it replaces. Deletion may be deferred, hence the flush before the
        // check.
        QPointer<QWidget> oldBody = body;
        page->setBody(new QWidget);
        page->setSubtitle({});
        test::flushDeletes();
        QVERIFY(oldBody.isNull());
        QVERIFY(!page->subtitleLabel()->isVisible());
    }

    void rangeButtonPicksBetweenTheFirstDayAndTomorrow() {
        // Half an hour before midnight, so the last day on offer is tomorrow, 11 March, by the
        // calendar and not by counting hours.
        Clock::setNow(QDateTime(QDate(2025, 3, 10), QTime(23, 30)));
        TestWindow window;
        QList<DateRange> changes;
        auto* button = new RangeButton(QDate(2025, 3, 1), QDate(2025, 3, 7),
                                       [&changes](QDate from, QDate to) { changes.append({from, to}); });
        window.put(button);
        QCOMPARE(button->text(), QStringLiteral("1 Mar 2025 \u2013 7 Mar 2025"));

        QTest::mouseClick(button, Qt::LeftButton);
        QWidget* dialog = window.dialog();
        QVERIFY(dialog);
        auto* calendar = test::child<RangeCalendar>(dialog, QStringLiteral("rangeCalendar"));
        QCOMPARE(calendar->minimumDate(), QDate(2024, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2025, 3, 11));
        // The picker opens with the button's present range already marked, so a first click
        // replaces it and does not extend it.
        QCOMPARE(calendar->range(), (std::optional<DateRange>{{QDate(2025, 3, 1), QDate(2025, 3, 7)}}));

        // The first click starts a range, the second ends it; OK waits for the end.
        QVERIFY(clickDay(calendar, QDate(2025, 3, 4)));
        QCOMPARE(calendar->rangeStart(), QDate(2025, 3, 4));
        QVERIFY(!calendar->complete());
        QVERIFY(!test::child<QPushButton>(dialog, QStringLiteral("confirm"))->isEnabled());
        // clickDay returns true because the cell exists and was clicked. The refusal shows only in
        // the range still lacking its end.
        QVERIFY(clickDay(calendar, QDate(2025, 3, 12)));  // the day after tomorrow: refused
        QVERIFY(!calendar->complete());
        QVERIFY(clickDay(calendar, QDate(2025, 3, 11)));  // tomorrow
        QCOMPARE(calendar->rangeEnd(), QDate(2025, 3, 11));
        QCOMPARE(test::labelText(dialog, QStringLiteral("rangeSummary")), QStringLiteral("4 Mar 2025 \u2013 11 Mar 2025"));
        test::saveShot(&window, QStringLiteral("range-picker-light"));
        QVERIFY(test::click(dialog, QStringLiteral("confirm")));
        // Waits because the change may be reported only after the dialog has closed. Exactly one
        // report is expected, not one for each click.
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes[0], (DateRange{QDate(2025, 3, 4), QDate(2025, 3, 11)}));
        QCOMPARE(button->text(), QStringLiteral("4 Mar 2025 \u2013 11 Mar 2025"));
        // The button must be done with the first picker before it is clicked again, or the dialog
        // looked up next might still be the old one.
        QTRY_VERIFY(!button->picking());

        // Nothing before 1 January 2024; a day before the start starts again from it; cancel changes nothing.
        QTest::mouseClick(button, Qt::LeftButton);
        dialog = window.dialog();
        calendar = test::child<RangeCalendar>(dialog, QStringLiteral("rangeCalendar"));
        // pick answers whether the day was taken. 1 January 2024 is the first allowed day and is
        // itself included.
        QVERIFY(!calendar->pick(QDate(2023, 12, 31)));
        QVERIFY(calendar->pick(QDate(2024, 1, 1)));
        QVERIFY(calendar->pick(QDate(2024, 1, 9)));
        // 1 to 9 January is already a finished range, so this pick opens a new one at the 5th and
        // leaves it without an end. The 5th lies inside the old range, which makes no difference.
        QVERIFY(calendar->pick(QDate(2024, 1, 5)));
        QCOMPARE(calendar->rangeStart(), QDate(2024, 1, 5));
        QVERIFY(!calendar->complete());
        QVERIFY(test::click(dialog, QStringLiteral("cancel")));
        QTRY_VERIFY(!button->picking());
        // Still the single change from the first picker: the days picked before cancelling reach
        // neither the callback nor the button.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(button->from(), QDate(2025, 3, 4));
    }

    void rangeOutsideTheLimitsOpensClamped() {
        Clock::setNow(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
        TestWindow window;
        // Both ends lie outside what can be picked. The start is moved up to 1 January 2024 and
        // the end back to tomorrow, 11 March 2025. No callback is given, as none is expected to be
        // needed.
        auto* button = new RangeButton(QDate(2023, 6, 1), QDate(2026, 1, 1), {});
        window.put(button);
        QTest::mouseClick(button, Qt::LeftButton);
        auto* calendar = test::child<RangeCalendar>(window.dialog(), QStringLiteral("rangeCalendar"));
        QCOMPARE(calendar->range(), (std::optional<DateRange>{{QDate(2024, 1, 1), QDate(2025, 3, 11)}}));
        // A click beside the dialog must end the picking too, just as cancel does.
        window.clickScrim();
        QTRY_VERIFY(!button->picking());
    }

    // A page that leaves while parts of it still move in (an entrance, a shadowed view) fades out cleanly:
    // the painter never runs inside another effect's drawing, so Qt has nothing to complain of, and the
    // new page stands alone once the fade is over.
    void crossFadeOverMovingViews() {
        // Painter trouble shows up in Qt only as a warning, so matching warnings are turned into
        // failures. This must be set before anything is painted.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QPainter|Painter not active|save/restore")));
        ReduceMotion::setOverride(false);
        // Builds a new page at each call, with one part that moves in and one drawn through a
        // graphics effect, so every switch has both on the leaving and on the arriving side.
        auto movingPage = [] {
            auto* page = new QWidget();
            auto* column = new QVBoxLayout(page);
            column->addWidget(new Entrance(new QLabel(QStringLiteral("Coming in")), 0));
            auto* shadowed = new QLabel(QStringLiteral("Raised"));
            shadowed->setGraphicsEffect(new QGraphicsDropShadowEffect(shadowed));
            column->addWidget(shadowed);
            return page;
        };
        TestWindow window;
        auto* fade = new CrossFade(CrossFade::Motion{200, true, 0.02}, window.page);
        window.pageLayout->addWidget(fade);
        fade->setVisible(true);
        fade->show(movingPage());
        QVERIFY(window.exposed);
        window.repaint();
        // A fade lasts 200 ms and each turn waits only about 40, so from the second turn on a
        // switch starts while the previous one is still running.
        for (int i = 0; i < 3; ++i) {
            QPointer<QWidget> leaving = fade->current();
            fade->show(movingPage());
            QVERIFY(fade->animating());
            // The leaving page is hidden at once, though it still exists: from here on the fade
            // must not need it to be visible.
            QVERIFY(leaving && !leaving->isVisible());
            window.repaint();
            QTest::qWait(40);
            window.repaint();
        }
        QTRY_VERIFY(!fade->animating());
        test::flushDeletes();
        window.repaint();
        // Direct children are counted after the flush, so leftover pages or overlays from any of
        // the interrupted fades would be found.
        QCOMPARE(fade->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        QVERIFY(!fade->current()->graphicsEffect());
        ReduceMotion::setOverride(true);
    }

    // What the user sees of a switch: halfway through, the area shows the old view and the new one blended;
    // at the end only the new view, painted at full opacity in its place. Clicks reach the new view all
    // along. The switch paints the leaving view no further (its picture is what the window already shows)
    // and the new view is painted as it is, never through an off-screen effect.
    void crossFadeBlendsThenShowsTheNewView_data() {
        QTest::addColumn<bool>("easeOut");
        QTest::addColumn<qreal>("rise");
        QTest::addColumn<qreal>("oldShareHalfway");  // of the old view's colour in the blend at half time
        // Linear at half time: both colours weigh the same.
        QTest::newRow("linear, in place") << false << qreal(0) << qreal(0.5);
        // Easing out puts most of the change early: at half time 0.5 cubed, or 0.125, of the old
        // colour is left.
        QTest::newRow("eased, rising") << true << qreal(0.05) << qreal(0.125);
    }
    void crossFadeBlendsThenShowsTheNewView() {
        QFETCH(bool, easeOut);
        QFETCH(qreal, rise);
        QFETCH(qreal, oldShareHalfway);
        const QColor oldColour(200, 40, 40), newColour(40, 40, 200);
        TestWindow window;
        auto* fade = new CrossFade(CrossFade::Motion{200, easeOut, rise}, window.page);
        window.pageLayout->addWidget(fade);
        fade->setVisible(true);
        auto* old = new Swatch(oldColour);
        fade->show(old);
        window.repaint();
        // Motion is allowed only around this one show. The old view before it appears without a
        // fade, and the fade begun here goes on after the override is back.
        ReduceMotion::setOverride(false);
        const int oldPaints = old->paints;
        auto* next = new Swatch(newColour);
        fade->show(next);
        ReduceMotion::setOverride(true);
        QVERIFY(fade->animating());
        // Taken straight after show and again after the halfway repaint: the count must not move,
        // so the old view is not asked to draw itself for the blend.
        QCOMPARE(old->paints, oldPaints);
        QVERIFY(!next->graphicsEffect());

        auto* animation = fade->findChild<QVariantAnimation*>();
        // Pausing and then setting the time holds the fade at 100 of 200 ms, however slow the
        // machine is. Without the pause the blend would drift before the grab.
        animation->pause();
        animation->setCurrentTime(100);
        window.repaint();
        const QPoint centre = fade->rect().center();
        const QColor halfway = window.grab().toImage().pixelColor(fade->mapTo(&window, centre));
        // With equal shares red is 200 * 0.5 + 40 * 0.5 = 120. With 0.125 it is 25 + 35 = 60, and
        // blue is 5 + 175 = 180. Green is 40 in both colours and tells nothing, so it is not
        // compared.
        const auto mix = [&](int o, int n) { return qRound(o * oldShareHalfway + n * (1 - oldShareHalfway)); };
        QVERIFY2(qAbs(halfway.red() - mix(oldColour.red(), newColour.red())) <= 3 &&
                     qAbs(halfway.blue() - mix(oldColour.blue(), newColour.blue())) <= 3,
                 qPrintable(halfway.name()));
        QCOMPARE(old->paints, oldPaints);
        // Clicked while the blend is still on screen, so whatever draws it must let the mouse
        // through to the new view.
        clickThroughWindow(fade, centre);
        QCOMPARE(next->clicks, 1);

        animation->resume();
        QTRY_VERIFY(!fade->animating());
        test::flushDeletes();
        window.repaint();
        QCOMPARE(window.grab().toImage().pixelColor(fade->mapTo(&window, centre)), newColour);
        // The corner is checked as well as the centre: a view left slightly low by the rise would
        // miss its first rows.
        QCOMPARE(window.grab().toImage().pixelColor(fade->mapTo(&window, QPoint(1, 1))), newColour);
        QCOMPARE(next->geometry(), fade->rect());
        QCOMPARE(fade->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly), QList<QWidget*>{next});
        clickThroughWindow(fade, centre);
        QCOMPARE(next->clicks, 2);
    }

    // Under reduced motion the new view is there at once, alone and whole; so is it when a resize comes in
    // the middle of a fade (a long one here: only the resize can end it), which then ends in the new size.
    void crossFadeEndsAtOnceOrAfterAResize() {
        TestWindow window;
        // Ten minutes, so the waits below cannot succeed by the fade simply running out.
        auto* fade = new CrossFade(CrossFade::Motion{600000, true, 0.05}, window.page);
        window.pageLayout->addWidget(fade);
        fade->setVisible(true);
        fade->show(new Swatch(Qt::red));
        window.repaint();
        auto* next = new Swatch(Qt::blue);
        fade->show(next);
        QVERIFY(!fade->animating());
        test::flushDeletes();
        window.repaint();
        QCOMPARE(window.grab().toImage().pixelColor(fade->mapTo(&window, fade->rect().center())), QColor(Qt::blue));
        QCOMPARE(fade->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly), QList<QWidget*>{next});

        ReduceMotion::setOverride(false);
        auto* last = new Swatch(Qt::green);
        fade->show(last);
        ReduceMotion::setOverride(true);
        QVERIFY(fade->animating());
        // The fade was laid out for the old size. It has to end here and leave the new view
        // filling the new one.
        window.resize(800, 600);
        QTRY_VERIFY(!fade->animating());
        test::flushDeletes();
        QCOMPARE(last->geometry(), fade->rect());
        window.repaint();
        const QImage shown = window.grab().toImage();
        // Two opposite corners and the centre: an area left at the old size would show at the far
        // corner.
        for (const QPoint at : {QPoint(1, 1), fade->rect().center(), fade->rect().bottomRight() - QPoint(1, 1)})
            QCOMPARE(shown.pixelColor(fade->mapTo(&window, at)), QColor(Qt::green));
    }

    // A list table's viewport paints its surface itself and so is opaque: a changed row repaints the list
    // alone, with the colour of what it lies on, in both themes; square corners over a card's round ones
    // stay see-through.
    void listViewportsAreOpaque_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("under");
        QTest::addColumn<int>("margin");
        QTest::addColumn<bool>("opaque");
        for (const bool dark : {false, true}) {
            const QString mode = dark ? "dark" : "light";
            QTest::newRow(qPrintable(mode + ", on the page")) << dark << "page" << 0 << true;
            QTest::newRow(qPrintable(mode + ", in a card")) << dark << "card" << 8 << true;
            QTest::newRow(qPrintable(mode + ", on a container")) << dark << "container" << 0 << true;
            // Without a margin the list reaches into the card's rounded corners. An opaque
            // viewport would paint them square, so this is the one case expected to stay
            // see-through.
            QTest::newRow(qPrintable(mode + ", in a card's corners")) << dark << "card" << 0 << false;
        }
    }
    void listViewportsAreOpaque() {
        QFETCH(bool, dark);
        QFETCH(QString, under);
        QFETCH(int, margin);
        QFETCH(bool, opaque);
        const ThemeData theme = dark ? TavimoTheme::dark() : TavimoTheme::light(std::nullopt, true);
        test::TestWindow window(theme);
        auto* frame = new QFrame;
        if (under == "card")
            frame->setProperty("card", true);
        else if (under == "container")
            frame->setProperty("surface", "container");
        auto* inside = new QVBoxLayout(frame);
        inside->setContentsMargins(margin, margin, margin, margin);
        QListView* list = makeListTableView("rows", "Rows", frame);
        auto* model = new QStringListModel(QStringList{"Asha Rao", "Vikram Shetty"}, list);
        list->setModel(model);
        inside->addWidget(list);
        window.pageLayout->setContentsMargins(24, 24, 24, 24);
        window.put(frame);
        QTRY_VERIFY(list->viewport()->isVisible());
        // Leaves time for the first paints to finish before the attribute and the pixels are read.
        QTest::qWait(30);
        QCOMPARE(list->viewport()->testAttribute(Qt::WA_OpaquePaintEvent), opaque);
        const QColor surface = under == "card" ? theme.colors.surface
                               : under == "container" ? theme.colors.surfaceContainer : theme.colors.background;
        // Below the rows: the surface, as the frame under it shows beside the list.
        const QImage shot = window.grab().toImage();
        // Four pixels above the viewport's bottom, where the two short rows do not reach, so the
        // colour is that of the surface and not of a row.
        const QPoint empty = list->viewport()->mapTo(&window, QPoint(list->viewport()->width() / 2,
                                                                     list->viewport()->height() - 4));
        QCOMPARE(shot.pixelColor(empty).name(), surface.name());
        QCOMPARE(shot.pixelColor(frame->mapTo(&window, QPoint(frame->width() / 2, frame->height() - 3))).name(),
                 surface.name());

        // The counters start only now, after the first display, so that they see nothing but the
        // repaint caused by the changed row.
        test::PaintCounter view(list->viewport()), below(frame), page(window.page);
        model->setData(model->index(0), "Asha R.");
        QTRY_VERIFY(view.paints > 0);
        QTest::qWait(30);
        // An opaque viewport spares everything beneath it. A see-through one needs what lies below
        // drawn again first, so there the paints must occur. The wait before gives late ones time
        // to arrive.
        QCOMPARE(below.paints + page.paints > 0, !opaque);
    }

    void pageShots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pageShots() {
        QFETCH(bool, dark);
        // The picker's last day follows from today, so a fixed clock keeps the pictures the same
        // from run to run.
        Clock::setNow(QDateTime(QDate(2025, 3, 10), QTime(11, 0)));
        TestWindow window(dark ? TavimoTheme::dark() : TavimoTheme::light(std::nullopt, true));
        auto* page = new PageScaffold(QStringLiteral("Bills"), QStringLiteral("Every bill of the branch, newest first"));
        page->addHeaderAction(new RangeButton(QDate(2025, 3, 1), QDate(2025, 3, 10), {}));
        auto* create = new QPushButton(QStringLiteral("New bill"));
        page->addHeaderAction(create);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* header = new TableHeader({QStringLiteral("Bill"), QStringLiteral("Customer"), QStringLiteral("Status"),
                                        QStringLiteral("Total")},
                                       {2, 4, 2, 2});
        // Column 3 is the last, which RowDelegate aligns right, so the heading has to be aligned
        // the same way to stand over its amounts.
        header->setAlignment(3, Qt::AlignRight);
        column->addWidget(header);
        auto* model = new QStandardItemModel(body);
        // Each row has four cells for the four headings. The text goes through fromUtf8 because
        // the currency sign is not ASCII.
        for (const char* row : {"INV-0042|Asha Rao|Paid|\u20B9 1,250.00", "INV-0041|Vikram Shetty|Partly paid|\u20B9 3,400.00",
                                "INV-0040|Meera Iyer with a rather long name that ends|Unpaid|\u20B9 780.00"})
            model->appendRow(new QStandardItem(QString::fromUtf8(row)));
        auto* list = new QListView(body);
        list->setModel(model);
        list->setFrameShape(QFrame::NoFrame);
        // The rows take their columns from the finished header, so both share the same edges. The
        // list is the parent because the delegate looks up the theme through it.
        list->setItemDelegate(new RowDelegate(header->columns(), list));
        // The viewport fills nothing itself and the style below makes the list transparent, so the
        // page's background shows between the rows.
        list->viewport()->setAutoFillBackground(false);
        list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        column->addWidget(list, 1);
        page->setBody(body);
        window.put(page);
        QTRY_VERIFY(list->isVisible());
        test::saveShot(&window, dark ? QStringLiteral("page-dark") : QStringLiteral("page-light"));
        // Only the dark picker is pictured here, as the test of the range button already saves the
        // light one. The dialog is dismissed so that it is not left open when the window goes.
        if (dark) {
            QTest::mouseClick(test::child<RangeButton>(page, QStringLiteral("rangeButton")), Qt::LeftButton);
            test::saveShot(&window, QStringLiteral("range-picker-dark"));
            DialogHost::dismiss(window.dialog());
        }
    }
};

// Supplies main with an application object. The moc output is included after it because the class
// with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestPage)
#include "test_page.moc"
