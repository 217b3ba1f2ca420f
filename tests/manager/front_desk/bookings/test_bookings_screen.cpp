// The bookings page against the stand-in service (the demo day, day steps, the empty day, who may book),
// the day grid's placing rules and the list's cells on hand-made bookings, and the appointment dialog:
// the free times it asks for, the start it clears, the key each press of "Book" draws, the reload after a
// booking. Pictures of each view in light and dark with TAVIMO_SHOTS.

#include "format/format.h"
#include "manager/app_state.h"
#include "manager/front_desk/bookings/appointment_dialog.h"
#include "manager/front_desk/bookings/bookings_list.h"
#include "manager/front_desk/bookings/bookings_screen.h"
#include "manager/front_desk/bookings/day_grid.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "manager/widgets/page.h"
#include "platform/clock.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "theme/theme_scope.h"
#include "theme/tavimo_theme.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/empty_state.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QUrlQuery>
#include <ctime>

using namespace tavimo;

namespace {

QString at(int hour, int minute) {
    return QDateTime(QDate(2026, 12, 16), QTime(hour, minute)).toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject booking(int id, const QJsonValue& start, int minutes, const QJsonArray& employees,
                    const QString& status = "confirmed") {
    QJsonArray services;
    for (const QJsonValue& e : employees)
        services.append(QJsonObject{{"name", QStringLiteral("Service %1").arg(services.size() + 1)}, {"employeeId", e}});
    return {{"id", id}, {"ref", QStringLiteral("B-%1").arg(id)}, {"type", "scheduled"}, {"status", status},
            {"paymentStatus", "unpaid"}, {"scheduledStartAt", start}, {"createdAt", at(8, 0)},
            {"durationMinutes", minutes}, {"customer", QJsonObject{{"name", QStringLiteral("Guest %1").arg(id)}}},
            {"services", services}, {"money", QJsonObject{{"total", "1500.00"}}}};
}

const QJsonArray kStaff{QJsonObject{{"id", 1}, {"name", "Ravi"}}, QJsonObject{{"id", 2}, {"name", "Sana"}}};

// The shown view with this object name (the views have no meta-object of their own to find them by type).
template <typename T> T* shown(QWidget* root, const QString& name) {
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (w->isVisible())
            return static_cast<T*>(w);
    return nullptr;
}

QPushButton* button(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->isVisible() && (b->text() == text || b->accessibleName() == text))
            return b;
    return nullptr;
}

}  // namespace

class TestBookingsScreen : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<test::TestServer> server;

    BookingsScreen* openPage(test::SignedIn& app, bool dark = false) {
        app.window(dark, QSize(1280, 860));
        auto* page = new BookingsScreen(app.scope());
        app.scope()->layout()->addWidget(page);
        page->show();
        if (!QTest::qWaitFor([page] { return !page->loader()->isLoading(); }, 10000))
            qWarning("the day did not load");
        return page;
    }

