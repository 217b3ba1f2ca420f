// The walk-in dialog against the stand-in service: its choices, the walk-in that gets a token, the one that
// got no answer and waits in the outbox under the key it was sent with, the service's field errors, and
// the ways out.

#include "api/api_client.h"
#include "desktop/window_frame.h"
#include "devserver/dev_server.h"
#include "devserver/store.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/shell/shell.h"
#include "manager/front_desk/walk_in/walk_in_dialog.h"
#include "manager/front_desk/walk_in/walk_in_token.h"
#include "offline/outbox.h"
#include "platform/reduce_motion.h"
#include "platform/settings.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <map>
#include <chrono>
#include <thread>

using namespace tavimo;
using tavimo::test::run;

namespace {

// The tests look for a label whose whole text equals this, so a change of wording in the
// application has to be made here too.
const QString kOffline =
    QStringLiteral("Offline: walk-in saved as a draft. It is NOT in the queue until it syncs.");

// What the dialog gave back. `done` tells a dialog that is still open from one that closed without
// an answer, since `answer` is empty in both cases.
struct Opened {
    bool done = false;
    std::optional<bool> answer;
};

// The tests start this without awaiting it. A QCoro task runs at once up to its first suspension,
// so the dialog can be looked up as soon as the call returns. `out` is written when the dialog
// closes and has to live that long; the answer is stored before `done`, so whoever waits for
// `done` can read it.
QCoro::Task<void> openInto(QWidget* context, Opened* out) {
    out->answer = co_await WalkInDialog::open(context);
    out->done = true;
}

// Matches the accessible name or the object name, so tests can use the words a user meets or an
// internal name. Hidden widgets are skipped and null is returned when nothing fits, which lets a
// test check that something is not on view.
template <typename T = QWidget> T* shown(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>())
        if ((w->accessibleName() == name || w->objectName() == name) && w->isVisible())
            return w;
    return nullptr;
}

// The shown chip whose text starts with `start`.
QPushButton* chipStarting(QWidget* root, const QString& start) {
    // Chips are marked by a dynamic property; a button without it reads as false. The match is by
    // prefix because the text goes on with price and duration, as in "Global hair colour · ₹2,999
    // · 120m".
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->property("chip").toBool() && b->isVisible() && b->accessibleName().startsWith(start))
            return b;
    return nullptr;
}

// Keeps the order in which the widget tree lists the chips, so comparing the result with a list
// checks the order as well. It is empty when none is visible.
QStringList shownChips(QWidget* root, const QString& objectName) {
    QStringList texts;
    for (QPushButton* b : root->findChildren<QPushButton*>(objectName))
        if (b->isVisible())
            texts << b->accessibleName();
    return texts;
}

// Gives false for a null, disabled or hidden button, so that QVERIFY(click(...)) reports a missing
// chip as a failed check instead of following a null pointer.
bool click(QAbstractButton* button) {
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return true;
}

}  // namespace

// One server, with its database, serves every case, while the signed-in app is made afresh for
// each. Rows written by one case are therefore still there in the next, which is why counts are
// compared with a value taken beforehand and why edits to the tables are put back.
class TestWalkInDialog : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<test::SignedIn> app;
    // This and the widget pointers below are borrowed. They are set for the running case and
    // cleared in cleanup() before the app goes.
    ManagerState* state = nullptr;
    QWidget* top = nullptr;
    ManagerScope* scope = nullptr;
    // A member and not a local, because openInto() writes through its address when the dialog
    // closes, which can be after the helper that opened it has returned.
    Opened opened;
    WalkInDialog* dialog = nullptr;

    // Reads the table directly under the store's lock, which is released on return. Rows without
    // `created_by` are left out, and -1 stands for a query that gave no value, so it cannot be
    // mistaken for a count.
    std::int64_t walkIns() {
        auto lock = server->server().store().lock();
        return lock.db().integer("SELECT COUNT(*) FROM bookings WHERE type = 'walk_in' AND created_by IS NOT NULL").value_or(-1);
    }
    // Compares the end of the path, so callers need not spell out the branch prefix; the query
    // string is held apart in `query`. The log starts empty at openDialog(), so the result covers
    // what was sent since then.
    QList<test::TestServer::LoggedRequest> requestsTo(const QString& method, const QString& pathEnd) const {
        QList<test::TestServer::LoggedRequest> out;
        for (const auto& r : server->requests())
            if (r.method == method && r.path.endsWith(pathEnd))
                out << r;
        return out;
    }

    // Opens the dialog in a new window and returns once its lists have arrived. A case that wants
    // to see the dialog before that has to open it by hand, as
    // earlierChoicesWhileTheServiceIsSlow() does.
    void openDialog(bool dark = false, QSize size = QSize(1100, 900)) {
        top = app->window(dark, size);
        scope = app->scope();
        QVERIFY(top->isVisible());
        opened = Opened();
        // Cleared before the dialog opens, so that its own requests for the lists are in the log.
        server->clearRequests();
        openInto(scope, &opened);
        dialog = top->findChild<WalkInDialog*>();
        QVERIFY(dialog);
        QSignalSpy loaded(dialog, &WalkInDialog::loaded);
        QVERIFY(loaded.wait(5000));
        // Lets the event loop run a little after the signal, before the chips are looked at.
        QTest::qWait(20);
    }
    // Types key by key, so the dialog reacts as it would to a user: a number of five characters
    // sets off three customer lookups. The keys add to what a field already holds, and an empty
    // string types nothing.
    void fillIn(const QString& phone, const QString& name) {
        auto* phoneInput = shown<QLineEdit>(dialog, QStringLiteral("Mobile number"));
        auto* nameInput = shown<QLineEdit>(dialog, QStringLiteral("Name"));
        QVERIFY(phoneInput && nameInput);
        QTest::keyClicks(phoneInput, phone);
        QTest::keyClicks(nameInput, name);
    }
    // `submitted` marks the end of an attempt, whether it was accepted, refused or kept as a
    // draft. The signal can come during the click itself, for instance when no service is chosen
    // and nothing is sent; wait() would miss that one, so the count is looked at first.
    void submitAndWait() {
        QSignalSpy submitted(dialog, &WalkInDialog::submitted);
        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("addToQueue"))));
        QVERIFY(submitted.count() > 0 || submitted.wait(8000));
    }

