// The expenses page and its dialog against the stand-in service: the month and branch it asks for, the
// sums by category, amounts as typed, the add and edit bodies, the cash-register box, locked expenses,
// the question before deleting, and one save at a time.

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/expense_dialog.h"
#include "manager/staff/expenses_list.h"
#include "manager/staff/expenses_screen.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "platform/clock.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/screen_fixture.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "widgets/assets.h"
#include "format/format.h"
#include "support/seen.h"
#include "widgets/dialog_host.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <ctime>

using namespace tavimo;
using tavimo::test::run;

namespace {

// The answer is false before the dialog closes and also after it is dismissed, so it means
// something only once done is set.
struct Opened {
    bool done = false;
    bool answer = false;
};

// Started without awaiting: it runs to its first suspension and goes on from the event loop. It
// writes through the pointer when the dialog closes, so the caller's Opened has to live until done
// is true.
QCoro::Task<void> openDialog(QWidget* context, std::optional<QJsonObject> expense, Opened* out) {
    out->answer = co_await ExpenseDialog::open(context, std::move(expense));
    out->done = true;
}

}  // namespace

class TestExpensesScreen : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // Shared by all the cases, so expenses added or deleted by one stay so for the next. Counts
    // are therefore taken relative to a starting value, and searches go by a description of their
    // own.
    std::unique_ptr<test::TestServer> server;

    ExpensesScreen* showPage(test::SignedIn& app, bool dark = false) {
        app.window(dark, QSize(1240, 860));
        auto* page = new ExpensesScreen(app.scope());
        app.scope()->layout()->addWidget(page);
        return page;
    }
    // Opens the dialog and gives its drop-down up to five seconds to receive the categories.
    // Returns null if no dialog appeared. The result of the wait is dropped, so a case that
    // depends on the categories has to check the count itself.
    ExpenseDialog* openedDialog(test::SignedIn& app, std::optional<QJsonObject> expense, Opened* opened) {
        openDialog(app.scope(), std::move(expense), opened);
        auto* dialog = app.scope()->window()->findChild<ExpenseDialog*>();
        if (dialog)
            (void)QTest::qWaitFor([&] { return dialog->findChild<FormDropDown*>()->count() > 0; }, 5000);
        return dialog;
    }

