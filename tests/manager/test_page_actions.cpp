// Every action the front desk's pages offer, pressed once as a user would on the stand-in service's demo
// salon and carried to its answer in the running event loop: the live queue's card buttons and menus, the
// bookings page, the bill panel's money actions, the cash register and the staff card's menu. Each row names
// the request the service must have taken (and answered 2xx). Its point is the sanitized pass
// (scripts/test-sanitized -R test_page_actions): a coroutine whose captures or temporaries die while it
// is suspended reports there, as the queue's Pause with a reason did (its text freed twice).

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/customers/customer_list.h"
#include "manager/customers/customers_screen.h"
#include "manager/front_desk/billing/billing_screen.h"
#include "manager/front_desk/billing/invoice_panel.h"
#include "manager/front_desk/billing/new_invoice_dialog.h"
#include "manager/front_desk/billing/payment_dialogs.h"
#include "manager/front_desk/bookings/appointment_dialog.h"
#include "manager/front_desk/bookings/bookings_screen.h"
#include "manager/front_desk/cash/cash_lists.h"
#include "manager/front_desk/cash/cash_screen.h"
#include "manager/front_desk/queue/queue_card.h"
#include "manager/front_desk/queue/queue_column.h"
#include "manager/front_desk/queue/queue_model.h"
#include "manager/front_desk/queue/queue_screen.h"
#include "manager/manager_scope.h"
#include "manager/marketing/reviews_list.h"
#include "manager/marketing/reviews_screen.h"
#include "manager/staff/staff_card.h"
#include "manager/staff/staff_screen.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "manager/widgets/page.h"
#include "platform/reduce_motion.h"
#include "realtime/realtime.h"
#include "support/fake_plugins.h"
#include "support/screen_fixture.h"
#include "support/seen.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/stat_tile.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <ctime>

using namespace tavimo;
using tavimo::test::run;
using tavimo::test::shown;

namespace {

// Typed by the pause and the cancel row. The pause row's SQL spells the same words out as a
// literal, so a change here has to be made there too.
const QString kReason = QStringLiteral("Customer on a call");

// Presses `b` as a user can: only a button shown inside its window and every scroll area above it, painted,
// with the point pressed (its centre) in sight. Any other fails its row, saying why.
bool click(QAbstractButton* b) {
    // The button is used here only once `unseen` has nothing to report; callers pass on whatever
    // their lookup found, null included. The centre is mapped to window coordinates because the
    // visible part is compared in those.
    QString why = test::unseen(b);
    if (why.isEmpty() && !test::visiblePart(b).contains(b->mapTo(b->window(), b->rect().center())))
        why = b->text() + QStringLiteral(": its centre is out of sight");
    // The row itself only sees false, so the reason goes to the test log here.
    if (!why.isEmpty()) {
        qWarning("cannot press: %s", qPrintable(why));
        return false;
    }
    return test::click(b);
}

// The shown dialog on top of the window of `page`, or null.
QWidget* dialogOf(QWidget* page) {
    // The topmost content counts whoever opened it: the host belongs to the window, not to `page`
    // itself.
    DialogHost* host = DialogHost::of(page);
    return host ? host->topContent() : nullptr;
}

// Runs the event loop for up to 8 seconds until a dialog is up. The wait's own result is dropped
// because a null return tells the same, and both `pushButton` and `typeAndPress` accept that null.
QWidget* waitDialog(QWidget* page) {
    QWidget* dialog = nullptr;
    (void)QTest::qWaitFor([&] { return (dialog = dialogOf(page)) != nullptr; }, 8000);
    return dialog;
}

// The shown push button of `root` whose text or accessible name is `text`.
QPushButton* pushButton(const QWidget* root, const QString& text) {
    // A dialog that never came arrives here as null and leaves as "no button", so callers can nest
    // the calls and check once at the end.
    if (!root)
        return nullptr;
    // Hidden buttons are passed over, so a page that keeps an unused button with the same text
    // does not catch the press. The match is exact and the first hit wins.
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->isVisible() && (b->text() == text || b->accessibleName() == text))
            return b;
    return nullptr;
}

// Types `text` into the dialog's first line edit and presses its button `ok`.
bool typeAndPress(QWidget* dialog, const QString& text, const QString& ok) {
    // Null when `waitDialog` ran out of time.
    if (!dialog)
        return false;
    // Null and empty differ here. A null text leaves the dialog's field untouched and does not
    // even ask for one, which is how "pause without one" confirms with no reason; an empty but
    // non-null text would still clear the field.
    if (!text.isNull()) {
        auto* field = dialog->findChild<QLineEdit*>();
        if (!field)
            return false;
        // Keys are added to what the field holds: with 2000 already in it, typing 1990 would not
        // leave 1990.
        field->clear();
        QTest::keyClicks(field, text);
    }
    return click(pushButton(dialog, ok));
}

// Takes the entry straight from the menu's action list, so the menu need not be open. True means
// that an entry with exactly this text was found and triggered; whether it did its work shows
// later in the service's requests.
bool triggerMenu(QMenu* menu, const QString& text) {
    if (!menu)
        return false;
    for (QAction* a : menu->actions())
        if (a->text() == text) {
            // Leaves the loop at once, so the action list is not walked any further after the
            // handler has run.
            a->trigger();
            return true;
        }
    return false;
}

}  // namespace

