// The profile and password dialogs of the account menu, against the stand-in service (and, for user records
// it never sends, a scripted one), driven by typing and clicks.

#include "api/api_client.h"
#include "api/session.h"
#include "manager/shell/account_dialogs.h"
#include "manager/widgets/form_field.h"
#include "platform/reduce_motion.h"
#include "widgets/dialog_host.h"
#include "support/fake_plugins.h"
#include "support/scripted_server.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "toolkit_fixture.h"
#include "widgets/assets.h"
#include "widgets/notes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tavimo;
using tavimo::test::ScriptedServer;
using tavimo::test::TestServer;
using tavimo::test::TestWindow;

namespace {

// Turns every single quote into a double quote, so JSON can be written in a C++ literal without
// escapes: {'id':7} becomes {"id":7}. The replacement is blind, so a text value passed through
// here cannot hold an apostrophe.
QByteArray json(const char* text) { return QByteArray(text).replace('\'', '"'); }

// Gives null when the dialog has no field of that name. whetherTheUserHasAPassword uses this to
// tell whether the current password is asked for; callers that use the result at once need the
// field to be there.
QLineEdit* input(QWidget* dialog, const char* field) {
    auto* f = test::child<FormField>(dialog, QLatin1String(field));
    return f ? f->input() : nullptr;
}
// A missing field gives a text of its own rather than an empty one, so that a comparison with "no
// error" cannot pass just because the field was renamed or dropped.
QString errorOf(QWidget* dialog, const char* field) {
    auto* f = test::child<FormField>(dialog, QLatin1String(field));
    return f ? f->error() : QStringLiteral("<no field>");
}
// Two steps: find the row by its object name, then the label named "value" inside it. The rows
// share the inner names, so the row has to be found first.
QString rowValue(QWidget* dialog, const char* row) { return test::labelText(test::child(dialog, QLatin1String(row)), QStringLiteral("value")); }
QString rowLabel(QWidget* dialog, const char* row) { return test::labelText(test::child(dialog, QLatin1String(row)), QStringLiteral("label")); }
// Counts only what the user can see: text left in a hidden label, or in a label whose parent is
// hidden, reads as empty.
QString message(QWidget* dialog) {
    auto* label = test::child<QLabel>(dialog, QStringLiteral("message"));
    return label && label->isVisible() ? label->text() : QString();
}
// Takes the page rather than the dialog as its context, because the tests read the note after the
// dialog has completed.
QString note(QWidget* context) { return NoteHost::of(context)->currentText(); }

// Clears first because keyClicks adds to what is there. An empty text sends no keys and leaves the
// field empty, which the "all missing" row relies on.
void type(QLineEdit* field, const QString& text) {
    field->clear();
    QTest::keyClicks(field, text);
}

}  // namespace

class TestAccountDialogs : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // Built anew by init() for each test, so the request counts start from zero and a renamed user
    // does not carry over into the next test.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<test::SignedIn> app;       // on the stand-in service
    std::unique_ptr<ManagerState> scriptedState;  // on a scripted server
    // Does not own anything: it points into app or at scriptedState, so it is valid only as long
    // as that owner is, and is null between tests.
    ManagerState* state = nullptr;              // the one in use

    // A signed-in state with the user's first salon open.
    void signIn(const QString& login) {
        // The state belongs to the SignedIn object, which in turn is built on the server;
        // replacing app would leave an older state pointer dangling, so the two are set together.
        app = std::make_unique<test::SignedIn>(*server, test::SignedIn::Options{.login = login});
        state = &app->state();
        QVERIFY(state->businessId());
    }
    // Creates the state only. No user is signed in yet; the tests do that themselves by applying a
    // session answer.
    ManagerState* scriptedOn(const QString& baseUrl) {
        scriptedState = std::make_unique<ManagerState>(baseUrl);
        return state = scriptedState.get();
    }