private slots:
    void initTestCase() {
        qputenv("TZ", "Asia/Kolkata");
        tzset();
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<test::TestServer>();
    }
    // Runs after every case and every data row, also after a failed check, so a time set by one
    // case does not reach the next.
    void cleanup() { Clock::reset(); }

    void sums_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QList<qint64>>("minor");
        // Rent comes first in the list, but 500.00 and 250.00 add up to 750.00, or 75000 in minor
        // units, which is below the 90000 of Power.
        QTest::newRow("largest first") << R"([{"category":"Rent","amount":"500.00"},{"category":"Power","amount":"900.00"},{"category":"Rent","amount":"250.00"}])"
                                       << QStringList{"Power", "Rent"} << QList<qint64>{90000, 75000};
        // The amount "x" cannot be read and adds nothing, so Tea stays at 1000 and ties with Rent.
        // Tea was seen first and must stay first, which an unstable sort would not promise.
        QTest::newRow("ties keep first appearance") << R"([{"category":"Tea","amount":"10.00"},{"category":"Rent","amount":"10.00"},{"category":"Tea","amount":"x"}])"
                                                    << QStringList{"Tea", "Rent"} << QList<qint64>{1000, 1000};
    }
    void sums() {
        QFETCH(QString, list);
        QFETCH(QStringList, order);
        QFETCH(QList<qint64>, minor);
        QList<QJsonObject> expenses;
        for (const QJsonValue& v : QJsonDocument::fromJson(list.toUtf8()).array())
            expenses << v.toObject();
        // Sums are in the currency's minor units, hundredths for INR: "10.00" counts as 1000.
        const QList<CategorySum> sums = categorySums(expenses, QStringLiteral("INR"));
        QStringList names;
        QList<qint64> amounts;
        for (const CategorySum& s : sums) {
            names << s.category;
            amounts << s.minor;
        }
        QCOMPARE(names, order);
        QCOMPARE(amounts, minor);
    }

    void amounts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("minor");  // -1: none
        QTest::newRow("sign and grouping") << "₹ 1,200.50" << qint64(120050);
        QTest::newRow("minus ignored") << "-5" << qint64(500);
        // Zero is a readable amount, not a failed reading; it must come back as 0 and not as none.
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("letters") << "abc" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
    }
    void amounts() {
        QFETCH(QString, typed);
        QFETCH(qint64, minor);
        // An unreadable text gives an empty optional, turned into -1 here. The two cannot be mixed
        // up, since the minus sign is ignored and "-5" reads as 500.
        QCOMPARE(ExpenseDialog::readAmount(typed, QStringLiteral("INR")).value_or(-1), minor);
        // Only a zero fraction is dropped: "1500.00" becomes "1500", while "1500.50" keeps both
        // decimals.
        QCOMPARE(ExpenseDialog::amountText(QStringLiteral("1500.00")), QStringLiteral("1500"));
        QCOMPARE(ExpenseDialog::amountText(QStringLiteral("1500.50")), QStringLiteral("1500.50"));
    }

    // The month of the selected branch: the list, the service's total, the categories by sum.
    void page() {
        Clock::setNow(QDateTime::currentDateTime());
        test::SignedIn owner(*server);
        for (bool dark : {false, true}) {
            ExpensesScreen* page = showPage(owner, dark);
            // The key is made of the start date and the branch: a start of 2026-12-01 with branch
            // 3 gives "2026-12-01-0-3". The branch id is read without a check, so a branch must be
            // selected after the sign-in.
            QCOMPARE(page->bodyKey(), page->from().toString(Qt::ISODate) + QStringLiteral("-0-") +
                                          QString::number(*owner.state().branchId()));
            QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QListView*>(QStringLiteral("expenses")), 5000);
            QVERIFY(page->findChild<QListView*>(QStringLiteral("expenses"))->model()->rowCount() >= 10);
            QVERIFY(!test::allShown<QLabel>(page, QStringLiteral("category")).isEmpty());
            QTest::qWait(50);
            test::saveShot(page->window(), dark ? QStringLiteral("expenses-dark") : QStringLiteral("expenses"));
        }
        // Looks at the latest request of all, so nothing else may call the service between the
        // page's loading and this line.
        const QString query = server->requests().last().query;
        QVERIFY2(query.contains(QStringLiteral("branchId=%1").arg(*owner.state().branchId())), qPrintable(query));
    }

    void deleteQuestion() {
        test::SignedIn owner(*server);
        const QJsonObject e{{"description", "Tea"}, {"amount", "120.00"}, {"fromDrawer", true}};
        // The amount loses its empty decimals in the question: "120.00" is shown as ₹120.
        QCOMPARE(ExpensesScreen::deleteQuestion(owner.state(), e),
                 QStringLiteral("\"Tea\" (₹120) will be removed from your expenses and reports. The cash goes back into the cash register."));
        QJsonObject bank = e;
        bank.insert("fromDrawer", false);
        // An expense not paid from the drawer must end at "reports.", which proves that the
        // sentence about the cash register is left out.
        QVERIFY(ExpensesScreen::deleteQuestion(owner.state(), bank).endsWith(QStringLiteral("reports.")));
    }

    // Locked expenses open "Cannot edit here" / "Cannot delete here" with the reason and send nothing.
    void locked_data() {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("title");
        QTest::newRow("pencil") << true << "Cannot edit here";
        QTest::newRow("bin") << false << "Cannot delete here";
    }
    void locked() {
        QFETCH(bool, editing);
        QFETCH(QString, title);
        test::SignedIn owner(*server);
        ExpensesScreen* page = showPage(owner);
        // The lock is read from the object handed over, so this expense need not exist in the
        // service: a reason that is set is enough to stop both the edit and the delete.
        const QJsonObject e{{"id", 1}, {"description", "Salary"}, {"amount", "100.00"}, {"lockedReason", "Paid through Payroll. Change it there."}};
        // Drops the requests of the sign-in, so that the loop at the end sees only what followed.
        // GETs stay allowed there because the page may still be loading its list.
        server->clearRequests();
        if (editing)
            page->edit(e);
        else
            page->remove(e);
        DialogHost* host = DialogHost::of(page);
        QTRY_VERIFY(host->topContent());
        auto* frame = qobject_cast<DialogFrame*>(host->topContent());
        QVERIFY(frame);
        QCOMPARE(frame->titleLabel()->text(), title);
        QCOMPARE(frame->findChild<QLabel*>(QStringLiteral("reason"))->text(), QStringLiteral("Paid through Payroll. Change it there."));
        QVERIFY(test::click(test::button(frame, QStringLiteral("OK"))));
        // The dialog must be gone before the requests are looked at, so that a call sent by
        // pressing OK has had its chance to appear.
        QTRY_VERIFY(!host->topContent());
        for (const auto& r : server->requests())
            QVERIFY2(r.method == QLatin1String("GET"), qPrintable(r.method + r.path));
    }

    // A drawer expense of a closed day: with no cash register of its branch open the bin says why and sends
    // nothing (the delete could only be refused); with one open the question is asked, the delete goes out
    // and the toast names the day whose register took the cash back.
    void closedDaysDrawerExpense_data() {
        QTest::addColumn<bool>("registerOpen");
        QTest::newRow("no register open") << false;
        QTest::newRow("today's register open") << true;
    }
    void closedDaysDrawerExpense() {
        QFETCH(bool, registerOpen);
        // Keeps the note up long enough to be read by the last check of this case.
        NoteHost::setDuration(60000);
        test::SignedIn owner(*server);
        const qint64 branch = *owner.state().branchId();
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        // Taken once and used as a mark: the register closed here gets now - 1000, the one opened
        // gets now - 500, and the clean-up finds exactly these rows by the same two values.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The row with an open register really deletes its expense, so the two rows work on
        // different ones.
        const std::string description = registerOpen ? "Milk and tea for the day" : "Auto fare for a product pick-up";
        {
            // The day that paid it is closed; a new day's register opens only for the second row.
            auto lock = server->server().store().lock();
            // Has to run before the insert below: it closes every open register of the branch and
            // would close the new one too.
            lock.db().run("UPDATE cash_registers SET status = 'closed', closed_at = ?, counted_closing = 0, "
                          "expected_closing = 0 WHERE status = 'open' AND branch_id = ?",
                          now - 1000, branch);
            if (registerOpen)
                lock.db().run("INSERT INTO cash_registers (business_id, branch_id, business_date, status, opened_at, "
                              "opening_balance) VALUES (?, ?, ?, 'open', ?, 50000)",
                              server->salonId(), branch, today.toStdString(), now - 500);
        }
        // The other cases find the day's register as it was.
        const auto reopen = qScopeGuard([&] {
            // Runs on every way out, also when a failed check returns early. The added register is
            // deleted before the old one is opened again, so the branch does not have two open at
            // once. With no register added, the delete matches nothing.
            auto lock = server->server().store().lock();
            lock.db().run("DELETE FROM cash_registers WHERE branch_id = ? AND opened_at = ?", branch, now - 500);
            lock.db().run("UPDATE cash_registers SET status = 'open', closed_at = NULL, counted_closing = NULL, "
                          "expected_closing = NULL WHERE branch_id = ? AND closed_at = ?",
                          branch, now - 1000);
        });
        ExpensesScreen* page = showPage(owner);
        QListView* list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = page->findChild<QListView*>(QStringLiteral("expenses"))), 5000);
        QJsonObject expense;
        // The expense is found by its description, since its id is not known in advance. The model
        // hands out the whole object, the same kind of value that remove takes.
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QJsonObject e = list->model()->index(row, 0).data(ExpenseListModel::ExpenseRole).toJsonObject();
            if (e.value("description").toString().toStdString() == description)
                expense = e;
        }
        // Also catches a description that was not found: the object is then empty, and a missing
        // flag reads as false.
        QVERIFY(expense.value("fromDrawer").toBool());
        // Cleared only now that the list is loaded, so the requests counted below come after this
        // point.
        server->clearRequests();
        page->remove(expense);
        DialogHost* host = DialogHost::of(page);
        QTRY_VERIFY(host->topContent());
        auto* frame = qobject_cast<DialogFrame*>(host->topContent());
        QVERIFY(frame);
        if (!registerOpen) {
            QCOMPARE(frame->titleLabel()->text(), QStringLiteral("Cannot delete here"));
            QLabel* why = frame->findChild<QLabel*>(QStringLiteral("reason"));
            // Waits until the reason can really be seen in the window, not merely until the label
            // exists; if it stays hidden, the message tells why.
            QTRY_VERIFY2(test::seenByUser(why), qPrintable(test::unseen(why)));
            test::saveShot(page->window(), QStringLiteral("expenses-no-register"));
            QCOMPARE(why->text(), QStringLiteral("\"Auto fare for a product pick-up\" (₹120) was paid from the cash "
                                                 "register of %1. A cash register must be open to take the cash back: "
                                                 "open the cash register, then delete it.")
                                      .arg(Fmt::date(today)));
            QVERIFY(test::click(test::button(frame, QStringLiteral("OK"))));
            QTRY_VERIFY(!host->topContent());
            for (const auto& r : server->requests())
                QVERIFY2(r.method == QLatin1String("GET"), qPrintable(r.method + r.path));
            // The refused case ends here; the guard above still puts the registers back.
            return;
        }
        QCOMPARE(frame->titleLabel()->text(), QStringLiteral("Delete this expense?"));
        QVERIFY(test::click(test::button(frame, QStringLiteral("Delete"))));
        // The request goes out from the event loop some time after the press, so the count is
        // polled until it is exactly one.
        QTRY_COMPARE(server->count(QStringLiteral("DELETE"),
                                   QStringLiteral("/api/v1/businesses/%1/expenses/%2")
                                       .arg(server->salonId())
                                       .arg(expense.value("id").toInteger())),
                     1);
        // The text changes only after the service has answered, so it is polled as well. The day
        // named is today, that of the register opened for this row.
        QTRY_COMPARE(NoteHost::of(page)->currentText(),
                     QStringLiteral("Expense deleted. The cash went back into the cash register of %1.")
                         .arg(Fmt::date(today)));
    }

    // Add mode: the description as typed, blanks of paid-to sent unchanged, UPI hides the box and sends
    // false, Cash brings it back as it was; a save sent twice at once makes one call; the service's
    // field texts show under the fields.
    void addDialog() {
        test::SignedIn owner(*server);
        owner.window(false, QSize(1180, 860));
        Opened opened;
        ExpenseDialog* dialog = openedDialog(owner, std::nullopt, &opened);
        QVERIFY(dialog);
        auto fields = dialog->findChildren<FormField*>();
        // The fields are used by position: 0 is the amount, 1 the description, 2 paid-to. The size
        // check keeps the indexes below in range and fails if a field is added or removed.
        QCOMPARE(fields.size(), 3);
        fields[0]->setText(QStringLiteral("₹ 1,200.50"));
        fields[1]->setText(QStringLiteral("  Towels  "));
        fields[2]->setText(QStringLiteral("   "));
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("fromRegister"));
        QVERIFY(box->isVisible() && box->isChecked());
        // Unticked before the method changes, so that its return can be told from a box merely
        // reset to its ticked start.
        box->setChecked(false);
        auto* method = dialog->findChild<SegmentedChoice*>(QStringLiteral("method"));
        QVERIFY(test::click(method->button(1)));  // UPI
        QVERIFY(!box->isVisible());
        QJsonObject body = *dialog->checkedBody();
        // The currency sign, the blank and the grouping comma are gone from what is sent: "₹
        // 1,200.50" becomes "1200.50".
        QCOMPARE(body.value("amount").toString(), QStringLiteral("1200.50"));
        QCOMPARE(body.value("description").toString(), QStringLiteral("  Towels  "));
        QCOMPARE(body.value("vendor").toString(), QStringLiteral("   "));
        QCOMPARE(body.value("paymentMethod").toString(), QStringLiteral("upi"));
        // The default of true makes a missing key fail here: the body must carry an explicit
        // false.
        QCOMPARE(body.value("fromCashRegister").toBool(true), false);
        QVERIFY(test::click(method->button(0)));  // Cash again: the box as it was left
        QVERIFY(box->isVisible() && !box->isChecked());
        QTest::qWait(50);
        test::saveShot(owner.scope()->window(), QStringLiteral("expense-dialog"));

        // Checks before any call.
        fields[0]->setText(QStringLiteral("abc"));
        // One letter once the blanks are cut, which is too short. The check ignores outer blanks
        // although the body of a new expense keeps them, as "  Towels  " showed.
        fields[1]->setText(QStringLiteral(" x "));
        // No body is returned while a field is wrong, and both fields get their message in the
        // same pass.
        QVERIFY(!dialog->checkedBody());
        QCOMPARE(fields[0]->error(), QStringLiteral("Enter an amount above 0."));
        QCOMPARE(fields[1]->error(), QStringLiteral("Say what this was for."));

        // Two presses, one call: the second comes while the first runs.
        fields[0]->setText(QStringLiteral("99"));
        fields[1]->setText(QStringLiteral("Pressed twice"));
        const QString path = QStringLiteral("/businesses/%1/expenses").arg(server->salonId());
        // Earlier cases may have added expenses on the same server, so the count starts from here.
        const int before = server->count(QStringLiteral("POST"), path);
        // The first call returns at its first suspension, with the request still unanswered. The
        // second therefore meets a save in progress and must end without sending anything.
        dialog->save();
        dialog->save();
        QTRY_VERIFY(opened.done);
        QVERIFY(opened.answer);
        QCOMPARE(server->count(QStringLiteral("POST"), path), before + 1);
    }

    // A try that got no answer leaves the service to finish it: the unchanged form sends the same key again
    // and gets that expense back instead of a second one.
    void keyKeptAfterNoAnswer() {
        // A short timeout, so that the client gives up on the held service well within the eight
        // seconds waited for it below.
        test::SignedIn owner(*server, {.answerTimeout = 1500});
        owner.window(false, QSize(1180, 860));
        Opened opened;
        ExpenseDialog* dialog = openedDialog(owner, std::nullopt, &opened);
        // The categories must be there before the store is locked, since the service cannot
        // deliver them while it is held.
        QVERIFY(dialog && dialog->findChild<FormDropDown*>()->count() > 0);
        auto fields = dialog->findChildren<FormField*>();
        fields[0]->setText(QStringLiteral("77"));
        fields[1]->setText(QStringLiteral("Sent while the service was held"));
        QVERIFY(test::click(dialog->findChild<SegmentedChoice*>(QStringLiteral("method"))->button(1)));
        const QString path = QStringLiteral("/api/v1/businesses/%1/expenses").arg(server->salonId());
        // Reads the keys afresh from the server at each call, in the order of its request list.
        const auto keys = [&] {
            QStringList out;
            for (const auto& r : server->requests())
                if (r.method == QLatin1String("POST") && r.path == path)
                    out << r.idempotencyKey;
            return out;
        };
        const int before = int(keys().size());
        {
            // The service is busy past the client's patience: the first try ends without an answer.
            auto lock = server->server().store().lock();
            // Not wrapped in run, because the lock has to stay held while the event loop takes
            // this try into its timeout. The lock goes at the closing brace, and the service can
            // then finish the first request.
            dialog->save();
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), 8000);
        }
        // A try without an answer does not close the dialog, so the form is still there to be sent
        // again unchanged.
        QVERIFY(!opened.done);
        // The first request may be listed only after the lock is released. Waiting for it before
        // the second save makes sure that the first key in the list is the first try's.
        QTRY_COMPARE_WITH_TIMEOUT(int(keys().size()), before + 1, 5000);
        run(dialog->save());
        QTRY_VERIFY(opened.done);
        QVERIFY(opened.answer);
        // Skips the keys of earlier cases, leaving the two tries of this one.
        const QStringList sent = keys().mid(before);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(1), sent.at(0));
        // Equal keys alone do not prove the outcome; the store must also hold one expense, where
        // two different keys could have made two.
        QCOMPARE(test::count(*server, "SELECT COUNT(*) FROM expenses WHERE description = 'Sent while the service was held'"), 1);
    }

    // Edit mode: the amount without ".00", what it was paid by, the body trimmed with a blank vendor as null.
    void editDialog() {
        test::SignedIn owner(*server);
        owner.window(false, QSize(1180, 860));
        const QJsonObject listed = run(owner.api().get(owner.state().b() + QStringLiteral("/expense-categories")));
        // The second category is taken so that a drop-down left standing on its first entry fails
        // the check below. Its id comes from the service, because the drop-down can only select
        // what it was given.
        const qint64 second = listed.value("categories").toArray().at(1).toObject().value("id").toInteger();
        // The null lockedReason marks the expense as free to edit.
        const QJsonObject expense{{"id", 1}, {"categoryId", second}, {"category", "Salaries"}, {"amount", "1500.00"},
                                  {"description", "Gloves"}, {"date", "2026-12-03"}, {"paymentMethod", "cash"},
                                  {"vendor", "Beauty Mart"}, {"fromDrawer", true}, {"lockedReason", QJsonValue()}};
        Opened opened;
        ExpenseDialog* dialog = openedDialog(owner, expense, &opened);
        QVERIFY(dialog);
        auto fields = dialog->findChildren<FormField*>();
        QCOMPARE(fields[0]->text(), QStringLiteral("1500"));
        QCOMPARE(dialog->findChild<FormDropDown*>()->value().toLongLong(), second);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("paidBy"))->text(),
                 QStringLiteral("Paid by Cash (from the cash register). To change how it was paid, delete it and add it again."));
        // In edit mode the box is not created at all, while in add mode it exists and is merely
        // hidden for UPI.
        QVERIFY(!dialog->findChild<QCheckBox*>());
        fields[1]->setText(QStringLiteral("  Gloves, box of 100 "));
        fields[2]->setText(QStringLiteral("  "));
        // Unlike a new expense, an edited one is sent trimmed, and a vendor of blanks becomes an
        // explicit null. A missing vendor key would fail the null check.
        const QJsonObject body = *dialog->checkedBody();
        QCOMPARE(body.value("description").toString(), QStringLiteral("Gloves, box of 100"));
        QVERIFY(body.value("vendor").isNull());
        QCOMPARE(body.value("date").toString(), QStringLiteral("2026-12-03"));
        // The way of payment cannot be changed here, so neither key may be sent, not even with its
        // old value.
        QVERIFY(!body.contains("paymentMethod") && !body.contains("fromCashRegister"));
        QTest::qWait(50);
        test::saveShot(owner.scope()->window(), QStringLiteral("expense-dialog-edit"));
        // Closing without saving must answer false. The wait also keeps opened alive until the
        // coroutine has written to it.
        DialogHost::dismiss(dialog);
        QTRY_VERIFY(opened.done);
        QVERIFY(!opened.answer);
    }
};

QTEST_MAIN(TestExpensesScreen)
#include "test_expenses_screen.moc"
