// The one-day and time-of-day pickers on the dialog host: their limits, their quick answers and what
// they complete with.

#include "manager/widgets/range_picker.h"
#include "platform/clock.h"
#include "platform/reduce_motion.h"
#include "support/test_env.h"
#include "toolkit_fixture.h"
#include "widgets/assets.h"
#include "widgets/chip.h"

#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

using namespace tavimo;
using tavimo::test::TestWindow;

Q_DECLARE_METATYPE(QList<QTime>)

namespace {

// Gives null when the dialog has no such button, which timePickerAnswers uses to show that no chip
// lies outside the hours.
QPushButton* button(QWidget* dialog, const QString& name) { return test::child<QPushButton>(dialog, name); }

}  // namespace

// Each picker call returns a task holding an optional: a value after OK, nothing after any other
// way out. The tests open a picker, work its widgets, wait for the task to be ready and then take
// its result. The data-driven tests of TimeSlots need no window at all.
class TestDateTimePickers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
    }
    // Runs after a failed test too, so a clock set by one test never reaches the next.
    void cleanup() {
        Clock::reset();
        test::flushDeletes();
    }

    // The day picker opens on `current` clamped to its limits; Today and Tomorrow are offered only inside
    // them; OK needs a day.
    void dayPickerLimits_data() {
        // In these rows an invalid QDate stands for "none": no day yet, no limit on that side, or
        // nothing chosen on opening. The two flags say whether the quick buttons are enabled.
        QTest::addColumn<QDate>("current");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QDate>("opensOn");
        QTest::addColumn<bool>("today");
        QTest::addColumn<bool>("tomorrow");
        // Has to be the same day the test sets the clock to, or the expected quick buttons no
        // longer fit.
        const QDate today(2025, 3, 10);
        QTest::newRow("inside") << QDate(2025, 3, 20) << today << today.addDays(90) << QDate(2025, 3, 20) << true << true;
        QTest::newRow("before the first") << QDate(2025, 1, 1) << today << today.addDays(90) << today << true << true;
        // The last day is today, so the far-off day is pulled back to 10 March and Tomorrow, the
        // 11th, falls outside.
        QTest::newRow("after the last") << QDate(2026, 1, 1) << QDate() << today << today << true << false;
        // The mirror case: the first day is the 11th, so Today is out and Tomorrow is just in.
        // With no day given, none is chosen in the user's place, although there is a first limit
        // to clamp to.
        QTest::newRow("future only") << QDate() << today.addDays(1) << QDate() << QDate() << false << true;
        QTest::newRow("no limits, no day") << QDate() << QDate() << QDate() << QDate() << true << true;
    }
    void dayPickerLimits() {
        QFETCH(QDate, current);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QDate, opensOn);
        QFETCH(bool, today);
        QFETCH(bool, tomorrow);
        // Ten minutes before midnight it is still the 10th, so Today and Tomorrow must go by the
        // calendar date.
        Clock::setNow(QDateTime(QDate(2025, 3, 10), QTime(23, 50)));
        TestWindow window;
        QCoro::Task<std::optional<QDate>> task = pickDate(window.page, current, first, last);
        QWidget* dialog = window.dialog();
        QVERIFY(dialog);
        auto* calendar = test::child<RangeCalendar>(dialog, QStringLiteral("rangeCalendar"));
        QCOMPARE(calendar->rangeStart(), opensOn);
        QCOMPARE(button(dialog, QStringLiteral("confirm"))->isEnabled(), opensOn.isValid());
        QCOMPARE(button(dialog, QStringLiteral("today"))->isEnabled(), today);
        QCOMPARE(button(dialog, QStringLiteral("tomorrow"))->isEnabled(), tomorrow);
        // The nearest day outside each limit must be refused: for the "inside" row these are 9
        // March and 9 June, as 90 days after 10 March is 8 June. A side without a limit has no
        // such day and is skipped.
        if (first.isValid())
            QVERIFY(!calendar->pick(first.addDays(-1)));
        if (last.isValid())
            QVERIFY(!calendar->pick(last.addDays(1)));
        DialogHost::dismiss(dialog);
        QTRY_VERIFY(task.isReady());
        // Taking the result moves the task away, so its readiness has to be checked before this.
        QCOMPARE(test::run(std::move(task)), std::optional<QDate>());
    }

    // One click picks one day (a second click another day, not a range); Tomorrow is a calendar step from
    // today, across the end of a month; OK completes with the day, Cancel and Escape with nothing.
    void dayPickerAnswers() {
        Clock::setNow(QDateTime(QDate(2025, 3, 31), QTime(23, 50)));
        TestWindow window;
        // The empty last limit leaves the end open; a limit at the end of March would rule out the
        // 1 April that Tomorrow picks below.
        QCoro::Task<std::optional<QDate>> task = pickDate(window.page, QDate(2025, 3, 20), QDate(2025, 3, 1), {});
        QWidget* dialog = window.dialog();
        auto* calendar = test::child<RangeCalendar>(dialog, QStringLiteral("rangeCalendar"));
        QVERIFY(calendar->pick(QDate(2025, 3, 22)));
        QVERIFY(calendar->pick(QDate(2025, 3, 25)));
        // Start and end are both the 25th. A range calendar left in its usual mode could have
        // ended up with 22 to 25 March here.
        QCOMPARE(calendar->rangeStart(), QDate(2025, 3, 25));
        QCOMPARE(calendar->rangeEnd(), QDate(2025, 3, 25));
        QCOMPARE(test::labelText(dialog, QStringLiteral("rangeSummary")), QStringLiteral("Tue, 25 Mar 2025"));
        QVERIFY(test::click(dialog, QStringLiteral("tomorrow")));
        QCOMPARE(calendar->rangeStart(), QDate(2025, 4, 1));
        // The calendar must turn the page as well, or the chosen day would be out of sight.
        QCOMPARE(calendar->monthShown(), 4);
        test::saveShot(&window, QStringLiteral("date-picker-light"));
        QVERIFY(test::click(dialog, QStringLiteral("confirm")));
        QTRY_VERIFY(task.isReady());
        QCOMPARE(test::run(std::move(task)), std::optional<QDate>(QDate(2025, 4, 1)));

        // Called without limits this time, and closed although a day was already chosen on
        // opening: Escape must not answer with it.
        QCoro::Task<std::optional<QDate>> escaped = pickDate(window.page, QDate(2025, 3, 20));
        window.pressEscape();
        QTRY_VERIFY(escaped.isReady());
        QCOMPARE(test::run(std::move(escaped)), std::optional<QDate>());
    }

    void dayPickerDark() {
        Clock::setNow(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
        TestWindow window(TavimoTheme::dark());
        QCoro::Task<std::optional<QDate>> task = pickDate(window.page, QDate(2025, 3, 14), QDate(2025, 3, 10), {});
        test::saveShot(&window, QStringLiteral("date-picker-dark"));
        DialogHost::dismiss(window.dialog());
        QTRY_VERIFY(task.isReady());
    }

    // The offered times are the step's multiples past midnight between the limits.
    void timeSlots_data() {
        QTest::addColumn<QTime>("first");
        QTest::addColumn<QTime>("last");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("count");
        QTest::addColumn<QTime>("earliest");
        QTest::addColumn<QTime>("latest");
        // 24 hours of four quarters make 96. The next multiple after 23:45 would be midnight, past
        // the limit.
        QTest::newRow("whole day by quarters") << QTime(0, 0) << QTime(23, 59) << 15 << 96 << QTime(0, 0) << QTime(23, 45);
        // Twelve hours of two halves make 24 steps and so 25 times, as both ends are offered.
        QTest::newRow("opening hours") << QTime(9, 0) << QTime(21, 0) << 30 << 25 << QTime(9, 0) << QTime(21, 0);
        // From 9:10 the next multiple of 15 is 9:15, followed by 9:30, 9:45 and 10:00. Counting on
        // from the first minute instead would give 9:10, 9:25 and so on.
        QTest::newRow("odd first minute rounds up") << QTime(9, 10) << QTime(10, 0) << 15 << 4 << QTime(9, 15) << QTime(10, 0);
        // 9:00 is already thirty seconds gone, so it is not offered; a comparison by minutes alone
        // would let it in.
        QTest::newRow("seconds past a slot") << QTime(9, 0, 30) << QTime(9, 30) << 15 << 2 << QTime(9, 15) << QTime(9, 30);
        QTest::newRow("one") << QTime(12, 0) << QTime(12, 0) << 15 << 1 << QTime(12, 0) << QTime(12, 0);
        // The limits do not wrap around midnight: an end before the start means no times, not a
        // night shift.
        QTest::newRow("backwards") << QTime(18, 0) << QTime(9, 0) << 15 << 0 << QTime() << QTime();
        // A step of zero must give an empty list, without a division by zero or an endless loop.
        QTest::newRow("no step") << QTime(9, 0) << QTime(18, 0) << 0 << 0 << QTime() << QTime();
        QTest::newRow("invalid limit") << QTime(25, 0) << QTime(18, 0) << 15 << 0 << QTime() << QTime();
    }
    void timeSlots() {
        QFETCH(QTime, first);
        QFETCH(QTime, last);
        QFETCH(int, step);
        QFETCH(int, count);
        QFETCH(QTime, earliest);
        QFETCH(QTime, latest);
        const QList<QTime> times = TimeSlots{first, last, step}.times();
        QCOMPARE(times.size(), count);
        // value(0) gives a default QTime for an empty list, while last() may not be called on one,
        // hence the check below.
        QCOMPARE(times.value(0), earliest);
        QCOMPARE(times.isEmpty() ? QTime() : times.last(), latest);
    }

    // The chosen time on opening is the offered one nearest `current`.
    void timeNearest_data() {
        QTest::addColumn<QTime>("current");
        QTest::addColumn<QTime>("chosen");
        QTest::newRow("on a slot") << QTime(10, 30) << QTime(10, 30);
        // 10:37 is 7 minutes from 10:30 and 23 from 11:00. In the next row 10:45 is 15 from both,
        // and the later one wins.
        QTest::newRow("rounds down") << QTime(10, 37) << QTime(10, 30);
        QTest::newRow("tie takes the later") << QTime(10, 45) << QTime(11, 0);
        QTest::newRow("before opening") << QTime(6, 0) << QTime(9, 0);
        QTest::newRow("after closing") << QTime(23, 0) << QTime(21, 0);
        // No time stays no time here; it is the picker that falls back to the first choice, as the
        // last row of timePickerKeepsTheTime_data shows.
        QTest::newRow("none") << QTime() << QTime();
    }
    void timeNearest() {
        QFETCH(QTime, current);
        QFETCH(QTime, chosen);
        QCOMPARE((TimeSlots{QTime(9, 0), QTime(21, 0), 30}.nearest(current)), chosen);
    }

    // Opening on a time and pressing OK gives that very time back, whatever its minute; a time outside
    // the offered hours opens on the nearest end of them.
    void timePickerKeepsTheTime_data() {
        QTest::addColumn<QTime>("current");
        QTest::addColumn<QTime>("answer");
        QTest::newRow("between quarters") << QTime(14, 7) << QTime(14, 7);
        QTest::newRow("a correction's minute") << QTime(10, 3) << QTime(10, 3);
        // The seconds are cut off, not rounded: 9:59:40 gives 9:59 and not 10:00.
        QTest::newRow("seconds dropped") << QTime(9, 59, 40) << QTime(9, 59);
        QTest::newRow("on a quarter") << QTime(12, 30) << QTime(12, 30);
        // Still inside the hours, since the last offered time is 21:00, so it is kept although the
        // nearest chip is 21:00.
        QTest::newRow("last minute of the day") << QTime(20, 59) << QTime(20, 59);
        QTest::newRow("before opening") << QTime(6, 0) << QTime(9, 0);
        // Here the time lies past the end and is pulled back to 21:00, as 6:00 in the row above is
        // pulled forward to 9:00.
        QTest::newRow("after closing") << QTime(22, 10) << QTime(21, 0);
        QTest::newRow("no time yet: the first choice") << QTime() << QTime(9, 0);
    }
    void timePickerKeepsTheTime() {
        QFETCH(QTime, current);
        QFETCH(QTime, answer);
        TestWindow window;
        QCoro::Task<std::optional<QTime>> task = pickTime(window.page, current, {QTime(9, 0), QTime(21, 0), 15});
        QWidget* dialog = window.dialog();
        QVERIFY(dialog);
        // Checked before OK is pressed, so a wrong answer can be traced to the opening rather than
        // to the confirming.
        QCOMPARE(dialog->findChild<QTimeEdit*>("timeEdit")->time(), answer);
        QVERIFY(test::click(dialog, QStringLiteral("confirm")));
        QTRY_VERIFY(task.isReady());
        QCOMPARE(test::run(std::move(task)), std::optional<QTime>(answer));
    }

    // A chip per quarter; only the chip of the very time shows chosen; chips and arrows set the time; the
    // input takes any minute; OK completes with the time shown.
    void timePickerAnswers() {
        TestWindow window;
        const TimeSlots hours{QTime(9, 0), QTime(21, 0), 15};
        QCoro::Task<std::optional<QTime>> task = pickTime(window.page, QTime(14, 7), hours);
        QWidget* dialog = window.dialog();
        QVERIFY(dialog);
        auto* edit = dialog->findChild<QTimeEdit*>("timeEdit");
        QCOMPARE(edit->text(), QStringLiteral("2:07 PM"));
        // Twelve hours of four quarters, plus one for the closing time: 48 + 1 = 49.
        QCOMPARE(dialog->findChildren<Chip*>().size(), 49);
        // 14:07 lies between these two chips, and neither may claim it, not even the nearer one.
        QVERIFY(!button(dialog, QStringLiteral("time.14:00"))->isChecked());
        QVERIFY(!button(dialog, QStringLiteral("time.14:15"))->isChecked());
        // The chips next to the limits must not exist at all, rather than be shown disabled.
        QVERIFY(!button(dialog, QStringLiteral("time.08:45")));
        QVERIFY(!button(dialog, QStringLiteral("time.21:15")));
        QVERIFY(test::click(dialog, QStringLiteral("time.14:00")));
        QCOMPARE(edit->time(), QTime(14, 0));
        QPushButton* chosen = button(dialog, QStringLiteral("time.14:00"));
        QVERIFY(chosen->isChecked());
        chosen->setFocus();
        // Right goes one chip on, a quarter of an hour, and moves the choice along with it.
        QTest::keyClick(chosen, Qt::Key_Right);
        QVERIFY(button(dialog, QStringLiteral("time.14:15"))->isChecked());
        QVERIFY(!chosen->isChecked());
        // Down goes a full hour on, from 14:15 to 15:15, which is four chips. The key is sent to
        // the chip that now holds the choice.
        QTest::keyClick(button(dialog, QStringLiteral("time.14:15")), Qt::Key_Down);
        QVERIFY(button(dialog, QStringLiteral("time.15:15"))->isChecked());
        QVERIFY(test::click(dialog, QStringLiteral("time.09:30")));
        QCOMPARE(edit->time(), QTime(9, 30));
        // Any minute: the minutes typed over, the chip no longer matches.
        edit->setFocus();
        // With the minutes selected, the typed digits replace them and leave the hour alone: 9:30
        // becomes 9:03.
        edit->setSelectedSection(QDateTimeEdit::MinuteSection);
        QTest::keyClicks(edit, "03");
        QCOMPARE(edit->time(), QTime(9, 3));
        QVERIFY(!button(dialog, QStringLiteral("time.09:30"))->isChecked());
        test::saveShot(&window, QStringLiteral("time-picker-light"));
        QVERIFY(test::click(dialog, QStringLiteral("confirm")));
        QTRY_VERIFY(task.isReady());
        // 9:03 is not among the offered times, yet it comes back as typed; OK must not snap it to
        // a chip.
        QCOMPARE(test::run(std::move(task)), std::optional<QTime>(QTime(9, 3)));
    }

    // Without offered times there is nothing to confirm; Cancel completes with nothing.
    void timePickerWithoutTimes() {
        TestWindow window(TavimoTheme::dark());
        // The limits run backwards, which yields no times, as in the "backwards" row of
        // timeSlots_data. The 10:00 passed in must not become an answer either.
        QCoro::Task<std::optional<QTime>> task = pickTime(window.page, QTime(10, 0), {QTime(18, 0), QTime(9, 0), 15});
        QWidget* dialog = window.dialog();
        QVERIFY(!button(dialog, QStringLiteral("confirm"))->isEnabled());
        QCOMPARE(test::labelText(dialog, QStringLiteral("timeSummary")), QStringLiteral("Pick a time"));
        // The input is still there but hidden, so the user has no way to type a time that is not
        // offered.
        QVERIFY(!dialog->findChild<QTimeEdit*>("timeEdit")->isVisible());
        QVERIFY(test::click(dialog, QStringLiteral("cancel")));
        QTRY_VERIFY(task.isReady());
        QCOMPARE(test::run(std::move(task)), std::optional<QTime>());

        // A second picker with real hours, opened only for the dark picture; its answer is not
        // looked at.
        QCoro::Task<std::optional<QTime>> shown = pickTime(window.page, QTime(19, 10), {QTime(9, 0), QTime(21, 0), 30});
        test::saveShot(&window, QStringLiteral("time-picker-dark"));
        DialogHost::dismiss(window.dialog());
        QTRY_VERIFY(shown.isReady());
    }
};

QTEST_MAIN(TestDateTimePickers)
#include "test_date_time_pickers.moc"
