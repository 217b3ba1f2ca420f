// The card machine charge dialog: the amount's checks (table); a charge on the simulator followed to
// "Paid" and handed back; a busy machine followed; cancel, then "Try again" on the machines; and against a
// scripted service: a created charge that already failed (no poll), polls that stop answering (the way
// out after three), and a poll answer from before "Cancel on machine" that must not bring back "pending".

#include "manager/app_state.h"
#include "manager/front_desk/payments/terminal_charge_dialog.h"
#include "manager/manager_scope.h"
#include "manager/settings/settings_fixture.h"
#include "manager/widgets/form_field.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/notes.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <ctime>

using namespace tavimo;

namespace {

// Matches the exact caption among visible buttons, so a button on a page of the dialog that is
// hidden now does not count. "Cancel" and "Cancel on machine" are therefore different buttons.
// Null means no such button is on screen, and the tests use that result both to wait for a button
// and to prove that one is gone.
QPushButton* button(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// Turns a missing or disabled button into a failed QVERIFY at the step that needed it. A click
// sent to a disabled button would have no effect, and the test would then fail later, in some
// wait, with no hint of the cause.
bool click(QWidget* root, const QString& text) {
    QPushButton* b = button(root, text);
    if (!b || !b->isEnabled()) {
        qWarning() << "no button" << text;
        return false;
    }
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

// Takes the text of the visible label named "statusTitle" and gives an empty string when none is
// shown. An empty string equals no title the tests wait for, so a wait simply goes on until the
// state appears.
QString shownTitle(QWidget* dialog) {
    for (QLabel* l : dialog->findChildren<QLabel*>("statusTitle"))
        if (l->isVisible())
            return l->text();
    return {};
}

// A failed charge carries the machine's message, with markup characters that must show as typed.
const QString kDeclined = QStringLiteral("<b>Card</b> declined & returned.");

// The message is filled for "failed" alone, with the text whose markup the dialog must show
// literally. The amount stays "500.00", which is the Money(50000) that scripted() opens the dialog
// with, since Money counts hundredths.
QByteArray chargeJson(int id, const QString& status, const QString& provider = "dev") {
    return QJsonDocument(QJsonObject{{"charge", QJsonObject{{"id", id}, {"status", status}, {"amount", "500.00"},
                                                            {"terminal", QJsonObject{{"name", "Desk"}, {"provider", provider}}},
                                                            {"message", status == "failed" ? kDeclined : ""}}}})
        .toJson(QJsonDocument::Compact);
}

}  // namespace

class TestTerminalCharge : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<test::TestServer> server;

    // The dialog opened on the app's window; the task's answer lands in `result`.
    struct Opened {
        QPointer<TerminalChargeDialog> dialog;
        // Two levels of optional tell three states apart: outer empty while the dialog is still
        // open, outer set with an empty inner when it closed without a charge, and both set when
        // it handed back a charge object.
        std::optional<std::optional<QJsonObject>> result;
    };
    // Runs as a detached task: the result is written when open() finishes, long after the call
    // that started it has returned. The object behind out must therefore stay alive until the
    // dialog has closed, so a test waits for the result before it ends.
    static QCoro::Task<void> openInto(QWidget* context, qint64 invoice, Money balance, qint64 branch,
                                      std::optional<qint64> charge, Opened* out) {
        out->result = co_await TerminalChargeDialog::open(context, invoice, balance, branch, charge);
    }
    // Starts the task without awaiting it, since awaiting would last until the dialog closes and
    // the test could not click anything. It waits up to three seconds for content on the host and
    // takes the top content to be this dialog. If nothing opened, a warning is logged and the
    // pointer is null.
    TerminalChargeDialog* openDialog(QWidget* context, qint64 invoice, Money balance, qint64 branch, Opened& opened,
                                     std::optional<qint64> charge = std::nullopt) {
        openInto(context, invoice, balance, branch, charge, &opened);
        if (!QTest::qWaitFor([&] { return DialogHost::of(context)->topContent() != nullptr; }, 3000))
            qWarning("the dialog did not open");
        opened.dialog = static_cast<TerminalChargeDialog*>(DialogHost::of(context)->topContent());
        return opened.dialog;
    }
    // Posts one charge item and an empty payments list, so the bill has its whole amount due. An
    // answer without an invoice id gives 0, the default of toInteger().
    qint64 newBill(test::SignedIn& app, const QString& amount) {
        const QJsonObject made = test::run(app.api().post(
            app.state().br() + "/invoices",
            QJsonObject{{"items", QJsonArray{QJsonObject{{"type", "charge"}, {"description", "Styling"}, {"unitPrice", amount}}}},
                        {"payments", QJsonArray()}},
            ApiClient::newIdempotencyKey()));
        return made["invoice"].toObject()["id"].toInteger();
    }

private slots:
    void initTestCase() {
        qputenv("TZ", "Asia/Kolkata");
        tzset();
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        NoteHost::setDuration(60000);
        // Short poll intervals keep the waits small. scripted() relies on them: its 200 ms pause
        // must be longer than an interval for "no poll came" to mean anything.
        TerminalChargeDialog::setPollIntervals(50, 80);
        server = std::make_unique<test::TestServer>();
    }
    void cleanupTestCase() { server.reset(); }

    void amountChecks_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("error");
        // Money(125050) is 1250.50, so this row is the upper limit itself, and "1250.51", 125051
        // in hundredths, is already refused. A comma between groups and blanks inside or around
        // the number are ignored: " 1 250.50 " reads as the same 1250.50.
        QTest::newRow("the balance") << "1250.50" << true << "";
        QTest::newRow("grouped") << "1,250.50" << true << "";
        QTest::newRow("blanks") << " 1 250.50 " << true << "";
        QTest::newRow("a paisa more") << "1250.51" << true << "More than the balance due";
        QTest::newRow("empty") << "" << true << "Enter an amount";
        QTest::newRow("zero") << "0" << true << "Enter an amount";
        QTest::newRow("negative") << "-5" << true << "Enter an amount";
        QTest::newRow("letters") << "abc" << true << "Enter an amount";
        // Both inputs are wrong here, which fixes the order of the checks: the machine is reported
        // before the amount.
        QTest::newRow("no machine") << "abc" << false << "Choose a card machine";
    }
    void amountChecks() {
        QFETCH(QString, typed);
        QFETCH(bool, chosen);
        QFETCH(QString, error);
        QCOMPARE(TerminalChargeDialog::checkAmount(typed, Money(125050), chosen), error);
    }