private slots:
    void initTestCase() {
        // Comes first, so that the server and the apps made later find the prepared environment.
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<test::TestServer>();
    }
    void init() {
        // Three seconds is the normal limit for an answer. Cases that want a timeout shorten it on
        // state->api(), and as the app is rebuilt here the change does not reach the next case.
        app = std::make_unique<test::SignedIn>(*server, test::SignedIn::Options{.answerTimeout = 3000});
        state = &app->state();
        // Later code dereferences the branch id without looking again.
        QVERIFY(state->branchId());
    }
    void cleanup() {
        // A hook can hold references to locals of the case that set it, as `held` in
        // noAnswerKeepsTheDraftUnderTheSameKey(), and a failed check leaves a case before its own
        // reset. Removing the hook here covers both.
        server->server().setHandlerHook({});
        top = nullptr;
        scope = nullptr;
        dialog = nullptr;
        state = nullptr;
        // The app goes last, after the pointers that were taken from it have been cleared.
        app.reset();
    }

    // The three lists are asked for at once; inactive services and packages are not offered.
    void offersActiveChoicesOfTheBranch() {
        {
            // The lock lives in its own block so that it is released before openDialog(), when the
            // server needs the store to answer.
            auto lock = server->server().store().lock();
            lock.db().run("UPDATE services SET status = 'inactive' WHERE name = 'Blow-dry'");
        }
        openDialog();
        {
            // The dialog has its lists by now, so the row is put back before the first check. A
            // failing check returns at once and would otherwise leave the service inactive for
            // later cases.
            auto lock = server->server().store().lock();
            lock.db().run("UPDATE services SET status = 'active' WHERE name = 'Blow-dry'");
        }
        const QString branch = QString::number(*state->branchId());
        // value(0) gives an empty entry when nothing was logged, so a missing request shows up as
        // a failed comparison and not as an index out of range.
        QCOMPARE(requestsTo("GET", "/services").value(0).query, "branchId=" + branch);
        QCOMPARE(requestsTo("GET", "/employees").value(0).query, "branchId=" + branch);
        QCOMPARE(requestsTo("GET", "/packages").value(0).query, QString());

        const QStringList services = shownChips(dialog, QStringLiteral("serviceChip"));
        // This count, like the names and prices below, comes from the server's own data and
        // changes when services are added there; "Blow-dry" is already taken off.
        QCOMPARE(services.size(), 14);
        QVERIFY(!services.join('|').contains(QStringLiteral("Blow-dry")));
        QCOMPARE(services.value(3), QString::fromUtf8("Global hair colour \u00b7 \u20b92,999 \u00b7 120m"));
        QCOMPARE(shownChips(dialog, QStringLiteral("packageChip")),
                 (QStringList{QString::fromUtf8("Groom ready \u00b7 \u20b9500"),
                              QString::fromUtf8("Hands & feet \u00b7 \u20b91,400"),
                              QString::fromUtf8("Relax & unwind \u00b7 \u20b91,200")}));
        QCOMPARE(shownChips(dialog, QStringLiteral("employeeChip")).size(), 5);
        QVERIFY(shown<QPushButton>(dialog, QStringLiteral("anyoneAvailable"))->isChecked());
        // The check box is offered once an employee has been picked, and nobody is picked yet.
        QVERIFY(!shown<QCheckBox>(dialog, QStringLiteral("Customer will wait only for this employee")));
    }

    // Packages, services and the employee choice follow one another; the estimate uses offer prices.
    void choicesFollowEachOther() {
        openDialog();
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Groom ready"))));
        // Choosing a package chooses its services, here two; pressing the same chip again further
        // down takes both away.
        QCOMPARE(dialog->state().chosenServices.size(), 2);
        // Of this branch's five only Farhan does both the men's haircut and the beard trim.
        const QStringList both = shownChips(dialog, QStringLiteral("employeeChip"));
        QCOMPARE(both.size(), 1);
        QVERIFY2(both.value(0).startsWith(QStringLiteral("Farhan Ali")), qPrintable(both.value(0)));
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Groom ready"))));
        QVERIFY(dialog->state().chosenServices.isEmpty());

        QVERIFY(click(chipStarting(dialog, QStringLiteral("Neha Kapoor"))));
        QCOMPARE(dialog->state().employee.has_value(), true);
        QVERIFY(shown<QCheckBox>(dialog, QStringLiteral("Customer will wait only for this employee")));
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Global hair colour"))));
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Haircut (women)"))));
        QVERIFY(dialog->state().employee.has_value());  // Neha does both
        // The colour brings ₹2,999 and 120 minutes, so the haircut accounts for the other ₹800 and
        // 45 minutes.
        QCOMPARE(shown<QLabel>(dialog, QStringLiteral("estimate"))->text(),
                 QString::fromUtf8("\u20b93,799 \u00b7 165 min (estimate; final bill by the server)"));
        // The facial is not hers: she drops out and the choice goes back to anyone.
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Classic facial"))));
        QVERIFY(!dialog->state().employee);
        // Nobody on the list does all three services, so no employee chip is left, yet "Anyone
        // available" remains and is checked.
        QCOMPARE(shownChips(dialog, QStringLiteral("employeeChip")), QStringList());
        QVERIFY(shown<QPushButton>(dialog, QStringLiteral("anyoneAvailable"))->isChecked());

        // A package then one more service: the package goes, its services stay.
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Hands & feet"))));
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Threading"))));
        QVERIFY(!dialog->state().package);
        // The package replaced the three services chosen before it: its own two plus Threading
        // make three. Had the earlier ones stayed, there would be more.
        QCOMPARE(dialog->state().chosenServices.size(), 3);

        // "Anyone available" cannot be turned off by pressing it.
        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("anyoneAvailable"))));
        QVERIFY(shown<QPushButton>(dialog, QStringLiteral("anyoneAvailable"))->isChecked());
        QVERIFY(!dialog->state().employee);
    }

    // Durations the service sent absurdly long still add up in the estimate instead of wrapping around.
    void estimateOfHugeDurations() {
        const QStringList names = {QStringLiteral("Global hair colour"), QStringLiteral("Haircut (women)")};
        // The real durations are kept by name, since the table is shared with the cases that
        // follow.
        std::map<std::string, std::int64_t> kept;
        {
            auto lock = server->server().store().lock();
            for (const QString& name : names) {
                kept[name.toStdString()] = lock.db().integer("SELECT duration_minutes FROM services WHERE name = ?",
                                                              name.toStdString()).value_or(30);
                // 2147483647 is the largest signed 32-bit number, so the sum of two of them no
                // longer fits in 32 bits.
                lock.db().run("UPDATE services SET duration_minutes = 2147483647 WHERE name = ?", name.toStdString());
            }
        }
        openDialog();
        {
            // Restored as soon as the dialog has loaded; it goes on working with the huge values
            // it was sent.
            auto lock = server->server().store().lock();
            for (const auto& [name, minutes] : kept)
                lock.db().run("UPDATE services SET duration_minutes = ? WHERE name = ?", minutes, name);
        }
        for (const QString& name : names)
            QVERIFY(click(chipStarting(dialog, name)));
        const QString estimate = shown<QLabel>(dialog, QStringLiteral("estimate"))->text();
        // Twice 2147483647 is 4294967294, where signed 32-bit arithmetic would wrap to -2. The
        // space in front makes sure that these are all the digits of the number.
        QVERIFY2(estimate.contains(QStringLiteral(" 4294967294 min ")), qPrintable(estimate));
    }

    // A walk-in the service takes: the token view with the wait and the tracking QR code; "Done" gives true.
    void acceptedWalkInShowsItsToken() {
        openDialog();
        // The space inside the number is deliberate: the walk-in has to be accepted with it.
        fillIn(QStringLiteral("98450 55555"), QStringLiteral("Ravi Kumar"));
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Haircut (women)"))));
        // The employee comes before the next check box, which is not shown until one is picked.
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Neha Kapoor"))));
        QVERIFY(click(shown<QCheckBox>(dialog, QStringLiteral("Customer will wait only for this employee"))));
        QVERIFY(click(shown<QCheckBox>(dialog, QStringLiteral("Customer agrees to get offers on WhatsApp"))));
        const qint64 before = walkIns();
        test::saveShot(top, QStringLiteral("walk_in_form_light"));
        submitAndWait();
        QCOMPARE(walkIns(), before + 1);
        const auto posts = requestsTo("POST", "/walk-ins");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].idempotencyKey.size(), 24);

        QVERIFY(dialog->state().result);
        QVERIFY(shown(dialog, QStringLiteral("walkInToken")));
        // The token view takes the place of the form, so the same walk-in cannot be added again
        // from here.
        QVERIFY(!shown(dialog, QStringLiteral("addToQueue")));
        const QString token = shown<QLabel>(dialog, QStringLiteral("token"))->text();
        QVERIFY2(token.startsWith('W'), qPrintable(token));
        QVERIFY(shown<QLabel>(dialog, QStringLiteral("tokenWait"))
                    ->text()
                    .startsWith(QStringLiteral("Ravi Kumar \u00b7 ")));
        auto* qr = shown<WalkInQrView>(dialog, QStringLiteral("trackQr"));
        QVERIFY(qr);
        // 21 modules a side is the smallest QR code there is, so anything less means that no code
        // was made.
        QVERIFY(qr->modules() >= 21);
        QVERIFY(qr->text().startsWith(server->origin() + "/"));

        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("copyMessage"))));
        const QString message = QGuiApplication::clipboard()->text();
        // The expected start is put together from the typed name, the salon's name in the state
        // and the token on view, so it holds for whatever token the service gives.
        QVERIFY2(message.startsWith(QStringLiteral("Hi Ravi Kumar, you are in the queue at ") +
                                    state->salon().value(QLatin1String("name")).toString() +
                                    QStringLiteral(". Your token is ") + token + QStringLiteral(" (wait ")),
                 qPrintable(message));
        // The message ends with the very text in the QR code, so scanning and sharing lead to the
        // same place.
        QVERIFY(message.endsWith(QStringLiteral("). See your place live: ") + qr->text()));
        test::saveShot(top, QStringLiteral("walk_in_token_light"));

        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("done"))));
        // The click ends the dialog, but the awaiting coroutine may go on only when the event loop
        // runs, hence the repeated check.
        QTRY_VERIFY(opened.done);
        QCOMPARE(opened.answer, std::optional<bool>(true));
    }

    // No answer in time: the draft waits in the outbox under the very key the walk-in was sent with, so
    // sending it later does not queue the customer twice, although the service did take the first one.
    void noAnswerKeepsTheDraftUnderTheSameKey() {
        openDialog();
        // Atomic because the hook can be called on another thread than the test's.
        std::atomic<bool> held{false};
        server->server().setHandlerHook([&held](const std::string& method, const std::string& path) {
            // "/walk-ins" has nine characters. The size check comes first because for a shorter
            // path size() - 9 would wrap around and substr would throw. exchange() stands last, so
            // other requests do not use up the one hold, and the later sending of the draft is not
            // delayed.
            if (method == "POST" && path.size() > 9 && path.substr(path.size() - 9) == "/walk-ins" &&
                !held.exchange(true))
                std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        });
        // Shortened after the lists have loaded. The client gives up after 300 ms while the
        // handler sleeps for 1200 ms, so the service takes a walk-in whose answer nobody waits
        // for.
        state->api().setAnswerTimeout(300);
        fillIn(QStringLiteral("9845066666"), QStringLiteral("Latha"));
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Manicure"))));
        // Taken before the press, to be compared with what the outbox stores.
        const JsonBody body = dialog->body();
        const qint64 before = walkIns();
        const int drafts = int(state->outbox().items().size());
        // submitAndWait() is not used here, because the button is examined between the press and
        // the end of the attempt.
        QSignalSpy submitted(dialog, &WalkInDialog::submitted);
        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("addToQueue"))));
        // While it runs the button says so and takes no second press.
        auto* add = shown<QPushButton>(dialog, QStringLiteral("addToQueue"));
        QCOMPARE(add->text(), QStringLiteral("Adding\u2026"));
        QVERIFY(!add->isEnabled());
        QVERIFY(submitted.wait(8000));
        QTRY_VERIFY(opened.done);
        // False means kept as a draft, true means a token was given, and no value means closed
        // without either.
        QCOMPARE(opened.answer, std::optional<bool>(false));

        const QList<OutboxItem> items = state->outbox().items();
        QCOMPARE(int(items.size()), drafts + 1);
        const OutboxItem draft = items.last();
        QCOMPARE(draft.label, QStringLiteral("Walk-in: Latha"));
        QCOMPARE(draft.path, state->br() + QStringLiteral("/walk-ins"));
        QCOMPARE(draft.body, body);
        // Repeated until it holds, as the client gave up while the request was still being
        // handled.
        QTRY_COMPARE(requestsTo("POST", "/walk-ins").size(), 1);
        // The id of the draft is the idempotency key of the first attempt; this is what lets the
        // service recognise the second sending.
        QCOMPARE(draft.id, requestsTo("POST", "/walk-ins")[0].idempotencyKey);
        bool noted = false;
        // Searched from the window and not from the dialog, which has closed by now.
        for (QLabel* label : top->findChildren<QLabel*>())
            noted = noted || label->text() == kOffline;
        QVERIFY(noted);

        // The held request went through after all; sending the draft replays it instead of adding another.
        QCOMPARE(walkIns(), before + 1);
        // Back to the normal limit, so that sending the draft is not cut off as well.
        state->api().setAnswerTimeout(3000);
        QCOMPARE(run(state->outbox().flush()), 1);
        QCOMPARE(walkIns(), before + 1);
        QCOMPARE(requestsTo("POST", "/walk-ins").last().idempotencyKey, draft.id);
        run(state->outbox().discard(state->outbox().items().value(0)));
    }

    // `posts` tells who refuses: 0 when the dialog stops the walk-in itself, 1 when it is sent and
    // the service answers with field errors. An empty error text means that none may be shown for
    // that field.
    void rejectedWalkInShowsTheErrors_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("service");
        QTest::addColumn<int>("posts");
        QTest::addColumn<QString>("phoneError");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("servicesError");
        QTest::newRow("no service: nothing is sent") << "9845012345"
                                                     << "Ravi" << false << 0 << ""
                                                     << ""
                                                     << "Choose at least one service.";
        QTest::newRow("the service refuses phone and name")
            << "12ab"
            << "" << true << 1 << "Enter a valid mobile number."
            << "Enter the customer's name."
            << "";
    }
    void rejectedWalkInShowsTheErrors() {
        QFETCH(QString, phone);
        QFETCH(QString, name);
        QFETCH(bool, service);
        QFETCH(int, posts);
        openDialog();
        fillIn(phone, name);
        if (service)
            QVERIFY(click(chipStarting(dialog, QStringLiteral("Pedicure"))));
        const qint64 before = walkIns();
        submitAndWait();
        QCOMPARE(requestsTo("POST", "/walk-ins").size(), posts);
        QCOMPARE(walkIns(), before);
        QFETCH(QString, phoneError);
        QFETCH(QString, nameError);
        QFETCH(QString, servicesError);
        // An error label is named after the field's key, for example "customer.phone.error". A
        // missing or hidden label gives an empty string, which is what the rows without an error
        // expect.
        auto under = [this](const char* key) {
            auto* label = shown<QLabel>(dialog, QString::fromLatin1(key) + QStringLiteral(".error"));
            return label ? label->text() : QString();
        };
        QCOMPARE(under("customer.phone"), phoneError);
        QCOMPARE(under("customer.name"), nameError);
        QCOMPARE(under("serviceIds"), servicesError);
        // The form is still there and the dialog has not closed, so the entries can be corrected.
        QVERIFY(shown(dialog, QStringLiteral("addToQueue")));
        QVERIFY(!opened.done);
        if (posts) {
            // Pressing again sends again, with a new key.
            submitAndWait();
            const auto sent = requestsTo("POST", "/walk-ins");
            QCOMPARE(sent.size(), 2);
            // A refused attempt is finished, so the next press counts as a new request. This
            // differs from an attempt without an answer, whose key must be kept.
            QVERIFY(sent[0].idempotencyKey != sent[1].idempotencyKey);
        }
    }

    // Opened again, the dialog offers the branch's lists from earlier in the run at once, marked as possibly
    // out of date, while the service has not answered; its answer replaces them and keeps what was chosen.
    // When no answer comes, the earlier lists stay (a walk-in can still wait as a draft).
    void earlierChoicesWhileTheServiceIsSlow() {
        openDialog();  // online: the lists come and are kept
        const QStringList services = shownChips(dialog, QStringLiteral("serviceChip"));
        QVERIFY(!services.isEmpty());
        QVERIFY(!shown(dialog, QStringLiteral("staleChoices")));
        server->server().setHandlerHook([](const std::string& method, const std::string& path) {
            // 600 ms is well inside the 3000 ms limit, so this answer is late but does arrive.
            if (method == "GET" && path.find("/services") != std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
        });
        // A second window of the same app, so the lists loaded by the first are still at hand. The
        // dialog is opened by hand because openDialog() would wait for `loaded`.
        top = app->window(false, QSize(1100, 900));
        opened = Opened();
        openInto(app->scope(), &opened);
        dialog = top->findChild<WalkInDialog*>();
        QVERIFY(dialog);
        QSignalSpy loaded(dialog, &WalkInDialog::loaded);
        QTest::qWait(50);
        QVERIFY(loaded.isEmpty());  // the service has not answered yet
        QCOMPARE(shownChips(dialog, QStringLiteral("serviceChip")), services);
        QVERIFY(shown(dialog, QStringLiteral("staleChoices")));
        test::saveShot(top, QStringLiteral("walk-in-earlier-choices"));
        // Chosen from the earlier list, to see below that the arriving answer does not undo it.
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Manicure"))));
        QVERIFY(loaded.wait(5000));
        QTest::qWait(20);
        QVERIFY(!shown(dialog, QStringLiteral("staleChoices")));
        QCOMPARE(shownChips(dialog, QStringLiteral("serviceChip")), services);
        QVERIFY(chipStarting(dialog, QStringLiteral("Manicure"))->isChecked());  // the choice stands

        // No answer at all: the earlier lists stay, marked.
        server->server().setHandlerHook([](const std::string& method, const std::string& path) {
            // Now the hold of 900 ms outlasts the limit of 300 ms set below, so the client gives
            // up first.
            if (method == "GET" && path.find("/services") != std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(900));
        });
        state->api().setAnswerTimeout(300);
        top = app->window(false, QSize(1100, 900));
        opened = Opened();
        openInto(app->scope(), &opened);
        dialog = top->findChild<WalkInDialog*>();
        QVERIFY(dialog);
        // 600 ms lies between the two: the client has given up at 300 and the service has not yet
        // answered at 900.
        QTest::qWait(600);
        QCOMPARE(shownChips(dialog, QStringLiteral("serviceChip")), services);
        QVERIFY(shown(dialog, QStringLiteral("staleChoices")));
        server->server().setHandlerHook({});
        state->api().setAnswerTimeout(3000);
        // With the 600 ms above this makes 1100 ms, which is past the 900 ms hold.
        QTest::qWait(500);  // the held answer ends before the next case
    }

    // A draft that cannot be kept on this computer is said in the outbox's words; the dialog stays open.
    void draftThatCannotBeKeptSaysSo() {
        openDialog();
        QTemporaryDir dir;
        // A folder of that name cannot be opened as a file for writing, so storing the draft
        // fails.
        QVERIFY(QDir(dir.path()).mkdir("settings.ini"));  // a folder where the preferences file should be
        // Switched after the dialog has opened, so that loading is not affected.
        Settings::useFile(dir.filePath("settings.ini"));
        server->server().setHandlerHook([](const std::string& method, const std::string& path) {
            if (method == "POST" && path.find("/walk-ins") != std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(900));
        });
        state->api().setAnswerTimeout(300);
        fillIn(QStringLiteral("9845077777"), QStringLiteral("Devi"));
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Manicure"))));
        submitAndWait();
        bool said = false;
        for (QLabel* label : top->findChildren<QLabel*>())
            said = said || label->text() == QLatin1String("Could not save the offline drafts on this computer.");
        QVERIFY(said);
        QVERIFY(!opened.done);
        // The button can be pressed again, so what was typed is not lost and another attempt is
        // possible.
        QVERIFY(shown<QPushButton>(dialog, QStringLiteral("addToQueue"))->isEnabled());
        server->server().setHandlerHook({});
        // The attempt ended after about 300 ms; 700 more pass the 900 ms hold.
        QTest::qWait(700);  // the held walk-in ends before the next case
        // The settings file was switched for the whole process, so the environment is prepared
        // anew while the temporary folder still exists.
        test::prepareEnvironment();
    }

    // At the window's least size the form scrolls and its actions stay in view.
    void smallWindowKeepsTheActionsInView() {
        openDialog(false, QSize(1100, 680));
        auto* add = shown<QPushButton>(dialog, QStringLiteral("addToQueue"));
        QVERIFY(add);
        DialogHost* host = DialogHost::of(dialog);
        // The button's corner is mapped into the host's coordinates and its whole rectangle has to
        // lie inside. The check is repeated because the layout may need a few events to settle.
        QTRY_VERIFY(host->rect().contains(QRect(add->mapTo(host, QPoint(0, 0)), add->size())));
        QVERIFY(host->panelOf(dialog)->geometry().bottom() <= host->rect().bottom());
    }

    // Tab goes down the form (fields, chips, check boxes) and reaches the buttons last.
    void tabFollowsTheForm() {
        openDialog();
        auto* phone = shown<QLineEdit>(dialog, QStringLiteral("Mobile number"));
        phone->setFocus();
        QStringList order;
        // The limit of 60 ends the walk if Tab goes round without reaching the button; the check
        // on the last name then fails instead of the test hanging.
        for (int i = 0; i < 60 && order.size() < 60; ++i) {
            QWidget* at = QApplication::focusWidget();
            // Chips share an object name by kind, so they appear as "serviceChip" and so on;
            // fields without an object name are listed by their accessible name.
            order << (at->objectName().isEmpty() ? at->accessibleName() : at->objectName());
            if (at->objectName() == QLatin1String("addToQueue"))
                break;
            QTest::keyClick(at, Qt::Key_Tab);
        }
        QCOMPARE(order.last(), QStringLiteral("addToQueue"));
        const qsizetype cancel = order.indexOf(QStringLiteral("cancel"));
        // Position 0 is the phone field and -1 means not reached, so both are ruled out.
        QVERIFY(cancel > 0);
        for (const QString& chip : {QStringLiteral("serviceChip"), QStringLiteral("anyoneAvailable"),
                                    QStringLiteral("employeeChip")}) {
            QVERIFY2(order.contains(chip), qPrintable(chip));
            // Looks at the last chip of each kind, so a single chip placed after "cancel" is
            // enough to fail.
            QVERIFY2(order.lastIndexOf(chip) < cancel, qPrintable(order.join(QLatin1Char(','))));
        }
        QVERIFY(order.indexOf(QStringLiteral("serviceChip")) < order.indexOf(QStringLiteral("anyoneAvailable")));
    }

    // A service is chosen first, to show that leaving with a filled form sends nothing and gives
    // no value, as opposed to the false of a kept draft.
    void cancelGivesNoAnswer() {
        openDialog();
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Pedicure"))));
        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("cancel"))));
        QTRY_VERIFY(opened.done);
        QVERIFY(!opened.answer);
        QCOMPARE(requestsTo("POST", "/walk-ins").size(), 0);
    }

    // What goes into the body for a new customer and for one picked from the search results.
    void bodyForNewAndFoundCustomers() {
        openDialog();
        // Five characters give lookups after the third, fourth and fifth: "984", "9845" and
        // "98450".
        fillIn(QStringLiteral("98450"), QStringLiteral("Ravi"));
        // The lookup starts at the third character and runs on every one after it.
        QTRY_COMPARE(requestsTo("GET", "/customers").size(), 3);
        QStringList queries;
        for (const auto& r : requestsTo("GET", "/customers"))
            queries << r.query;
        // Sorted because requests that overlap may be logged in another order than they were
        // typed.
        queries.sort();
        QCOMPARE(queries, (QStringList{"q=984", "q=9845", "q=98450"}));
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Pedicure"))));
        JsonBody body = dialog->body();
        // Comparing the text fixes the order of the members too. The id of the service is read
        // from the body itself, so the test does not depend on the number the database gave it.
        QCOMPARE(body.toJson(), QByteArray(R"({"customer":{"name":"Ravi","phone":"98450"},"serviceIds":[)") +
                                    QByteArray::number(dialog->body().value("serviceIds").toArray().at(0).toInteger()) +
                                    R"(],"priority":false})");
        // Untouched choices are left out of the body altogether and not sent as false; `priority`
        // is the one that is sent either way.
        QVERIFY(!body.contains("marketingOptIn"));
        QVERIFY(!body.contains("preference"));
        QCOMPARE(body.value("priority"), QJsonValue(false));
        QVERIFY(click(shown<QCheckBox>(dialog, QStringLiteral("Customer agrees to get offers on WhatsApp"))));
        // For a new customer the consent goes inside the customer object. Once a known customer is
        // picked there is no such object, and it moves to the top level of the body.
        QCOMPARE(dialog->body().object("customer")->toJson(), QByteArray(R"({"name":"Ravi","phone":"98450","marketingOptIn":true})"));

        // Called directly with an entry like those in the search results. The null phone has to be
        // tolerated, and `isVip` ticks the priority box.
        dialog->pickCustomer(
            QJsonObject{{"id", 42}, {"name", "Ananya"}, {"phone", QJsonValue()}, {"isVip", true}});
        QCOMPARE(shown<QLineEdit>(dialog, QStringLiteral("Name"))->text(), QStringLiteral("Ananya"));
        QVERIFY(shown<QCheckBox>(dialog, QStringLiteral("Priority customer"))->isChecked());
        body = dialog->body();
        // A known customer is sent by id alone, in place of the name and phone.
        QCOMPARE(body.value("customerId").toInteger(), 42);
        QVERIFY(!body.contains("customer"));
        QCOMPARE(body.value("marketingOptIn"), QJsonValue(true));
        QCOMPARE(body.value("priority"), QJsonValue(true));
        QCOMPARE(dialog->draftLabel(), QStringLiteral("Walk-in: Ananya"));
        // Editing the name makes it a new customer again.
        QTest::keyClicks(shown<QLineEdit>(dialog, QStringLiteral("Name")), QStringLiteral(" R"));
        QVERIFY(!dialog->body().contains("customerId"));
        // The keys are added at the end of the name that picking filled in, which makes "Ananya
        // R".
        QCOMPARE(dialog->body().value("customer").toObject().value("name"), QJsonValue("Ananya R"));
    }

    // Ctrl+N in the shell opens the dialog; a walk-in that got its token moves the shell to the live queue.
    void shellOpensItWithCtrlN() {
        // The opener is static and outlives this case, so it is taken away again at the end.
        Shell::setWalkInOpener([](QWidget* context) { return WalkInDialog::open(context); });
        auto* shellScope = new ManagerScope(state);
        auto frame = std::make_unique<TavimoWindowFrame>(QStringLiteral("Manager"), shellScope);
        ThemeScope::apply(frame.get(), TavimoTheme::light(std::nullopt, true));
        auto* shell = new Shell(shellScope);
        shellScope->layout()->addWidget(shell);
        frame->resize(1280, 900);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        // Starts at position 0, so that the move to 1 at the end is caused by the walk-in.
        shell->select(0);
        QTRY_VERIFY(shell->isVisible());
        shell->activateWindow();
        shell->setFocus();
        QTest::keyClick(shell, Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(frame->findChild<WalkInDialog*>());
        // Stored in the member because fillIn(), shown() and submitAndWait() below work on it.
        dialog = frame->findChild<WalkInDialog*>();
        QSignalSpy loaded(dialog, &WalkInDialog::loaded);
        // The lists may already have arrived while the check above was running the event loop, so
        // the count is looked at before waiting.
        QVERIFY(loaded.count() > 0 || loaded.wait(5000));
        QTest::qWait(20);
        fillIn(QStringLiteral("9845088888"), QStringLiteral("Sunil"));
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Haircut (men)"))));
        submitAndWait();
        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("done"))));
        QTRY_COMPARE(shell->selectedPosition(), 1);
        // Repeated because the dialog may leave the widget tree only after further events.
        QTRY_VERIFY(!frame->findChild<WalkInDialog*>());
        // The window is built on `state`, so it has to go before cleanup() destroys the app.
        frame.reset();
        Shell::setWalkInOpener({});
    }

    // An answer without a tracking link or a queue place still shows what there is, and nothing to share.
    void tokenWithoutLinkOrPlace() {
        openDialog();
        // Hands the answer over directly, without a request, because the nulls are the point: no
        // phone, no queue place and no link.
        dialog->tokenReady(QJsonObject{
            {"booking", QJsonObject{{"customer", QJsonObject{{"name", "Ravi"}, {"phone", QJsonValue()}}},
                                    {"queue", QJsonValue()}}},
            {"trackUrl", QJsonValue()}});
        QVERIFY(shown(dialog, QStringLiteral("walkInToken")));
        // A dash stands in for the missing token, so the label is not left blank.
        QCOMPARE(shown<QLabel>(dialog, QStringLiteral("token"))->text(), QStringLiteral("\u2014"));
        QCOMPARE(shown<QLabel>(dialog, QStringLiteral("tokenWait"))->text(),
                 QStringLiteral("Ravi \u00b7 Not available"));
        // The code and both ways of sharing need the link, so all three stay away without it.
        QVERIFY(!shown(dialog, QStringLiteral("trackQr")));
        QVERIFY(!shown(dialog, QStringLiteral("sendOnWhatsApp")));
        QVERIFY(!shown(dialog, QStringLiteral("copyMessage")));
        // Closed from the token view without "Done": no answer.
        QVERIFY(DialogHost::dismiss(dialog));
        QTRY_VERIFY(opened.done);
        QVERIFY(!opened.answer);
    }

    // Mainly saves pictures of the form and the token view in the dark theme; the checks just make
    // sure that each view was reached.
    void darkShots() {
        openDialog(true);
        fillIn(QStringLiteral("9845077777"), QStringLiteral("Meena"));
        QVERIFY(click(chipStarting(dialog, QStringLiteral("Haircut (women)"))));
        test::saveShot(top, QStringLiteral("walk_in_form_dark"));
        submitAndWait();
        QVERIFY(shown(dialog, QStringLiteral("walkInToken")));
        QTest::qWait(30);
        test::saveShot(top, QStringLiteral("walk_in_token_dark"));
    }
};

// Supplies main() with the application object that widgets need. The .moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestWalkInDialog)
#include "test_walk_in_dialog.moc"