// One data row is one run: `init` builds a service and a signed-in app, `actions` hands the row to
// the method of its page, that method presses through the page, and `waitForCall` looks for the
// request in the service's record. The page methods check with QVERIFY, which leaves only the
// method it stands in, so `actions` asks afterwards whether one failed. Most of them clear the
// record between loading the page and pressing, so that the load's requests cannot pass for the
// action's.
class TestPageActions : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // Declared before `app`, which is built on it, so that destruction in reverse order also ends
    // the app first.
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<test::SignedIn> app;
    // One directory for all rows, removed with the test object.
    QTemporaryDir files;

    // Asks the service's own database, not the page, and holds the store's lock for the length of
    // the query. Without a value the answer is -1, which no expected count equals.
    std::int64_t count(const std::string& sql, std::int64_t id) {
        auto lock = server->server().store().lock();
        return lock.db().integer(sql, id).value_or(-1);
    }
    std::int64_t indiranagar() const { return server->branchIds().value(0); }

    // True once the service answered a request whose "METHOD path" matches `pattern` with 2xx.
    bool waitForCall(const QString& pattern) {
        // Anchored at both ends so that a short pattern cannot match a longer path: the priority
        // row's "PATCH .../bookings/\\d+" takes ".../bookings/7" but not ".../bookings/7/start".
        // An alternative with a bare "|" in a row's pattern would need its own group, or each
        // anchor would hold for one side only.
        const QRegularExpression match(QStringLiteral("^") + pattern + QStringLiteral("$"));
        // The wait keeps the event loop turning, which the page's suspended work needs to go on.
        // The whole record is searched on each try, so a call answered before the wait began
        // counts as well.
        return QTest::qWaitFor(
            [&] {
                for (const auto& r : server->requests())
                    if (r.status >= 200 && r.status < 300 &&
                        match.match(r.method + QLatin1Char(' ') + r.path).hasMatch())
                        return true;
                return false;
            },
            10000);
    }
    // One line for each recorded request, such as "POST /api/v1/... 409", for the failure message;
    // refused calls are listed with their status.
    QString callsSeen() const {
        QStringList out;
        for (const auto& r : server->requests())
            out << r.method + QLatin1Char(' ') + r.path + QLatin1Char(' ') + QString::number(r.status);
        return out.join(QStringLiteral("\n"));
    }
    // The layout makes the page a child of the widget it manages, so the page is destroyed with
    // that and no test method deletes it. Each caller has asked `app` for its window first.
    template <typename Page> Page* show(Page* page) {
        app->scope()->layout()->addWidget(page);
        page->show();
        return page;
    }

    // ---- the live queue ----

    std::optional<QJsonObject> entryWhere(QueueScreen* screen,
                                          const std::function<bool(const QJsonObject&)>& is) {
        // Hands out a copy, a snapshot of the entry. After a fetch or an action it is out of date
        // and has to be looked up again by id, as the pause and resume rows do.
        for (const QJsonObject& e : screen->entries())
            if (is(e))
                return e;
        return std::nullopt;
    }
    static bool served(const QJsonObject& e) { return QueueCard::inService(e); }
    // The plain opposite of `served`: an entry the card does not count as in service is waiting,
    // whatever else its state says.
    static bool waiting(const QJsonObject& e) { return !QueueCard::inService(e); }
    static qint64 idOf(const QJsonObject& e) { return e.value(QLatin1String("id")).toInteger(); }
    // The service's paths go by booking id, while the columns find their cards by the entry's own
    // id (`idOf`); the two must not be swapped.
    static QString bookingOf(const QJsonObject& e) {
        return QString::number(e.value(QLatin1String("bookingId")).toInteger());
    }
    // Clicks the painted button `label` on the card of `entry`.
    static bool pressCard(QueueScreen* screen, const QJsonObject& entry, const QString& label) {
        // The column follows from the snapshot's state. If the entry has moved to the other column
        // since, its row is not found and the press fails instead of landing on another card.
        QueueColumn* column = served(entry) ? screen->servingColumn() : screen->waitingColumn();
        const int row = column->model()->rowOf(idOf(entry));
        if (row < 0)
            return false;
        // Scrolled before the rectangle is used, because the click below goes to a position in the
        // viewport and the card has to be there by then.
        column->view()->scrollTo(column->model()->index(row));
        const QRect button = column->delegate()->buttonRect(row, label);
        // An empty rectangle means that the card has no such button. Without this check the click
        // would go to a meaningless point and still be reported as made.
        if (button.isEmpty())
            return false;
        // The button is painted by the delegate and is no widget, so the list's viewport takes the
        // click. True says that the click was sent, not that it had an effect.
        QTest::mouseClick(column->view()->viewport(), Qt::LeftButton, {}, button.center());
        return true;
    }
    // The first employee the picker offers who is free to serve.
    static QString available(QueueScreen* screen) {
        // The name is returned because the picker's buttons are found by it. Nobody free gives an
        // empty string, which the callers check before they press anything.
        for (const QJsonObject& e : screen->employees())
            if (e.value(QLatin1String("workStatus")).toString() == QLatin1String("available"))
                return e.value(QLatin1String("name")).toString();
        return {};
    }
    // A timeout only warns here, since QVERIFY cannot be used in a method that returns a value;
    // the caller's own checks then fail the row.
    QueueScreen* openQueue() {
        app->window(false, QSize(1280, 860));
        auto* screen = show(new QueueScreen(app->scope()));
        // Held is not yet shown: the page comes up a turn after its answer was taken in.
        if (!QTest::qWaitFor([screen] { return screen->held().has_value() && screen->page()->isVisible(); }, 10000))
            qWarning("the queue did not load");
        screen->watchHandle().cancel();  // the test alone decides what is fetched
        return screen;
    }
    // Fetches until the screen holds what the service holds now (after a change made beside it).
    static void refetch(QueueScreen* screen) { run(screen->fetch()); }

    // Each branch presses its way to one request, and all of them meet again at the end, where the
    // screen must have reported the action done and closed its dialogs. A new action needs a
    // branch here and a row in `actions_data` with the same text.
    void queue(const QString& action) {
        QueueScreen* screen = openQueue();
        // Set up before the first press, as a spy knows only the signals sent after it was made.
        QSignalSpy done(screen, &QueueScreen::actionDone);
        const QString b = app->state().b();
        // Both rows press the same things. They differ in the request looked for afterwards: the
        // start itself, or the services fetched on the way to it.
        if (action == QLatin1String("start") || action == QLatin1String("start: who does the service")) {
            const auto entry = entryWhere(screen, waiting);
            QVERIFY(entry);
            const QString who = available(screen);
            QVERIFY(!who.isEmpty());
            QVERIFY(pressCard(screen, *entry, QStringLiteral("Start")));
            QVERIFY(click(pushButton(waitDialog(screen), who)));
        } else if (action == QLatin1String("pause with a reason") ||
                   action == QLatin1String("pause without one")) {
            // A card that is already paused is no use here, so the entry must be in service and
            // still running.
            const auto entry = entryWhere(screen, [](const QJsonObject& e) {
                return served(e) && !e.value(QLatin1String("paused")).toBool();
            });
            QVERIFY(entry);
            QVERIFY(pressCard(screen, *entry, QStringLiteral("Pause")));
            const bool reason = action == QLatin1String("pause with a reason");
            // The null string makes `typeAndPress` leave the reason field alone.
            QVERIFY(typeAndPress(waitDialog(screen), reason ? kReason : QString(), QStringLiteral("Pause")));
            // The press only sets the request going, so the database is read once the screen has
            // reported the answer.
            QVERIFY(done.wait(10000));
            // Exactly this entry must be paused with exactly this text, which gives 1; a damaged
            // reason gives 0. Without a reason the column has to be NULL, so a stored empty string
            // would fail too.
            QCOMPARE(count("SELECT COUNT(*) FROM queue_entries WHERE id = ? AND paused_at IS NOT NULL AND " +
                               std::string(reason ? "pause_reason = 'Customer on a call'"
                                                  : "pause_reason IS NULL"),
                           idOf(*entry)),
                     1);
            // Now the screen's side of the same pause. `entry` was copied before it, so the
            // current state is looked up again by id.
            const auto now =
                entryWhere(screen, [&](const QJsonObject& e) { return idOf(e) == idOf(*entry); });
            QVERIFY(now);
            // An absent or null reason reads as a null string, which compares equal to
            // `QString()`.
            QCOMPARE(now->value(QLatin1String("pauseReason")).toString(), reason ? kReason : QString());
        } else if (action == QLatin1String("resume")) {
            auto entry = entryWhere(screen, served);
            QVERIFY(entry);
            // The entry may be running or paused already. A running one is paused directly at the
            // service, then fetched again so that its card offers Resume.
            if (!entry->value(QLatin1String("paused")).toBool()) {
                run(app->api().post(b + QStringLiteral("/bookings/") + bookingOf(*entry) +
                                    QStringLiteral("/pause")));
                refetch(screen);
                // The search ends before its result is assigned, so the old entry's id can still
                // be read while the list is walked.
                entry = entryWhere(screen, [&](const QJsonObject& e) { return idOf(e) == idOf(*entry); });
            }
            QVERIFY(pressCard(screen, *entry, QStringLiteral("Resume")));
        } else if (action == QLatin1String("complete")) {
            const auto entry = entryWhere(screen, served);
            QVERIFY(entry);
            QVERIFY(pressCard(screen, *entry, QStringLiteral("Complete")));
        } else if (action == QLatin1String("refresh")) {
            QVERIFY(click(shown<QToolButton>(screen, QStringLiteral("refresh"))));
        } else if (action == QLatin1String("add a helper") || action == QLatin1String("remove a helper")) {
            const auto entry = entryWhere(screen, served);
            QVERIFY(entry);
            // Someone free in both cases: to be added through the menu, or to be made a helper
            // first and then removed through it.
            const QString helper = available(screen);
            QVERIFY(!helper.isEmpty());
            const bool add = action == QLatin1String("add a helper");
            if (!add) {
                // The picker goes by name but the service wants the id, so the name is turned back
                // into one.
                qint64 employee = 0;
                for (const QJsonObject& e : screen->employees())
                    if (e.value(QLatin1String("name")).toString() == helper)
                        employee = e.value(QLatin1String("id")).toInteger();
                QJsonObject body;
                body.insert(QStringLiteral("employeeId"), employee);
                run(app->api().post(
                    b + QStringLiteral("/bookings/") + bookingOf(*entry) + QStringLiteral("/assist"), body));
                // The screen does not fetch by itself here, so without this it would not know the
                // helper that was just added beside it.
                refetch(screen);
            }
            QVERIFY(pressCard(screen, *entry, QStringLiteral("Helpers")));
            // The menu is asked for only after the press on Helpers, which is what brings it up.
            QVERIFY(triggerMenu(screen->menu(), add ? QStringLiteral("Add a helper (another employee)")
                                                    : QStringLiteral("Remove a helper")));
            QVERIFY(click(pushButton(waitDialog(screen), helper)));
        } else {
            // The waiting card's menu: assign, priority, moves, no-show, cancel.
            const auto entry = entryWhere(screen, waiting);
            // The actions from here on share one way in: the first waiting card and its More
            // button. An unknown action also comes this far before it is refused below.
            QVERIFY(entry);
            QVERIFY(pressCard(screen, *entry, QStringLiteral("More")));
            QMenu* menu = screen->menu();
            QVERIFY(menu);
            if (action == QLatin1String("assign")) {
                QVERIFY(triggerMenu(menu, QStringLiteral("Assign / change employee")));
                QVERIFY(click(pushButton(waitDialog(screen), QStringLiteral("Anyone (let Tavimo decide)"))));
            } else if (action == QLatin1String("priority")) {
                // The menu names the opposite of the present mark, so the text to look for depends
                // on the entry. Both directions send the same PATCH.
                const bool marked = entry->value(QLatin1String("isPriority")).toBool();
                QVERIFY(triggerMenu(menu, marked ? QStringLiteral("Remove priority")
                                                 : QStringLiteral("Mark as priority")));
            } else if (action == QLatin1String("move down")) {
                QVERIFY(triggerMenu(menu, QStringLiteral("Move down")));
            } else if (action == QLatin1String("no-show")) {
                // Menu entry and confirming button carry the same text; the second lookup is kept
                // to the dialog.
                QVERIFY(triggerMenu(menu, QStringLiteral("No-show")));
                QVERIFY(click(pushButton(waitDialog(screen), QStringLiteral("No-show"))));
            } else if (action == QLatin1String("cancel")) {
                QVERIFY(triggerMenu(menu, QStringLiteral("Cancel booking")));
                QVERIFY(typeAndPress(waitDialog(screen), kReason, QStringLiteral("Cancel booking")));
            } else {
                QFAIL("no such queue action");
            }
        }
        // Counts instead of waiting for a further signal, because the pause rows have already
        // waited for theirs: the count is then 1 and passes at once, where another `wait` would
        // run out.
        QTRY_VERIFY_WITH_TIMEOUT(done.count() >= 1, 10000);
        QTRY_VERIFY(!dialogOf(screen));
    }

    // ---- bookings ----

    void bookings(const QString& action) {
        app->window(false, QSize(1280, 860));
        auto* page = show(new BookingsScreen(app->scope()));
        QTRY_VERIFY_WITH_TIMEOUT(!page->loader()->isLoading(), 10000);
        // The first load asks for the same bookings path that most of these rows look for, so it
        // must be out of the record before anything is pressed.
        server->clearRequests();
        if (action == QLatin1String("previous day")) {
            page->showToday();  // a day the demo has (the first load is today too)
            QVERIFY(click(shown<QAbstractButton>(page, QStringLiteral("Previous day"))));
        } else if (action == QLatin1String("next day")) {
            QVERIFY(click(shown<QAbstractButton>(page, QStringLiteral("Next day"))));
        } else if (action == QLatin1String("today")) {
            // Moves away first so that Today has a day to come back from. That step loads bookings
            // too, hence the second clearing before the press.
            page->nextDay();
            QTRY_VERIFY(!page->loader()->isLoading());
            server->clearRequests();
            QVERIFY(click(pushButton(page, QStringLiteral("Today"))));
        } else if (action == QLatin1String("pick a day")) {
            QVERIFY(click(shown<QAbstractButton>(page, QStringLiteral("Pick a date"))));
            // Choosing a day in the picker does not finish it: the shortcut picks and OK confirms.
            QWidget* picker = waitDialog(page);
            QVERIFY(click(pushButton(picker, QStringLiteral("Tomorrow"))));
            QVERIFY(click(pushButton(picker, QStringLiteral("OK"))));
        } else if (action == QLatin1String("list and calendar")) {
            QVERIFY(click(pushButton(page, QStringLiteral("List"))));
            QVERIFY(click(pushButton(page, QStringLiteral("Calendar"))));
            page->nextDay();  // the views changed nothing: a step loads the day as before
        } else if (action == QLatin1String("appointment")) {
            page->nextDay();  // tomorrow: every hour is still ahead
            QTRY_VERIFY(!page->loader()->isLoading());
            QVERIFY(click(pushButton(page, QStringLiteral("Appointment"))));
            auto* dialog = qobject_cast<AppointmentDialog*>(waitDialog(page));
            QVERIFY(dialog);
            // The dialog fills in stages, and each step needs the one before: services arrive, a
            // chosen service brings the times, a time can be chosen, then the customer is entered
            // and the booking sent.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().services.isEmpty(), 8000);
            dialog->toggleService(dialog->state().services[0].value("id").toInteger());
            // Both conditions are needed. Not loading is also true before the times have been
            // asked for, and an empty list leaves nothing to choose.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().loadingTimes && !dialog->state().times.isEmpty(), 8000);
            // Takes a start the service offered instead of a fixed hour, so the row does not
            // depend on the demo's opening times.
            dialog->chooseStart(dialog->state().times.first().value("start").toString());
            dialog->phoneField()->setText(QStringLiteral("9876501234"));
            dialog->nameField()->setText(QStringLiteral("Lata Rao"));
            QVERIFY(click(dialog->bookButton()));
        } else {
            QFAIL("no such bookings action");
        }
        // The dialog has to close and the page to finish loading, so that the row does not end in
        // the middle of a reload.
        QTRY_VERIFY(!dialogOf(page));
        QTRY_VERIFY_WITH_TIMEOUT(!page->loader()->isLoading(), 10000);
    }

    // ---- the bill panel ----

    qint64 billWhere(const char* where) {
        // `where` becomes part of the SQL text and must be a fixed condition from this file; only
        // the branch is bound as a value. The lowest matching id is taken so that the choice is
        // the same on each run, and 0 stands for no such bill.
        auto lock = server->server().store().lock();
        return lock.db()
            .integer(std::string("SELECT id FROM invoices WHERE branch_id = ? AND ") + where +
                         " ORDER BY id LIMIT 1",
                     indiranagar())
            .value_or(0);
    }

    void bill(const QString& action) {
        // A refund or a void needs a payment to act on, which a partly paid bill has. The other
        // actions start from a bill that is not cancelled and still has a balance.
        const bool paid = action == QLatin1String("refund") || action == QLatin1String("void a payment");
        const qint64 id =
            billWhere(paid ? "status = 'partially_paid'" : "balance > 10000 AND status <> 'cancelled'");
        QVERIFY(id > 0);
        app->window(false, QSize(560, 900));
        int changed = 0;
        auto* panel = show(new InvoicePanel(
            id, [&changed] { ++changed; }, app->scope()));
        // Waits until the bill itself is shown, then empties the record. For the print and PDF
        // rows this means that the logo has to be fetched after this point, by the action, and not
        // by the panel's own loading.
        QTRY_VERIFY_WITH_TIMEOUT(panel->view() == InvoicePanel::View::Bill, 8000);
        server->clearRequests();
        if (action == QLatin1String("take a payment")) {
            QVERIFY(click(shown<QPushButton>(panel, QStringLiteral("takePayment"))));
            PaymentDialog* dialog = nullptr;
            // The dialog is searched from the window down, by type. The inner brackets keep the
            // assignment as the tested value, so the pointer is set by the try that succeeds.
            QTRY_VERIFY((dialog = panel->window()->findChild<PaymentDialog*>()));
            dialog->amountField()->setText(QStringLiteral("100"));
            QVERIFY(click(dialog->confirmButton()));
        } else if (action == QLatin1String("refund") || action == QLatin1String("void a payment")) {
            auto* more = shown<QToolButton>(panel, QStringLiteral("paymentMenu"));
            QVERIFY(more && more->menu());
            const bool refund = action == QLatin1String("refund");
            // Texts are compared exactly: the refund entry ends in the single ellipsis character,
            // not in three dots.
            QVERIFY(triggerMenu(more->menu(), refund ? QStringLiteral("Refund\u2026")
                                                     : QStringLiteral("Void (entered by mistake)")));
            if (refund) {
                RefundDialog* dialog = nullptr;
                QTRY_VERIFY((dialog = panel->window()->findChild<RefundDialog*>()));
                dialog->amountField()->setText(QStringLiteral("10"));
                dialog->reasonField()->setText(QStringLiteral("Service not finished"));
                QVERIFY(click(dialog->confirmButton()));
            } else {
                // This dialog is reached without its type: its first line edit takes the reason.
                QVERIFY(
                    typeAndPress(waitDialog(panel), QStringLiteral("Entered twice"), QStringLiteral("Void")));
            }
        } else if (action == QLatin1String("cancel the bill")) {
            QVERIFY(click(shown<QPushButton>(panel, QStringLiteral("cancelInvoice"))));
            QVERIFY(typeAndPress(waitDialog(panel), QStringLiteral("Booked by mistake"),
                                 QStringLiteral("Cancel invoice")));
        } else if (action == QLatin1String("print")) {
            // The plugins live as long as the test object and keep the jobs of earlier rows, so
            // the count is compared with the one before. `run` sees the coroutine through to its
            // end, and a PDF document starts with "%PDF".
            const int printed = plugins.print.jobNames.size();
            run(panel->print());
            QCOMPARE(plugins.print.jobNames.size(), printed + 1);
            QVERIFY(plugins.print.lastPdf.startsWith("%PDF"));
        } else if (action == QLatin1String("save as PDF")) {
            const QString path = files.filePath(QStringLiteral("bill.pdf"));
            // The answer the file plugin will give when asked where to save; it has to be set
            // before the download starts.
            plugins.files.answer = path;
            run(panel->downloadPdf());
            QTRY_VERIFY(QFile::exists(path));
        } else {
            QFAIL("no such bill action");
        }
        // Common ending: no dialog left open, and the bill shown again after any reload the action
        // caused.
        QTRY_VERIFY_WITH_TIMEOUT(!dialogOf(panel), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(panel->view() == InvoicePanel::View::Bill, 8000);
    }

    // ---- the cash register ----

    QListView* movements(CashScreen* page) {
        return page->findChild<QListView*>(QStringLiteral("movements"));
    }
    // Clicks the edit or undo mark of the movements list's first row that has one.
    bool pressMovement(CashScreen* page, bool edit) {
        QListView* list = movements(page);
        if (!list)
            return false;
        auto* delegate = static_cast<cash::MovementDelegate*>(list->itemDelegate());
        // The delegate works out a mark's place from a row's data as well as its rectangle, so
        // this made-up row is passed for whichever row is pressed. Its values are given by
        // position and must keep to the order of the fields in `MovementRow`.
        const cash::MovementRow marks{1, "pay_in", Money(), {}, {}, false, {}, true, true, {}};
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            // The row is known by the note that `cash` gave its own entry; rows without it are
            // passed over whatever marks they show.
            if (!index.data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("Fresh change")))
                continue;
            // Must come before `visualRect`, which gives the row's place in the viewport as
            // scrolled at that moment.
            list->scrollTo(index);
            const QRect rect = list->visualRect(index);
            const QRect mark = edit ? delegate->editRect(rect, marks) : delegate->undoRect(rect, marks);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, mark.center());
            return true;
        }
        return false;
    }
    // Closes the register at the service, with no page involved, for the rows that start from a
    // closed one.
    void closeRegister() {
        QJsonObject body;
        body.insert(QStringLiteral("countedClosing"), QStringLiteral("2000.00"));
        run(app->api().post(app->state().br() + QStringLiteral("/cash-register/close"), body));
    }

    // ---- new bill ----

    // In the smallest window: a charge, "+ CASH" and its amount typed where the focus lands, "Create bill".
    void newBill(const QString&) {
        app->window(false, QSize(1100, 680));
        auto* page = show(new BillingScreen(app->scope()));
        QTRY_VERIFY_WITH_TIMEOUT(!page->list()->isLoading(), 10000);
        server->clearRequests();
        QVERIFY(click(pushButton(page, QStringLiteral("New bill"))));
        NewInvoiceDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = page->window()->findChild<NewInvoiceDialog*>()));
        // The choices arrive after the dialog is up, so filling in starts only when there are
        // some.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->bookingChoice()->count() > 0, 8000);
        dialog->addCharge();
        // `last()` is the line that `addCharge` has just appended. Charge and cash are both 450,
        // so the bill is paid in full.
        dialog->charges().last().description->setText(QStringLiteral("Home visit"));
        dialog->charges().last().price->setText(QStringLiteral("450"));
        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("add_cash"))));
        // The new payment line must take the focus by itself. The keys then go to whatever has the
        // focus, as a user's would, so the amount is never set on the field directly.
        QTRY_VERIFY(QApplication::focusWidget() == dialog->payments().last().amount->input());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("450"));
        QVERIFY(click(dialog->createButton()));
        // Looks for the dialog object itself: it has to be destroyed, not merely hidden.
        QTRY_VERIFY_WITH_TIMEOUT(!page->window()->findChild<NewInvoiceDialog*>(), 10000);
    }

    void cash(const QString& action) {
        const QString br = app->state().br();
        if (action == QLatin1String("edit an entry") || action == QLatin1String("undo an entry")) {
            // An entry of our own, so the row to press is known.
            QJsonObject entry;
            // Posted before the page is opened, as is the closing below, so that the page's first
            // load already shows the result.
            entry.insert(QStringLiteral("type"), QStringLiteral("pay_in"));
            entry.insert(QStringLiteral("amount"), QStringLiteral("50.00"));
            entry.insert(QStringLiteral("note"), QStringLiteral("Fresh change"));
            run(app->api().post(br + QStringLiteral("/cash-register/movements"), entry));
        }
        if (action == QLatin1String("reopen") || action == QLatin1String("correct the count"))
            closeRegister();
        app->window(false, QSize(1280, 900));
        auto* page = show(new CashScreen(app->scope()));
        QTRY_VERIFY_WITH_TIMEOUT(page->loader()->view() == Loader::View::Page, 10000);
        // Takes the preparing calls and the first load out of the record, so a failure lists only
        // what the press brought about.
        server->clearRequests();
        // Looks the dialog up when called, so it can be used right after the press that opens one.
        const auto amount = [page](const QString& text, const QString& ok) {
            return typeAndPress(waitDialog(page), text, ok);
        };
        if (action == QLatin1String("cash in or out")) {
            QVERIFY(click(pushButton(page, QStringLiteral("Cash in / out"))));
            QWidget* dialog = waitDialog(page);
            QVERIFY(dialog);
            // The fields come in the order in which the dialog holds them: the amount first, then
            // the note.
            QList<FormField*> fields = dialog->findChildren<FormField*>();
            QVERIFY(fields.size() >= 2);
            fields[0]->setText(QStringLiteral("150"));
            fields[1]->setText(QStringLiteral("Change from bank"));
            QVERIFY(click(dialog->findChild<QPushButton*>(QStringLiteral("confirm"))));
        } else if (action == QLatin1String("close and count")) {
            QVERIFY(click(pushButton(page, QStringLiteral("Close & count"))));
            QVERIFY(amount(QStringLiteral("2000"), QStringLiteral("Close register")));
        } else if (action == QLatin1String("reopen")) {
            QVERIFY(click(shown<QPushButton>(page, QStringLiteral("reopen"))));
            // The page's button only asks; the request is sent by the dialog's own Reopen.
            QVERIFY(click(pushButton(waitDialog(page), QStringLiteral("Reopen"))));
        } else if (action == QLatin1String("correct the opening") ||
                   action == QLatin1String("correct the count")) {
            // The same steps on two tiles. The register was closed above for the counted one,
            // which has no count to correct before that.
            const bool opening = action == QLatin1String("correct the opening");
            auto* tile = shown<StatTile>(page, opening ? QStringLiteral("openingTile")
                                                       : QStringLiteral("countedTile"));
            QVERIFY(tile && tile->action());
            QVERIFY(click(tile->action()));
            QVERIFY(amount(QStringLiteral("1990"), QStringLiteral("Save")));
        } else if (action == QLatin1String("edit an entry")) {
            QVERIFY(pressMovement(page, true));
            QWidget* dialog = waitDialog(page);
            QVERIFY(dialog);
            // Changes the amount of the entry posted above from 50.00 to 60.
            dialog->findChildren<FormField*>().at(0)->setText(QStringLiteral("60"));
            QVERIFY(click(dialog->findChild<QPushButton*>(QStringLiteral("confirm"))));
        } else if (action == QLatin1String("undo an entry")) {
            QVERIFY(pressMovement(page, false));
            QVERIFY(click(pushButton(waitDialog(page), QStringLiteral("Undo entry"))));
        } else {
            QFAIL("no such cash action");
        }
        QTRY_VERIFY_WITH_TIMEOUT(!dialogOf(page), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->loader()->isLoading(), 10000);
    }

    // ---- the staff card's menu ----

    // The shown card whose menu offers `text`, or null.
    static StaffCard* cardOffering(StaffScreen* page, const QString& text) {
        // Reads the menu's entries without opening it, which is enough to tell who is checked in:
        // a card offers either the one text or the other.
        for (StaffCard* c : page->findChildren<StaffCard*>())
            if (c->isVisible() && c->menu() && triggerable(c->menu(), text))
                return c;
        return nullptr;
    }
    // Opens the card's menu with its button and takes `text`; true once the page has loaded again.
    bool clock(StaffScreen* page, StaffCard* card, const QString& text) {
        // Noted before the press, because the change of this key is what shows that the action
        // made the page load anew.
        const QString key = page->loaderKey();
        // The steps run in order and stop at the first that fails: press, menu open, entry taken.
        if (!click(shown<QToolButton>(card, QStringLiteral("attendanceMenu"))) ||
            !QTest::qWaitFor([card] { return card->menu()->isVisible(); }, 3000) ||
            !triggerMenu(card->menu(), text))
            return false;
        return QTest::qWaitFor(
            [&] {
                // The old key's page stays a moment while the new key loads: its load's end is waited for.
                return page->loaderKey() != key && page->loader()->view() == Loader::View::Page &&
                       !page->loader()->isLoading();
            },
            8000);
    }

    void staff(const QString& action) {
        app->window(false, QSize(1180, 860));
        auto* page = show(new StaffScreen(app->scope()));
        QTRY_VERIFY_WITH_TIMEOUT(!page->findChildren<StaffCard*>().isEmpty(), 8000);
        const QString in = QStringLiteral("Check in now");
        const QString out = QStringLiteral("Check out now");
        // Makes the state this row needs if the demo lacks it: one person is checked out first,
        // through the same menu.
        if (action == QLatin1String("check in") && !cardOffering(page, in)) {
            StaffCard* working = cardOffering(page, out);  // the demo's day has everyone in: one goes first
            QVERIFY(working);
            QVERIFY(clock(page, working, out));
        }
        const QString text = action == QLatin1String("check in") ? in : out;
        // Searched again and not carried over, since the page has loaded anew if someone was
        // checked out above.
        StaffCard* card = cardOffering(page, text);
        QVERIFY2(card, "no card offers it");
        // Also drops the preparing check-out from the record.
        server->clearRequests();
        QVERIFY(clock(page, card, text));
    }
    // The back office's painted buttons, reached from the keyboard as the shared row buttons allow, and a
    // membership sold from a customer's detail.
    void backOffice(const QString& action) {
        QWidget* top = app->window(false, QSize(1100, 680));
        // Focus and keys go to the active window, so the steps below need this one active.
        top->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(top));
        if (action == QLatin1String("sell a membership")) {
            auto* page = show(new CustomersScreen(app->scope()));
            QListView* view = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(page->list()->page(), 10000);
            auto* customers = qobject_cast<CustomerList*>(page->list()->page());
            QVERIFY(customers);
            view = customers->view();
            // The rows have to be in the model before the first can be clicked, and they come only
            // after the list's answer has been decoded.
            QTRY_VERIFY_WITH_TIMEOUT(!customers->decoding() && view->model()->rowCount() > 0, 10000);
            // Opens the first customer's detail, where the button waited for next appears.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
            QAbstractButton* sell = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((sell = shown<QAbstractButton>(page, QStringLiteral("sellMembership"))), 10000);
            server->clearRequests();
            QVERIFY(click(sell));
            QPushButton* plan = nullptr;
            // The lambda is called on the spot, and again on each try of the macro, until a
            // visible plan button is found; with several shown, the last one is taken.
            QTRY_VERIFY_WITH_TIMEOUT([&] {
                for (auto* b : top->findChildren<QPushButton*>())
                    if (b->objectName().startsWith(QLatin1String("plan-")) && b->isVisible())
                        plan = b;
                return plan != nullptr;
            }(), 5000);
            QVERIFY(click(plan));
            // Ends the membership row here; the request it sent is awaited in `actions`. What
            // follows is for the two review rows.
            return;
        }
        auto* page = show(new ReviewsScreen(app->scope()));
        QTRY_VERIFY_WITH_TIMEOUT(page->loader()->view() == Loader::View::Page && page->list(), 10000);
        ReviewsList* list = page->list();
        // The list's buttons are painted, so the keyboard has to find them: Down goes to a review,
        // one Right to its reply, a second Right to its report, and Return presses the one
        // reached.
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Right);
        if (action == QLatin1String("report a review"))
            QTest::keyClick(list, Qt::Key_Right);
        server->clearRequests();
        QTest::keyClick(list, Qt::Key_Return);
        // Both dialogs take the same text; only the confirming button differs.
        QVERIFY(typeAndPress(waitDialog(page), QStringLiteral("Thank you for coming"),
                             action == QLatin1String("report a review") ? QStringLiteral("Report") : QStringLiteral("Post reply")));
    }
    // Looks for the text without triggering it, so that cards can be asked in turn without side
    // effects.
    static bool triggerable(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return true;
        return false;
    }