    // The simulator: the usable machines only, the balance pre-filled, "Simulate tap" → "Paid", and "Done"
    // hands back the bill the charge carried.
    void simulatorPaid() {
        test::SignedIn app(*server);
        QWidget* window = app.window(false, QSize(1000, 760));
        const qint64 bill = newBill(app, "1250.50");
        Opened opened;
        TerminalChargeDialog* dialog = openDialog(app.scope(), bill, Money(125050), *app.state().branchId(), opened);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitFor([&] { return button(dialog, "Send to machine") && button(dialog, "Send to machine")->isEnabled(); }, 5000));
        FormDropDown* machine = nullptr;
        for (FormDropDown* d : dialog->findChildren<FormDropDown*>())
            if (d->isVisible())
                machine = d;
        QVERIFY(machine);
        // Indiranagar: the counter machine and the simulator; "Spa room" has no keys.
        QCOMPARE(machine->count(), 2);
        QCOMPARE(machine->currentText(), QString("Front desk"));
        // The amount has the focus: it is what the desk types (the machine is already chosen).
        FormField* amount = nullptr;
        for (FormField* f : dialog->findChildren<FormField*>())
            if (f->isVisible() && f->label() == "Amount")
                amount = f;
        QVERIFY(amount);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(amount->input()));
        QTest::qWait(60);
        test::saveShot(window, "charge_choice_light");
        // Index 1 is the simulator, the second of the two machines counted above. The changed
        // signal is emitted by hand with the same value, so the dialog hears of the choice as it
        // would from a user's pick.
        machine->setValue(machine->input()->itemData(1));
        emit machine->changed(machine->input()->itemData(1));
        QVERIFY(click(dialog, "Send to machine"));
        QVERIFY(QTest::qWaitFor([&] { return shownTitle(dialog) == QString::fromUtf8("Waiting for the customer\u2026"); }, 5000));
        QVERIFY(dialog->pollPending());
        QVERIFY(button(dialog, "Simulate tap"));
        QVERIFY(!button(dialog, "Done"));
        QTest::qWait(60);
        test::saveShot(window, "charge_pending_light");
        QVERIFY(click(dialog, "Simulate tap"));
        QVERIFY(QTest::qWaitFor([&] { return shownTitle(dialog).startsWith("Paid "); }, 5000));
        QCOMPARE(shownTitle(dialog), QString::fromUtf8("Paid \u20b91,250.50"));
        // Paid is a final state: the poll that was pending while the customer was awaited must
        // have stopped, or the dialog would go on asking about a finished charge.
        QVERIFY(!dialog->pollPending());
        QTest::qWait(60);
        test::saveShot(window, "charge_paid_light");
        QVERIFY(click(dialog, "Done"));
        QVERIFY(QTest::qWaitFor([&] { return opened.result.has_value(); }, 3000));
        QVERIFY(opened.result->has_value());
        QCOMPARE((*opened.result)->value("status").toString(), QString("paid"));
    }

    // A second charge on a busy machine follows the running one; cancelling it offers "Try again", which
    // leads back to the machines (also for a dialog opened on a running charge).
    void busyThenTryAgain() {
        test::SignedIn app(*server);
        QWidget* window = app.window(true, QSize(1000, 760));
        const qint64 bill = newBill(app, "800.00");
        const QJsonObject machines = test::run(app.api().get(app.state().b() + "/terminals"));
        qint64 sim = 0;
        for (const QJsonValue& m : machines["terminals"].toArray())
            if (m["name"].toString() == "Counter simulator")
                sim = m["id"].toInteger();
        // Charges through the API, not the dialog, so that a charge is already running when the
        // dialog opens. It takes 100.00 of the 800.00 bill, hence the balance of 700.00,
        // Money(70000), passed below with the charge's id.
        const QJsonObject first = test::run(app.api().post(
            app.state().b() + "/invoices/" + QString::number(bill) + "/terminal-charges",
            QJsonObject{{"terminalId", sim}, {"amount", "100.00"}, {"mode", "any"}}, ApiClient::newIdempotencyKey()));
        const qint64 running = first["charge"].toObject()["id"].toInteger();
        Opened opened;
        TerminalChargeDialog* dialog =
            openDialog(app.scope(), bill, Money(70000), *app.state().branchId(), opened, running);
        QVERIFY(QTest::qWaitFor([&] { return shownTitle(dialog) == QString::fromUtf8("Waiting for the customer\u2026"); }, 5000));
        QTest::qWait(60);
        test::saveShot(window, "charge_pending_dark");
        QVERIFY(click(dialog, "Cancel on machine"));
        QVERIFY(QTest::qWaitFor([&] { return shownTitle(dialog) == "Cancelled"; }, 5000));
        QTest::qWait(60);
        test::saveShot(window, "charge_cancelled_dark");
        QVERIFY(click(dialog, "Try again"));
        QVERIFY(QTest::qWaitFor([&] { return button(dialog, "Send to machine") && button(dialog, "Send to machine")->isEnabled(); }, 5000));
        QVERIFY(click(dialog, "Cancel"));
        QVERIFY(QTest::qWaitFor([&] { return opened.result.has_value(); }, 3000));
        // Leaving with "Cancel" hands back no charge: the outer optional is set and the inner one
        // is empty. The charge cancelled earlier is not returned either.
        QVERIFY(!opened.result->has_value());
    }

    // Scripted answers: a charge created already failed (no poll); polls that stop answering offer a way
    // out after three; a poll answer from before "Cancel on machine" is dropped.
    void scripted() {
        test::SettingsService service;
        service.shell.contexts.insert(1, test::context(1, test::allPermissions()));
        // The handler captures these variables by reference, so the test changes the service's
        // behaviour between steps by assigning to them. The poll count goes up when a poll
        // arrives, before any failure or delay, and so works as a signal that a request has
        // reached the service.
        int polls = 0;
        bool failPolls = false;
        bool holdPoll = false;
        QByteArray createAnswer = chargeJson(7, "failed");
        service.handler = [&](const test::ScriptedServer::Request& r,
                              const QByteArray& path) -> std::optional<test::ScriptedServer::Response> {
            if (path.endsWith("/terminals"))
                return test::ScriptedServer::json(
                    200, R"({"terminals":[{"id":3,"name":"Desk","branchId":11,"provider":"dev","status":"active","configured":true}],"providers":["dev"]})");
            if (path.endsWith("/terminal-charges") && r.method == "POST")
                return test::ScriptedServer::json(201, createAnswer);
            if (path.endsWith("/cancel"))
                return test::ScriptedServer::json(200, chargeJson(8, "cancelled"));
            if (path.contains("/terminal-charges/") && r.method == "GET") {
                ++polls;
                if (failPolls)
                    return test::ScriptedServer::json(503, R"({"error":{"code":"down","message":"Down."}})");
                test::ScriptedServer::Response answer = test::ScriptedServer::json(200, chargeJson(8, "pending"));
                // The answer already says "pending" when the cancel comes in, and its body reaches
                // the dialog 400 ms after the poll, by then out of date.
                if (holdPoll)
                    answer.bodyDelayMs = 400;
                return answer;
            }
            return std::nullopt;
        };
        std::unique_ptr<ManagerState> state = test::signedIn(service.shell);
        test::SettingsWindow window(state.get(), [](QWidget* scope) { return new QWidget(scope); });
        Opened opened;
        TerminalChargeDialog* dialog = openDialog(window.view, 1, Money(50000), 11, opened);
        QVERIFY(QTest::qWaitFor([&] { return button(dialog, "Send to machine") && button(dialog, "Send to machine")->isEnabled(); }, 5000));
        QVERIFY(click(dialog, "Send to machine"));
        QVERIFY(QTest::qWaitFor([&] { return shownTitle(dialog) == "Not paid"; }, 5000));
        QVERIFY(button(dialog, "Try again") && button(dialog, "Done"));
        bool plain = false;
        // The text must equal the message and the label must be in plain text format. Under Qt's
        // automatic format the text would still compare equal, but the bold tag would be rendered
        // and not shown.
        for (QLabel* l : dialog->findChildren<QLabel*>())
            plain = plain || (l->isVisible() && l->text() == kDeclined && l->textFormat() == Qt::PlainText);
        QVERIFY(plain);
        QVERIFY(!dialog->pollPending());
        QTest::qWait(200);
        QCOMPARE(polls, 0);
        window.shot("charge_failed_light");

        // Pending, then the service goes away: after three failed polls the way out shows.
        createAnswer = chargeJson(8, "pending");
        QVERIFY(click(dialog, "Try again"));
        QVERIFY(QTest::qWaitFor([&] { return button(dialog, "Send to machine") != nullptr; }, 3000));
        failPolls = true;
        QVERIFY(click(dialog, "Send to machine"));
        QVERIFY(QTest::qWaitFor([&] { return dialog->unreachable(); }, 5000));
        QVERIFY(button(dialog, "Close"));
        window.shot("charge_unreachable_light");
        failPolls = false;
        // The dialog goes on polling while it offers "Close": once the service answers again, the
        // unreachable state clears without a click.
        QVERIFY(QTest::qWaitFor([&] { return !dialog->unreachable(); }, 5000));
        QVERIFY(!button(dialog, "Close"));

        // A poll on its way while the charge is cancelled: its "pending" answer arrives late and is dropped.
        holdPoll = true;
        // The count rises when a held poll has reached the service, so "Cancel on machine" is
        // clicked with that poll's answer still on its way. Clicking earlier could cancel between
        // two polls, and nothing stale would arrive. The 600 ms pause afterwards outlasts the 400
        // ms hold.
        const int before = polls;
        QVERIFY(QTest::qWaitFor([&] { return polls > before; }, 3000));
        QVERIFY(click(dialog, "Cancel on machine"));
        QVERIFY(QTest::qWaitFor([&] { return shownTitle(dialog) == "Cancelled"; }, 3000));
        QTest::qWait(600);
        QCOMPARE(shownTitle(dialog), QString("Cancelled"));
        QVERIFY(!dialog->pollPending());
        QVERIFY(click(dialog, "Done"));
        QVERIFY(QTest::qWaitFor([&] { return opened.result.has_value(); }, 3000));
    }
};

QTEST_MAIN(TestTerminalCharge)
#include "test_terminal_charge.moc"