private slots:
    // Runs once before the first test. Nothing here undoes these settings, so they hold for the
    // whole run.
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
    }
    void init() { server = std::make_unique<TestServer>(); }
    // The order matters: pending deletions run while the state and the server still exist, then
    // the borrowed pointer is cleared, then the states go, and last the server they were talking
    // to. Qt Test calls this after a failed test too, and resetting an empty pointer does nothing.
    void cleanup() {
        test::flushDeletes();
        state = nullptr;
        app.reset();
        scriptedState.reset();
        server.reset();
    }

    void profileShowsTheAccountAndTheSalon() {
        signIn(server->logins().owner);
        // Declared before the task, so it is destroyed after it: locals go in reverse order, and
        // the dialog's coroutine works on this window's page.
        TestWindow window(TavimoTheme::light(std::nullopt, true), state);
        QCoro::Task<void> task = showProfileDialog(window.page);
        // The profile is waited for rather than expected at once, since QTRY_VERIFY runs the event
        // loop between its tries.
        QTRY_VERIFY(window.dialogs() == 1);
        QWidget* dialog = window.dialog();
        // The count covers everything since init(), sign-in included, so this holds the whole path
        // up to the open dialog to a single read of the user.
        QCOMPARE(server->count(QStringLiteral("GET"), QStringLiteral("/me")), 1);

        QCOMPARE(test::labelText(dialog, QStringLiteral("dialogTitle")), server->ownerName());
        QCOMPARE(test::labelText(dialog, QStringLiteral("profileRole")), QStringLiteral("Owner \u00B7 Glow & Grace Salon"));
        QCOMPARE(input(dialog, "name")->text(), server->ownerName());
        QCOMPARE(input(dialog, "username")->text(), server->logins().ownerUsername);
        QCOMPARE(rowValue(dialog, "emailRow"), server->logins().owner);
        QCOMPARE(rowValue(dialog, "passwordRow"), QStringLiteral("Set"));
        QCOMPARE(test::child<QPushButton>(dialog, QStringLiteral("passwordButton"))->text(), QStringLiteral("Change"));
        QCOMPARE(rowLabel(dialog, "branchRow"), QStringLiteral("Branches"));
        QCOMPARE(rowValue(dialog, "roleRow"), QStringLiteral("Owner"));
        auto* toggle = test::child<QAbstractButton>(dialog, QStringLiteral("permissionsToggle"));
        QVERIFY(toggle);
        // The expected number is read from the state, so the test does not depend on how many
        // permissions an owner has.
        QCOMPARE(toggle->text(), QStringLiteral("What you can do (%1 permissions)").arg(state->permissions().size()));
        QWidget* chips = test::child(dialog, QStringLiteral("permissions"));
        QVERIFY(!chips->isVisible());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(chips->isVisible());
        QCoreApplication::processEvents();  // the card follows the opened section, up to the window's room
        // With a host 700 pixels high this leaves 700 - 96 = 604 for the card.
        const int room = DialogHost::of(dialog)->height() - 4 * 24;  // margins and padding of the card
        // The card wants the height its contents need at the present width, but gets no more than
        // the room: with 604 of room, contents of 500 give 500 and contents of 900 give 604. It is
        // retried because the resize may take further turns of the event loop.
        QTRY_COMPARE(dialog->height(), std::min(dialog->heightForWidth(dialog->width()), room));
        // Taller than the window, the body scrolls and the buttons stay in view.
        auto* save = test::child<QPushButton>(dialog, QStringLiteral("confirm"));
        // The button's corner is mapped into the host's coordinates, and contains() asks for the
        // whole rectangle, so a button cut off at the edge fails as well.
        QVERIFY(save && DialogHost::of(dialog)->rect().contains(
                            QRect(save->mapTo(DialogHost::of(dialog), QPoint(0, 0)), save->size())));
        test::saveShot(&window, QStringLiteral("profile-light"));

        // The dialog is closed and its task awaited before the test returns, so that no coroutine
        // is still waiting when the window goes.
        QVERIFY(test::click(dialog, QStringLiteral("cancel")));
        QTRY_VERIFY(task.isReady());
    }

    void profileOfAReceptionistWithOneBranchDark() {
        signIn(server->logins().receptionist);
        TestWindow window(TavimoTheme::dark(), state);
        QCoro::Task<void> task = showProfileDialog(window.page);
        QTRY_VERIFY(window.dialogs() == 1);
        QWidget* dialog = window.dialog();
        // Guards what follows: the singular label applies to exactly one branch, and first() below
        // needs a list that is not empty.
        QCOMPARE(state->branches().size(), 1);
        QCOMPARE(rowLabel(dialog, "branchRow"), QStringLiteral("Branch"));
        QCOMPARE(rowValue(dialog, "branchRow"), state->branches().first().value(QStringLiteral("name")).toString());
        test::saveShot(&window, QStringLiteral("profile-dark"));
        window.clickScrim();  // a click outside closes the profile
        QTRY_VERIFY(task.isReady());
    }

    // One dialog goes through three attempts: refused on the spot, refused by the service, then
    // saved. It stays open after both refusals, so each attempt starts from the entries and errors
    // the one before left behind.
    void profileSaveShowsTheServiceFieldErrorUnderItsInput() {
        signIn(server->logins().owner);
        TestWindow window(TavimoTheme::light(std::nullopt, true), state);
        QCoro::Task<void> task = showProfileDialog(window.page);
        QTRY_VERIFY(window.dialogs() == 1);
        QWidget* dialog = window.dialog();

        // A name of blanks is refused before anything is sent.
        type(input(dialog, "name"), QStringLiteral("   "));
        QTest::keyClick(input(dialog, "name"), Qt::Key_Return);  // Enter saves
        // Compared without a retry, so the error has to be set while the key press is being
        // handled, with no answer to wait for.
        QCOMPARE(errorOf(dialog, "name"), QStringLiteral("Enter your name."));
        QCOMPARE(server->count(QStringLiteral("PATCH"), QStringLiteral("/me")), 0);

        // The blanks around the name are there on purpose: the record checked at the end holds
        // "Priya S." without them.
        type(input(dialog, "name"), QStringLiteral("  Priya S.  "));
        type(input(dialog, "username"), QStringLiteral("kiran"));  // another user's
        QVERIFY(test::click(dialog, QStringLiteral("confirm")));
        // Has to come straight after the click. The answer can only be handled once the event loop
        // runs again, which the QTRY_COMPARE below does, and by then the label may have changed
        // back.
        QCOMPARE(test::child<QPushButton>(dialog, QStringLiteral("confirm"))->text(), QStringLiteral("Saving\u2026"));
        QTRY_COMPARE(errorOf(dialog, "username"), QStringLiteral("That username is taken."));
        // The error from the blank name must have gone by now, as the second attempt had a proper
        // name.
        QCOMPARE(errorOf(dialog, "name"), QString());
        QCOMPARE(message(dialog), QString());  // field errors only, no message
        // Without this the user could not try again, and the next click in this test would do
        // nothing.
        QVERIFY(test::child<QPushButton>(dialog, QStringLiteral("confirm"))->isEnabled());
        test::saveShot(&window, QStringLiteral("profile-username-taken"));

        // Only the username is typed again. The name comes from the previous attempt, which shows
        // that a refusal keeps the entries.
        type(input(dialog, "username"), QStringLiteral("priya.s"));
        QVERIFY(test::click(dialog, QStringLiteral("confirm")));
        QTRY_VERIFY(task.isReady());
        QCOMPARE(note(window.page), QStringLiteral("Profile saved"));
        // Looks at the signed-in session, so the new name has to reach the rest of the manager and
        // not just the service.
        QCOMPARE(state->session().user()->value(QStringLiteral("name")).toString(), QStringLiteral("Priya S."));
        QCOMPARE(state->session().user()->value(QStringLiteral("username")).toString(), QStringLiteral("priya.s"));
    }

    void passwordChecksComeBeforeAnyCall_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QStringList>("errors");  // current, new, again
        // The two new passwords are both empty and so equal, which is why the third field stays
        // without an error.
        QTest::newRow("all missing") << "" << "" << "" << QStringList{"Enter your current password.", "At least 8 characters.", ""};
        // "1234567" is one short of the eight characters asked for. "different" does not match it
        // either, but the length error comes first and the mismatch is held back.
        QTest::newRow("seven characters, no mismatch shown")
            << "whatever" << "1234567" << "different" << QStringList{"", "At least 8 characters.", ""};
        // Eleven characters, typed the same both times, so length and match are fine and only the
        // comparison with the current password can fail.
        QTest::newRow("same as the current one") << "same-pass-1" << "same-pass-1" << "same-pass-1"
                                                 << QStringList{"", "Choose a password different from the current one.", ""};
        // Both new entries are long enough and unlike the current one; they differ from each other
        // in the last character alone, so the mismatch is the one error left.
        QTest::newRow("the two differ") << "old-pass-1" << "new-pass-12" << "new-pass-13"
                                        << QStringList{"", "", "The two passwords do not match."};
    }
    void passwordChecksComeBeforeAnyCall() {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, again);
        QFETCH(QStringList, errors);
        signIn(server->logins().owner);
        TestWindow window(TavimoTheme::light(std::nullopt, true), state);
        QCoro::Task<void> task = showChangePasswordDialog(window.page);
        // Read at once, without a retry: this dialog has to be open by the time the call first
        // suspends, unlike the profile, which the other tests wait for.
        QWidget* dialog = window.dialog();
        QVERIFY(dialog);
        QCOMPARE(test::labelText(dialog, QStringLiteral("dialogTitle")), QStringLiteral("Change password"));
        QCOMPARE(QApplication::focusWidget(), input(dialog, "currentPassword"));
        QCOMPARE(input(dialog, "newPassword")->echoMode(), QLineEdit::Password);
        type(input(dialog, "currentPassword"), current);
        type(input(dialog, "newPassword"), next);
        type(input(dialog, "newPasswordAgain"), again);
        QTest::keyClick(input(dialog, "newPasswordAgain"), Qt::Key_Return);
        // The extra parentheses are needed because the preprocessor does not treat braces as
        // grouping: without them, the commas in the list would split it into several macro
        // arguments.
        QCOMPARE((QStringList{errorOf(dialog, "currentPassword"), errorOf(dialog, "newPassword"),
                              errorOf(dialog, "newPasswordAgain")}),
                 errors);
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/me/password")), 0);
        QCOMPARE(window.dialogs(), 1);
        // The refused entries keep the dialog open, so it has to be dismissed here for the task to
        // finish before the window is destroyed.
        DialogHost::dismiss(dialog);
        QTRY_VERIFY(task.isReady());
    }

    void aWrongCurrentPasswordShowsUnderItsField() {
        signIn(server->logins().owner);
        TestWindow window(TavimoTheme::light(std::nullopt, true), state);
        QCoro::Task<void> task = showChangePasswordDialog(window.page);
        QWidget* dialog = window.dialog();
        type(input(dialog, "currentPassword"), QStringLiteral("not-my-password"));
        type(input(dialog, "newPassword"), QStringLiteral("fresh-pass-2025"));
        type(input(dialog, "newPasswordAgain"), QStringLiteral("fresh-pass-2025"));
        QVERIFY(test::click(dialog, QStringLiteral("confirm")));
        QTRY_COMPARE(errorOf(dialog, "currentPassword"), QStringLiteral("The current password is wrong."));
        QCOMPARE(message(dialog), QString());
        QCOMPARE(errorOf(dialog, "newPassword"), QString());
        // Only the current password was wrong, so the user should not have to type the new one
        // again.
        QCOMPARE(input(dialog, "newPassword")->text(), QStringLiteral("fresh-pass-2025"));  // the entries stay
        QVERIFY(test::child<QPushButton>(dialog, QStringLiteral("confirm"))->isEnabled());
        test::saveShot(&window, QStringLiteral("password-wrong-current"));

        // Corrects the one wrong entry; the two new passwords are still those of the first
        // attempt.
        type(input(dialog, "currentPassword"), TestServer::password());
        QVERIFY(test::click(dialog, QStringLiteral("confirm")));
        QTRY_VERIFY(task.isReady());
        QCOMPARE(note(window.page), QStringLiteral("Password changed. Use the new password next time you sign in."));
        // Both the refused and the accepted attempt reached the service, so the wrong password was
        // judged there and not by a check in the dialog.
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/me/password")), 2);
    }

    void profileChangeOpensThePasswordDialog() {
        signIn(server->logins().owner);
        TestWindow window(TavimoTheme::dark(), state);
        QCoro::Task<void> task = showProfileDialog(window.page);
        QTRY_VERIFY(window.dialogs() == 1);
        QVERIFY(test::click(window.dialog(), QStringLiteral("passwordButton")));
        // There may be a moment with no dialog at all between the two. The expression is evaluated
        // again on each try, so it has to cope with null each time.
        QTRY_COMPARE(window.dialog() ? window.dialog()->objectName() : QString(), QStringLiteral("passwordDialog"));
        QCOMPARE(window.dialogs(), 1);  // the profile closed first
        test::saveShot(&window, QStringLiteral("password-dark"));
        QVERIFY(test::click(window.dialog(), QStringLiteral("cancel")));
        // This is still the task of the profile call: it is expected to finish once the password
        // dialog that followed is closed.
        QTRY_VERIFY(task.isReady());
    }

    // Records the service never sends for the demo accounts: no password yet, or no "hasPassword" at all.
    void whetherTheUserHasAPassword_data() {
        QTest::addColumn<QString>("hasPassword");  // the member as JSON, "" when absent
        QTest::addColumn<QString>("profileRow");
        QTest::addColumn<QString>("profileButton");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("asksCurrent");
        // The first two rows look alike in the profile but part ways in the password dialog: only
        // an explicit false drops the question for the current password. With the member absent
        // the dialog asks for it, as for a user who has one.
        QTest::newRow("false") << "false" << "Not set yet" << "Set one" << "Set a password" << false;
        QTest::newRow("absent") << "" << "Not set yet" << "Set one" << "Change password" << true;
        QTest::newRow("true") << "true" << "Set" << "Change" << "Change password" << true;
    }
    void whetherTheUserHasAPassword() {
        QFETCH(QString, hasPassword);
        QFETCH(QString, profileRow);
        QFETCH(QString, profileButton);
        QFETCH(QString, title);
        QFETCH(bool, asksCurrent);
        ScriptedServer scripted;
        // For "false" the record ends in ,"hasPassword":false} and for the empty string the member
        // is left out altogether, which is not the same as sending null.
        const QByteArray user = "{\"id\":7,\"name\":\"Asha\",\"email\":\"asha@x.in\"" +
                                (hasPassword.isEmpty() ? QByteArray() : ",\"hasPassword\":" + hasPassword.toLatin1()) + "}";
        // Reading the user gives back the same record the session starts with, so opening the
        // profile does not change the case under test. "/me/password" does not end in "/me" and so
        // gets the empty object, which counts as success.
        scripted.setHandler([user](const ScriptedServer::Request& r) {
            if (r.path.endsWith("/me"))
                return ScriptedServer::json(200, "{\"user\":" + user + "}");
            return ScriptedServer::json(200, "{}");
        });
        scriptedOn(scripted.baseUrl());
        // Signs in by handing the session a ready answer with tokens and user, so no login request
        // has to be scripted.
        test::run(state->session().apply(QJsonDocument::fromJson("{\"accessToken\":\"a\",\"refreshToken\":\"r\",\"user\":" + user + "}").object()));
        TestWindow window(TavimoTheme::light(std::nullopt, true), state);

        QCoro::Task<void> profile = showProfileDialog(window.page);
        QTRY_VERIFY(window.dialogs() == 1);
        QCOMPARE(rowValue(window.dialog(), "passwordRow"), profileRow);
        QCOMPARE(rowValue(window.dialog(), "emailRow"), QStringLiteral("asha@x.in"));
        QCOMPARE(rowValue(window.dialog(), "phoneRow"), QStringLiteral("Not set"));
        QCOMPARE(rowValue(window.dialog(), "staffRow"), QStringLiteral("Not linked (you do not take customers)"));
        QVERIFY(!test::child(window.dialog(), QStringLiteral("permissionsToggle")));  // no business, no permissions
        QCOMPARE(test::child<QPushButton>(window.dialog(), QStringLiteral("passwordButton"))->text(), profileButton);
        QVERIFY(test::click(window.dialog(), QStringLiteral("passwordButton")));
        QTRY_COMPARE(window.dialog() ? window.dialog()->objectName() : QString(), QStringLiteral("passwordDialog"));

        // Fetched again because the profile's widget has been replaced; a pointer kept from before
        // would belong to the closed dialog.
        QWidget* dialog = window.dialog();
        QCOMPARE(test::labelText(dialog, QStringLiteral("dialogTitle")), title);
        QCOMPARE(input(dialog, "currentPassword") != nullptr, asksCurrent);
        if (asksCurrent)
            type(input(dialog, "currentPassword"), QStringLiteral("old-pass-1"));
        else
            QCOMPARE(QApplication::focusWidget(), input(dialog, "newPassword"));
        type(input(dialog, "newPassword"), QStringLiteral("first-pass-1"));
        type(input(dialog, "newPasswordAgain"), QStringLiteral("first-pass-1"));
        QVERIFY(test::click(dialog, QStringLiteral("confirm")));
        QTRY_VERIFY(profile.isReady());
        QCOMPARE(note(window.page), asksCurrent ? QStringLiteral("Password changed. Use the new password next time you sign in.")
                                                : QStringLiteral("Password set. You can now sign in with it."));
        // Stays empty if no password request was made, so the comparison below fails in that case
        // too.
        QJsonObject sent;
        for (const ScriptedServer::Request& r : scripted.requests)
            if (r.path.endsWith("/me/password"))
                sent = QJsonDocument::fromJson(r.body).object();
        // Whole objects are compared, so a member too many fails as well: a user without a
        // password must not send "currentPassword", not even an empty one.
        QJsonObject expected{{QStringLiteral("newPassword"), QStringLiteral("first-pass-1")}};
        if (asksCurrent)
            expected.insert(QStringLiteral("currentPassword"), QStringLiteral("old-pass-1"));
        QCOMPARE(sent, expected);
    }

    void noAnswerOnSaveIsSaidInTheDialog() {
        ScriptedServer scripted;
        // The handler holds this by reference, so changing it later switches the server's
        // behaviour for the requests that follow.
        bool answer = true;
        scripted.setHandler([&answer](const ScriptedServer::Request& r) {
            ScriptedServer::Response response = ScriptedServer::json(
                200, r.path.endsWith("/me") ? json("{'user':{'id':7,'name':'Asha','hasPassword':true}}") : QByteArray("{}"));
            response.neverAnswer = !answer;
            return response;
        });
        scriptedOn(scripted.baseUrl());
        // The client has to give up well before QTRY_COMPARE does, which by default tries for five
        // seconds.
        state->api().setAnswerTimeout(200);
        test::run(state->session().apply(QJsonDocument::fromJson(json("{'accessToken':'a','refreshToken':'r','user':{'id':7,'name':'Asha'}}")).object()));
        TestWindow window(TavimoTheme::light(std::nullopt, true), state);
        QCoro::Task<void> task = showProfileDialog(window.page);
        QTRY_VERIFY(window.dialogs() == 1);
        // Switched only once the dialog is up, so that the requests made on opening are still
        // answered and it is the save that goes without.
        answer = false;
        QVERIFY(test::click(window.dialog(), QStringLiteral("confirm")));
        // The expected text is taken from the exception itself, so a change of wording does not
        // break the test.
        QTRY_COMPARE(message(window.dialog()), ApiException::network().message());
        // A save without an answer must not close the dialog, and Cancel has to work again
        // afterwards.
        QCOMPARE(window.dialogs(), 1);
        QVERIFY(test::click(window.dialog(), QStringLiteral("cancel")));
        QTRY_VERIFY(task.isReady());
    }
};

// Supplies main() with a QApplication. The class with Q_OBJECT lives in a .cpp, so its moc output
// has to be included after it.
QTEST_MAIN(TestAccountDialogs)
#include "test_account_dialogs.moc"