private slots:
    void initTestCase() {
        // The salon's own zone, as the demo runs (its day and hours are Indian Standard Time).
        qputenv("TZ", "Asia/Kolkata");
        tzset();
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<test::TestServer>();
    }
    void cleanupTestCase() { server.reset(); }

    void demoDay_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void demoDay() {
        QFETCH(bool, dark);
        test::SignedIn app(*server);
        BookingsScreen* page = openPage(app, dark);
        QCOMPARE(page->day(), Clock::now().date());
        QVERIFY(page->calendar());
        QCOMPARE(page->page()->subtitleLabel()->text(), Fmt::date(Fmt::ymd(Clock::now().date())));
        DayGridView* grid = shown<DayGridView>(page, "dayGridView");
        QVERIFY(grid);
        QVERIFY(grid->grid()->blocks().size() >= 3);  // the scheduled ones with an employee; walk-ins have no start
        QVERIFY(grid->grid()->columns() >= 5);
        QVERIFY(button(page, "Appointment"));
        test::saveShot(page->window(), dark ? "bookings-calendar-dark" : "bookings-calendar-light");

        // The other view keeps the data: no new request.
        const int before = server->count("GET", "/businesses/1/branches/1/bookings");
        page->viewChoice()->button(1)->click();
        QVERIFY(!page->calendar());
        BookingsList* list = shown<BookingsList>(page, "bookingsList");
        QVERIFY(list);
        QVERIFY(list->rowCount() >= 16);
        QCOMPARE(server->count("GET", "/businesses/1/branches/1/bookings"), before);
        test::saveShot(page->window(), dark ? "bookings-list-dark" : "bookings-list-light");
    }

    void daySteps() {
        test::SignedIn app(*server);
        BookingsScreen* page = openPage(app);
        const QDate today = Clock::now().date();
        page->previousDay();
        QCOMPARE(page->day(), today.addDays(-1));
        QCOMPARE(page->loaderKey(), Fmt::ymd(today.addDays(-1)) + QStringLiteral("-0-1"));
        QTRY_VERIFY(!page->loader()->isLoading());
        QVERIFY(!shown<DayGridView>(page, "dayGridView")->grid()->blocks().isEmpty());
        page->showToday();
        QCOMPARE(page->day(), today);
        // Far ahead there is nothing: the same empty state in both views.
        page->setDay(today.addDays(200));
        // (The day shown before stays while the new day loads: the load's end, not a page, is waited for.)
        QTRY_VERIFY(!page->loader()->isLoading() && page->loader()->page());
        for (bool calendar : {true, false}) {
            page->setCalendar(calendar);
            auto* title = shown<QLabel>(page, "emptyTitle");
            QVERIFY(title);
            QCOMPARE(title->text(), QStringLiteral("No bookings on this day"));
        }
        test::saveShot(page->window(), "bookings-empty-day");
    }

    void appointmentNeedsBookingsManage() {
        test::SignedIn lead(*server, {.login = QStringLiteral("farah@glowgrace.example")});
        QVERIFY(lead.state().can("bookings.view"));
        QVERIFY(!lead.state().can("bookings.manage"));
        BookingsScreen* page = openPage(lead);
        QVERIFY(!button(page, "Appointment"));
    }

    void grid_data() {
        QTest::addColumn<QJsonArray>("bookings");
        QTest::addColumn<QStringList>("hours");  // first and last label
        QTest::addColumn<int>("drawn");
        QTest::addColumn<int>("unassigned");
        QTest::newRow("10:00 to 17:30 shows 09:00 to 20:00")
            << QJsonArray{booking(1, at(10, 0), 60, {1}), booking(2, at(17, 30), 30, {2})} << QStringList{"9:00\u202FAM", "8:00\u202FPM"}
            << 2 << 0;
        QTest::newRow("07:30 and 20:15 widen both ends")
            << QJsonArray{booking(1, at(7, 30), 60, {1}), booking(2, at(20, 15), 30, {2})} << QStringList{"7:00\u202FAM", "9:00\u202FPM"}
            << 2 << 0;
        QTest::newRow("23:10 ends at 24:00") << QJsonArray{booking(1, at(23, 10), 30, {1})} << QStringList{"9:00\u202FAM", "12:00\u202FAM"}
                                             << 1 << 0;
        QTest::newRow("a cancelled booking widens but is not drawn")
            << QJsonArray{booking(1, at(7, 30), 60, {1}, "cancelled")} << QStringList{"7:00\u202FAM", "8:00\u202FPM"} << 0 << 0;
        QTest::newRow("unknown employee and no employee are counted, not drawn")
            << QJsonArray{booking(1, at(10, 0), 60, {99}), booking(2, at(11, 0), 60, {QJsonValue()})}
            << QStringList{"9:00\u202FAM", "8:00\u202FPM"} << 0 << 2;
        QTest::newRow("no start, or a start that is no instant, is neither drawn nor counted")
            << QJsonArray{booking(1, QJsonValue(), 60, {1}), booking(2, "soon", 60, {1})} << QStringList{"9:00\u202FAM", "8:00\u202FPM"}
            << 0 << 0;
    }
    void grid() {
        QFETCH(QJsonArray, bookings);
        QFETCH(QStringList, hours);
        QFETCH(int, drawn);
        QFETCH(int, unassigned);
        QList<QJsonObject> list, staff;
        for (const QJsonValue& b : bookings)
            list << b.toObject();
        for (const QJsonValue& e : kStaff)
            staff << e.toObject();
        DayGridView view(list, staff);
        const QStringList labels = view.grid()->hourLabels();
        QCOMPARE((QStringList{labels.first(), labels.last()}), hours);
        QCOMPARE(view.grid()->sizeHint().height(), labels.size() * DayGrid::hourHeight);
        QCOMPARE(int(view.grid()->blocks().size()), drawn);
        QCOMPARE(view.grid()->unassigned(), unassigned);
        QCOMPARE(bool(view.unassignedLabel()), unassigned > 0);
        if (unassigned)
            QCOMPARE(view.unassignedLabel()->text(), QStringLiteral("2 appointment(s) without an employee"));
    }

    void blocks() {
        // 90 minutes at 10:30 on a grid from 9: top 96, height 96; 10 minutes: at least 28.
        const std::optional<DayGrid::Block> long_ = DayGrid::block(booking(1, at(10, 30), 90, {1}), 9);
        QVERIFY(long_);
        QCOMPARE(long_->top, 96.0);
        QCOMPARE(long_->height, 96.0);
        QCOMPARE(DayGrid::block(booking(2, at(10, 30), 10, {1}), 9)->height, 28.0);
        QCOMPARE(long_->tooltip, QStringLiteral("B-1 \u00b7 Service 1 \u00b7 Confirmed"));
        // The first service without an employee gives way to the second's.
        QList<QJsonObject> staff;
        for (const QJsonValue& e : kStaff)
            staff << e.toObject();
        DayGrid grid({booking(3, at(12, 0), 60, {QJsonValue(), 2}), booking(4, at(12, 30), 60, {2})}, staff);
        grid.resize(56 + 2 * 200, grid.sizeHint().height());
        QCOMPARE(grid.blocks().first().column, 1);
        // Overlapping blocks lie over each other; the later one is on top for the tooltip.
        const QRectF first = grid.blockRect(3), second = grid.blockRect(4);
        QCOMPARE(first.left(), second.left());
        QCOMPARE(grid.tooltipAt(QPointF(first.center().x(), second.top() + 2)), QStringLiteral("B-4 \u00b7 Service 1 \u00b7 Confirmed"));
        // Cut at the bottom of the grid.
        DayGrid late({booking(5, at(20, 30), 120, {1})}, staff);
        late.resize(456, late.sizeHint().height());
        QCOMPARE(late.blockRect(5).bottom(), qreal(late.sizeHint().height()));
    }

    // A tooltip shows the booking's texts as typed, whether or not they look like markup.
    void tooltipsShowTextsAsTyped_data() {
        QTest::addColumn<QString>("service");
        QTest::newRow("an ampersand") << "Cut & colour";
        QTest::newRow("what looks like markup") << "<b>Cut</b> & colour";
    }
    void tooltipsShowTextsAsTyped() {
        QFETCH(QString, service);
        QJsonObject b = booking(1, at(10, 0), 60, {1});
        b["services"] = QJsonArray{QJsonObject{{"name", service}, {"employeeId", 1}}};
        QList<QJsonObject> staff;
        for (const QJsonValue& e : kStaff)
            staff << e.toObject();
        DayGridView view({b}, staff);
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        DayGrid* grid = view.grid();
        const QPoint inside = grid->blockRect(1).center().toPoint();
        QHelpEvent help(QEvent::ToolTip, inside, grid->mapToGlobal(inside));
        QApplication::sendEvent(grid, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        const QString shown = QToolTip::text();
        const QString seen = Qt::mightBeRichText(shown) ? QTextDocumentFragment::fromHtml(shown).toPlainText() : shown;
        QCOMPARE(seen, QStringLiteral("B-1 \u00b7 ") + service + QStringLiteral(" \u00b7 Confirmed"));
        QToolTip::hideText();
    }

    // Column lines lie on whole pixels at any width, and a busy day's blocks are found and drawn where they lie.
    void gridPaintsOnWholePixels() {
        QList<QJsonObject> staff, many;
        for (int i = 1; i <= 3; ++i)
            staff << QJsonObject{{"id", i}, {"name", QStringLiteral("E%1").arg(i)}};
        for (int i = 0; i < 300; ++i)
            many << booking(i + 1, at(9 + (i % 40) / 4, (i % 4) * 15), 30 + (i % 3) * 15, {1 + i % 3});
        DayGrid grid(many, staff);
        grid.resize(56 + 304, grid.sizeHint().height());  // 101.33 px a column
        const QImage image = grid.grab().toImage();
        const QColor line = ThemeScope::of(&grid).colors.outline;
        for (int c = 1; c < 3; ++c) {
            const int x = DayGrid::columnLeft(c, 3, grid.width());
            QCOMPARE(grid.columnRect(c).left(), qreal(x));
            QCOMPARE(image.pixelColor(x, grid.height() - 2).rgba(), line.rgba());
            QVERIFY(image.pixelColor(x + 1, grid.height() - 2).rgba() != line.rgba());
        }
        // The last block of each column lies on top: its stripe is drawn, and its tooltip is the one found.
        for (int c = 0; c < 3; ++c) {
            const DayGrid::Block& last = grid.blocks()[grid.blocks().size() - 3 + c];
            const QRectF r = grid.blockRect(last.bookingId);
            QCOMPARE(image.pixelColor(int(r.left()) + 1, int(r.center().y())).rgb(), last.colour.rgb());
            QCOMPARE(grid.tooltipAt(r.center()), last.tooltip);
        }
    }

    void listCells() {
        QJsonObject walkIn = booking(1, QJsonValue(), 30, {1});
        walkIn["type"] = "walk_in";
        const auto money = [](const QJsonValue& total) {
            return total.toString() == QLatin1String("1500.00") ? QStringLiteral("\u20b91,500") : QStringLiteral("\u2014");
        };
        const QStringList cells = BookingsList::cells(walkIn, money);
        QCOMPARE(cells.value(0), Fmt::time(at(8, 0)));  // no start: the creation time
        QCOMPARE(cells.value(4), QStringLiteral("Walk in"));
        QCOMPARE(cells.value(5), QStringLiteral("Confirmed"));
        QCOMPARE(cells.value(3), QStringLiteral("Service 1"));
        QCOMPARE(cells.value(7), QStringLiteral("\u20b91,500"));
        // The page's own money reading: ₹ in the Indian way, a total that is no amount as "—".
        test::SignedIn app(*server);
        BookingsScreen* page = openPage(app);
        page->setCalendar(false);
        BookingsList* list = shown<BookingsList>(page, "bookingsList");
        QVERIFY(list);
        const QString first = list->view()->model()->index(0, 0).data().toString();
        QVERIFY2(first.contains(QStringLiteral("\u20b9")), qPrintable(first));
    }

    void appointment() {
        test::SignedIn app(*server);
        BookingsScreen* page = openPage(app);
        page->showToday();
        page->nextDay();  // tomorrow: every hour is still ahead
        QTRY_VERIFY(!page->loader()->isLoading());
        QTest::mouseClick(button(page, "Appointment"), Qt::LeftButton);
        QTRY_VERIFY(DialogHost::of(page)->topContent());
        auto* dialog = qobject_cast<AppointmentDialog*>(DialogHost::of(page)->topContent());
        QVERIFY(dialog);
        QCOMPARE(dialog->state().day, page->day());
        QTRY_VERIFY(!dialog->state().services.isEmpty());
        QVERIFY(!dialog->bookButton()->isEnabled());

        const qint64 a = dialog->state().services[0].value("id").toInteger();
        const qint64 b = dialog->state().services[1].value("id").toInteger();
        server->clearRequests();
        QSignalSpy settled(dialog, &AppointmentDialog::timesSettled);
        dialog->toggleService(a);
        dialog->toggleService(b);
        QTRY_VERIFY(settled.count() >= 1 && !dialog->state().loadingTimes);
        QStringList asked;
        for (const auto& r : server->requests())
            if (r.path.endsWith("/availability"))
                asked << QUrlQuery(r.query).queryItemValue("serviceIds", QUrl::FullyDecoded);
        asked.sort();  // the log is in the order the answers went out
        QCOMPARE(asked, (QStringList{QString::number(a), QString::number(a) + "," + QString::number(b)}));
        QVERIFY(!dialog->state().times.isEmpty());
        test::saveShot(page->window(), "bookings-appointment");

        // A time chosen, then a change: the choice goes at once, before any answer.
        dialog->chooseStart(dialog->state().times.first().value("start").toString());
        QVERIFY(dialog->bookButton()->isEnabled());
        dialog->toggleService(b);
        QVERIFY(!dialog->state().start);
        QVERIFY(!dialog->bookButton()->isEnabled());
        QTRY_VERIFY(!dialog->state().loadingTimes);
        dialog->toggleService(a);  // none chosen: no request, no times
        QVERIFY(dialog->state().times.isEmpty());
        QVERIFY(!dialog->noTimesLabel()->isVisible());
        dialog->toggleService(a);
        QTRY_VERIFY(!dialog->state().loadingTimes && !dialog->state().times.isEmpty());

        // Two presses that the service refuses draw two keys; then a good one books and the page reloads.
        dialog->chooseStart(dialog->state().times.first().value("start").toString());
        server->clearRequests();
        QSignalSpy ended(dialog, &AppointmentDialog::bookingEnded);
        QTest::mouseClick(dialog->bookButton(), Qt::LeftButton);
        QTRY_COMPARE(ended.count(), 1);
        QTest::mouseClick(dialog->bookButton(), Qt::LeftButton);
        QTRY_COMPARE(ended.count(), 2);
        QStringList keys;
        for (const auto& r : server->requests())
            if (r.method == "POST" && r.path.endsWith("/bookings"))
                keys << r.idempotencyKey;
        QCOMPARE(keys.size(), 2);
        QVERIFY(keys[0] != keys[1] && keys[0].size() == 24);
        QVERIFY(DialogHost::of(page)->topContent() == dialog);
        dialog->phoneField()->setText("9876501234");
        dialog->nameField()->setText("Lata Rao");
        const QJsonObject slot = dialog->state().times.first();
        const QString day = Fmt::date(Fmt::ymd(dialog->state().day));
        QTest::mouseClick(dialog->bookButton(), Qt::LeftButton);
        QTRY_VERIFY(!DialogHost::of(page)->topContent());
        // The note at the foot of the window names the customer, the day and the time (after the notes of
        // the refused presses, shortened here).
        const int stays = NoteHost::duration();
        NoteHost::setDuration(100);
        QTRY_COMPARE(NoteHost::of(page)->currentText(), QStringLiteral("Booked Lata Rao on ") + day + QStringLiteral(" at ") +
                                                            slot.value("local").toString() + QStringLiteral("."));
        NoteHost::setDuration(stays);
        QTRY_COMPARE(page->reloads(), 1);
        QTRY_VERIFY(!page->loader()->isLoading());
    }
};

QTEST_MAIN(TestBookingsScreen)
#include "test_bookings_screen.moc"