private slots:
    void initTestCase() {
        // The salon's own zone, as the demo runs (its day and hours are Indian Standard Time).
        qputenv("TZ", "Asia/Kolkata");
        // Makes the C library read the changed TZ, which it may have looked at already.
        tzset();
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        // Set before any page is built, for all rows.
        ReduceMotion::setOverride(true);
        QVERIFY(files.isValid());
    }
    // A fresh demo salon for every row: each action finds the day as the demo made it.
    void init() {
        // The service first, because the app signs in to it.
        server = std::make_unique<test::TestServer>();
        app = std::make_unique<test::SignedIn>(*server, test::SignedIn::Options{.answerTimeout = 5000});
    }
    // The app goes first, while the service it talks to still stands. Qt Test runs this after a
    // failed row too, so one row's state does not reach the next.
    void cleanup() {
        app.reset();
        server.reset();
    }

    // The first two columns choose the method and its branch and must match the texts compared
    // there letter by letter. The third is a regular expression for the whole "METHOD path": the
    // first row accepts "POST /api/v1/businesses/3/bookings/12/start", for example.
    void actions_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("call");  // "METHOD path" the service took, as a pattern
        const QString booking = QStringLiteral("/api/v1/businesses/\\d+/bookings/\\d+");
        const QString branch = QStringLiteral("/api/v1/businesses/\\d+/branches/\\d+");
        const QString invoice = QStringLiteral("/api/v1/businesses/\\d+/invoices/\\d+");
        const QString payment = QStringLiteral("/api/v1/businesses/\\d+/payments/\\d+");
        // Names the row "page: action", such as "queue: start", so that it can be picked by that
        // name on the command line.
        const auto row = [](const char* page, const char* action, const QString& call) {
            QTest::addRow("%s: %s", page, action)
                << QString::fromLatin1(page) << QString::fromLatin1(action) << call;
        };
        row("queue", "start", "POST " + booking + "/start");
        row("queue", "pause with a reason", "POST " + booking + "/pause");
        row("queue", "pause without one", "POST " + booking + "/pause");
        row("queue", "resume", "POST " + booking + "/resume");
        row("queue", "complete", "POST " + booking + "/complete");
        row("queue", "add a helper", "POST " + booking + "/assist");
        row("queue", "remove a helper", "POST " + booking + "/unassist");
        row("queue", "assign", "POST " + booking + "/assign");
        row("queue", "priority", "PATCH " + booking);
        row("queue", "move down", "POST " + branch + "/queue/reorder");
        row("queue", "no-show", "POST " + booking + "/no-show");
        row("queue", "cancel", "POST " + booking + "/cancel");
        row("queue", "refresh", "POST " + branch + "/queue/recalculate");
        row("bookings", "previous day", "GET " + branch + "/bookings");
        row("bookings", "next day", "GET " + branch + "/bookings");
        row("bookings", "today", "GET " + branch + "/bookings");
        row("bookings", "pick a day", "GET " + branch + "/bookings");
        row("bookings", "list and calendar", "GET " + branch + "/bookings");
        row("bookings", "appointment", "POST " + branch + "/bookings");
        row("queue", "start: who does the service", "GET /api/v1/businesses/\\d+/services");
        row("new bill", "charge and cash", "POST " + branch + "/invoices");
        row("bill", "take a payment", "POST " + invoice + "/payments");
        row("bill", "refund", "POST " + payment + "/refund");
        row("bill", "void a payment", "POST " + payment + "/void");
        row("bill", "cancel the bill", "POST " + invoice + "/cancel");
        row("bill", "print", "GET /files/logos/.*");  // the salon's logo, drawn on the bill
        row("bill", "save as PDF", "GET /files/logos/.*");
        row("cash", "cash in or out", "POST " + branch + "/cash-register/movements");
        row("cash", "close and count", "POST " + branch + "/cash-register/close");
        row("cash", "reopen", "POST " + branch + "/cash-register/reopen");
        row("cash", "correct the opening", "PATCH " + branch + "/cash-register/opening");
        row("cash", "correct the count", "PATCH " + branch + "/cash-register/close");
        row("cash", "edit an entry", "PATCH " + branch + "/cash-register/movements/\\d+");
        row("cash", "undo an entry", "POST " + branch + "/cash-register/movements/\\d+/void");
        row("staff", "check in", "POST /api/v1/businesses/\\d+/employees/\\d+/clock-in");
        row("staff", "check out", "POST /api/v1/businesses/\\d+/employees/\\d+/clock-out");
        row("back office", "reply to a review", "POST /api/v1/businesses/\\d+/reviews/\\d+/reply");
        row("back office", "report a review", "POST /api/v1/businesses/\\d+/reviews/\\d+/report");
        row("back office", "sell a membership", "POST /api/v1/businesses/\\d+/customers/\\d+/memberships");
    }
    void actions() {
        QFETCH(QString, page);
        QFETCH(QString, action);
        QFETCH(QString, call);
        // Names not listed fall through to `staff`, so a new page needs its own branch before the
        // last one.
        if (page == QLatin1String("queue"))
            queue(action);
        else if (page == QLatin1String("bookings"))
            bookings(action);
        else if (page == QLatin1String("bill"))
            bill(action);
        else if (page == QLatin1String("new bill"))
            newBill(action);
        else if (page == QLatin1String("cash"))
            cash(action);
        else if (page == QLatin1String("back office"))
            backOffice(action);
        else
            staff(action);
        // A QVERIFY that fails inside a page method returns only from that method. Without this
        // check the row would go on to wait 10 seconds for a call that was perhaps never sent and
        // report a second failure.
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(waitForCall(call), qPrintable(QStringLiteral("no 2xx answer to ") + call +
                                               QStringLiteral(" in:\n") + callsSeen()));
        // Keeps the app and the service alive a little longer, before `cleanup` takes them down.
        QTest::qWait(20);  // what the answer set going (reloads, notes) runs on in the loop
    }
};

// Supplies `main` with the QApplication that the widgets need. The class is declared in a source
// file, so the moc output for its Q_OBJECT has to be included below it.
QTEST_MAIN(TestPageActions)
#include "test_page_actions.moc"
