// The forced password change against the in-process service: right after a password sign-in, after a
// restart, the refusals, and signing out instead.

#include "api/session.h"
#include "manager/auth/change_password_screen.h"
#include "manager/auth/login_screen.h"
#include "platform/reduce_motion.h"
#include "screen_harness.h"
#include "support/fake_plugins.h"
#include "support/test_server.h"
#include "widgets/assets.h"
#include "widgets/notes.h"
#include "devserver/dev_server.h"

#include <QTest>
#include <chrono>
#include <thread>

using namespace tavimo;
using namespace tavimo::test;
using Screen = TavimoManagerApp::Screen;

namespace {
// Upper limit in milliseconds for each wait. qWaitFor returns as soon as its condition holds, so a
// passing test does not spend this time.
constexpr int kWait = 10000;
// 17 characters, clear of the service's minimum of 8, so a refusal in a test that uses it has
// another cause.
const QString kNew = QStringLiteral("my-own-password-1");
}  // namespace

// Each test runs against its own service and window, which init() builds and cleanup() drops.
// Tests either open the whole program with showApp() and sign in through the form, or call
// signInTemporary() and show the screen alone. The second way leaves the remembered password to
// the test, and that decides whether the form asks for the temporary one. Results are read from
// the widgets, from the ManagerState behind them and from the service's count of requests.
class TestChangePasswordScreen : public QObject {
    Q_OBJECT

    FakePlugins plugins;
    // Declared before the harness, so that destruction in reverse order also takes the window down
    // before the service it talks to.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<ScreenHarness> h;

    // Searches start at the window and not at a screen, so they still work after the root view has
    // swapped screens. The pointer is good only between init() and cleanup().
    QWidget* root() const { return h->top.get(); }

    // The temporary user signed in straight through the client (as a sign-in by e-mail code would leave it).
    void signInTemporary(ManagerState& state) {
        // Nothing here calls setPendingPassword(); a test that wants the password remembered does
        // so itself. The state is a parameter because the restart test signs in through a second
        // one.
        QJsonObject body;
        body.insert(QStringLiteral("login"), server->logins().temporary);
        body.insert(QStringLiteral("password"), TestServer::password());
        run(state.api().signIn(QStringLiteral("/auth/login"), body));
    }

    // Waiting runs the event loop, which lets replies arrive and the root view change screens. A
    // timeout gives false, and the caller's QVERIFY then fails.
    bool waitForScreen(TavimoManagerApp* app, Screen screen) {
        return QTest::qWaitFor([&] { return app->current() == screen; }, kWait);
    }

    // True means that the screen is no longer busy, not that the password was changed. If the form
    // refuses the entries itself, no request starts and the wait ends at once. The callers expect
    // a refusal, so the screen is still there to be asked.
    bool save(ChangePasswordScreen* screen) {
        if (!press(screen, QStringLiteral("Save and continue")))
            return false;
        return QTest::qWaitFor([screen] { return !screen->busy(); }, kWait);
    }

private slots:
    // Runs once, before any window exists. Reduced motion keeps animations from delaying what the
    // tests look for.
    void initTestCase() {
        prepareEnvironment();
        setAssetDataDir(dataDir());
        ReduceMotion::setOverride(true);
    }
    void init() {
        // The fake storage lives as long as the test object. Without this a session stored by the
        // previous test would be opened by the next start().
        plugins.storage.values.clear();
        server = std::make_unique<TestServer>();
        // The harness needs the address of a running service, so the server is made first.
        h = std::make_unique<ScreenHarness>(server->baseUrl());
    }
    void cleanup() {
        // The client side goes first, so no ManagerState is left talking to a service that has
        // been destroyed.
        h.reset();
        server.reset();
    }

    void rightAfterSignInTheTemporaryPasswordIsNotAskedAgain() {
        TavimoManagerApp* app = h->showApp();
        // With the storage cleared in init(), start() finds no session and the program opens on
        // the sign-in form.
        QCOMPARE(app->current(), Screen::SignIn);
        QVERIFY(typeInto(root(), QStringLiteral("Email or username"), server->logins().temporary));
        QVERIFY(typeInto(root(), QStringLiteral("Password"), TestServer::password()));
        // Return in the password field has to submit the form without the button being pressed.
        QTest::keyClick(input(root(), QStringLiteral("Password")), Qt::Key_Return);
        QVERIFY(waitForScreen(app, Screen::PasswordChange));

        auto* screen = qobject_cast<ChangePasswordScreen*>(app->currentScreen());
        QVERIFY(screen);
        // The sign-in form handed the typed password to the state, so this form leaves the field
        // out and puts the focus on the first one that remains.
        QVERIFY(!input(root(), QStringLiteral("Temporary password")));
        QVERIFY(input(root(), QStringLiteral("New password"))->hasFocus());
        QVERIFY(shownText(screen, QStringLiteral("welcome")).startsWith(QStringLiteral("Welcome, Meera Iyer. ")));
        h->shot(QStringLiteral("password-change-1100-light"));
        // A temporary password opens no salon (the service would refuse it): the salon opens after the change.
        const QString salon = QStringLiteral("/businesses/%1").arg(server->salonId());
        // The zero here and the count of at least one after the change together show that the
        // change is what opens the salon.
        QCOMPARE(server->count(QStringLiteral("GET"), salon), 0);

        QVERIFY(typeInto(root(), QStringLiteral("New password"), kNew));
        QVERIFY(typeInto(root(), QStringLiteral("New password again"), kNew));
        QTest::keyClick(input(root(), QStringLiteral("New password again")), Qt::Key_Return);
        QVERIFY(waitForScreen(app, Screen::Shell));
        // The note is looked up from the window, because the screen that caused it has already
        // been replaced by the shell.
        QCOMPARE(NoteHost::of(root())->currentText(), QStringLiteral("Password changed. Welcome to Tavimo."));
        QVERIFY(!h->state->pendingPassword());
        QVERIFY(!h->state->session().mustChangePassword());
        // With no salon open value_or gives -1, so the comparison fails with a readable value.
        QCOMPARE(h->state->businessId().value_or(-1), server->salonId());
        QVERIFY(server->count(QStringLiteral("GET"), salon) >= 1);
    }

    void theSpentTemporaryPasswordIsForgottenAlsoWhenTheScreenHasGone() {
        signInTemporary(*h->state);
        // Set before the screen is built, so that the form comes up without the temporary password
        // field.
        h->state->setPendingPassword(TestServer::password());
        auto* screen = h->show<ChangePasswordScreen>();
        QVERIFY(typeInto(root(), QStringLiteral("New password"), kNew));
        QVERIFY(typeInto(root(), QStringLiteral("New password again"), kNew));
        QVERIFY(press(root(), QStringLiteral("Save and continue")));
        // The screen must already be busy when press() returns; otherwise the deletion below would
        // not fall in the middle of a request.
        QVERIFY(screen->busy());
        delete screen;  // the root view moved on while the change was on its way
        // The reply arrives while this macro runs the event loop. The screen is gone by then, so
        // forgetting the password cannot depend on it.
        QTRY_VERIFY_WITH_TIMEOUT(!h->state->pendingPassword(), kWait);
    }

    void afterARestartTheTemporaryPasswordIsAsked() {
        {
            // A first run of the program: it shares the fake storage with h->state but has its own
            // memory. The block ends its life before the second run starts, so only what was
            // stored carries over.
            ManagerState before(server->baseUrl());
            signInTemporary(before);
            before.setPendingPassword(TestServer::password());  // remembered only in that run's memory
        }
        TavimoManagerApp* app = h->showApp();  // the stored session opens again
        QCOMPARE(app->current(), Screen::PasswordChange);
        QVERIFY(!h->state->pendingPassword());
        QLineEdit* temporary = input(root(), QStringLiteral("Temporary password"));
        // The null check comes first, so a missing field fails the test instead of crashing it.
        QVERIFY(temporary && temporary->hasFocus());
        QCOMPARE(temporary->echoMode(), QLineEdit::Password);

        QVERIFY(typeInto(root(), QStringLiteral("Temporary password"), TestServer::password()));
        QVERIFY(typeInto(root(), QStringLiteral("New password"), kNew));
        QVERIFY(typeInto(root(), QStringLiteral("New password again"), kNew));
        QVERIFY(press(root(), QStringLiteral("Save and continue")));
        QVERIFY(waitForScreen(app, Screen::Shell));
    }

    void refusals_data() {
        QTest::addColumn<QString>("remembered");  // "<none>": nothing remembered, so the field is shown
        QTest::addColumn<QString>("temporary");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("currentError");
        QTest::addColumn<QString>("newError");
        QTest::addColumn<QString>("againError");
        QTest::addColumn<QString>("message");
        // Number of POST /me/password requests: 0 when the form itself stops the entries, 1 when
        // the refusal comes from the service.
        QTest::addColumn<int>("sent");
        // A static call, which matters because Qt runs a data function before init(), when this
        // test has no server yet.
        const QString good = TestServer::password();
        QTest::newRow("entries differ") << good << "" << kNew << "other-password-2" << "" << ""
                                        << "The two passwords do not match." << "" << 0;
        // The two entries match, so the form's own comparison lets them through. At 5 characters
        // they are then refused by the service.
        QTest::newRow("too short") << good << "" << "short" << "short" << "" << "At least 8 characters." << "" << ""
                                   << 1;
        QTest::newRow("both empty are sent") << good << "" << "" << "" << "" << "At least 8 characters." << "" << ""
                                             << 1;
        // A wrong temporary password is reported as the form's message, whereas the next row,
        // which leaves it out, gets an error under the field.
        QTest::newRow("wrong temporary password") << "<none>" << "guess" << kNew << kNew << "" << "" << ""
                                                  << "The current password is wrong." << 1;
        QTest::newRow("temporary password left out") << "<none>" << "" << kNew << kNew
                                                     << "Enter your current password." << "" << "" << "" << 1;
        // The service names a field the form hides: its text becomes the form's message.
        QTest::newRow("remembered password refused, field hidden")
            << "" << "" << kNew << kNew << "" << "" << "" << "Enter your current password." << 1;
    }
    void refusals() {
        QFETCH(QString, remembered);
        QFETCH(QString, temporary);
        QFETCH(QString, fresh);
        QFETCH(QString, again);
        signInTemporary(*h->state);
        // The marker keeps "nothing remembered" apart from a remembered text that is empty; the
        // latter still hides the field.
        if (remembered != QLatin1String("<none>"))
            h->state->setPendingPassword(remembered);
        auto* screen = h->show<ChangePasswordScreen>();
        QCOMPARE(input(root(), QStringLiteral("Temporary password")) != nullptr, remembered == QLatin1String("<none>"));
        if (!temporary.isEmpty())
            QVERIFY(typeInto(root(), QStringLiteral("Temporary password"), temporary));
        if (!fresh.isEmpty())
            QVERIFY(typeInto(root(), QStringLiteral("New password"), fresh));
        if (!again.isEmpty())
            QVERIFY(typeInto(root(), QStringLiteral("New password again"), again));
        QVERIFY(save(screen));

        // QTEST compares with the named column of the current row, so those columns need no QFETCH
        // above.
        QTEST(errorUnder(root(), QStringLiteral("currentPassword")), "currentError");
        QTEST(errorUnder(root(), QStringLiteral("newPassword")), "newError");
        QTEST(errorUnder(root(), QStringLiteral("again")), "againError");
        QTEST(screen->message(), "message");
        // The message label must be visible exactly when there is a message, so no empty line is
        // left in the form.
        QCOMPARE(findShown<QLabel>(screen, QStringLiteral("message")) != nullptr, !screen->message().isEmpty());
        // init() also runs for each data row, so the count starts at zero on a new service every
        // time.
        QTEST(server->count(QStringLiteral("POST"), QStringLiteral("/me/password")), "sent");
        QVERIFY(h->state->session().mustChangePassword());
    }

    void enterWhileSavingSendsOneChange() {
        signInTemporary(*h->state);
        h->state->setPendingPassword(TestServer::password());
        // Holds back the answer to this one route by 400 ms, which keeps the screen busy while the
        // extra key presses below are made.
        server->server().setHandlerHook([](const std::string& method, const std::string& path) {
            if (method == "POST" && path == "/me/password")
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
        });
        auto* screen = h->show<ChangePasswordScreen>();
        QVERIFY(typeInto(root(), QStringLiteral("New password"), kNew));
        QVERIFY(typeInto(root(), QStringLiteral("New password again"), kNew));
        QLineEdit* again = input(root(), QStringLiteral("New password again"));
        QTest::keyClick(again, Qt::Key_Return);
        QVERIFY(screen->busy());
        // Signing out is blocked while the change is under way.
        QVERIFY(!findShown<QAbstractButton>(screen, QStringLiteral("Sign out"))->isEnabled());
        // Return and the keypad's Enter are different key codes, so both are tried.
        QTest::keyClick(again, Qt::Key_Return);
        QTest::keyClick(again, Qt::Key_Enter);
        QVERIFY(QTest::qWaitFor([&] { return !h->state->session().mustChangePassword(); }, kWait));
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/me/password")), 1);
    }

    void signOutReturnsToSignIn() {
        TavimoManagerApp* app = h->showApp();
        QVERIFY(typeInto(root(), QStringLiteral("Email or username"), server->logins().temporary));
        QVERIFY(typeInto(root(), QStringLiteral("Password"), TestServer::password()));
        QVERIFY(press(root(), QStringLiteral("submit")));
        QVERIFY(waitForScreen(app, Screen::PasswordChange));
        // Checked first, so that its absence after signing out shows that signing out cleared it.
        QVERIFY(h->state->pendingPassword());
        QVERIFY(press(root(), QStringLiteral("Sign out")));
        QVERIFY(waitForScreen(app, Screen::SignIn));
        QVERIFY(!h->state->pendingPassword());
        QVERIFY(!h->state->session().refreshToken());
    }

    void pictures() {
        if (qEnvironmentVariableIsEmpty("TAVIMO_SHOTS"))
            QSKIP("set TAVIMO_SHOTS to save the pictures");
        // No password is remembered here, so the pictures show the form with all three fields.
        signInTemporary(*h->state);
        auto* screen = h->show<ChangePasswordScreen>();
        QVERIFY(typeInto(root(), QStringLiteral("Temporary password"), QStringLiteral("guess")));
        QVERIFY(typeInto(root(), QStringLiteral("New password"), QStringLiteral("short")));
        QVERIFY(typeInto(root(), QStringLiteral("New password again"), QStringLiteral("short")));
        QVERIFY(save(screen));
        for (const bool dark : {false, true}) {
            h->setDark(dark);
            for (const int width : {1100, 1440}) {
                // 1100 goes with a height of 700 and 1440 with 900. The same screen stays up
                // throughout, so its errors appear in all four pictures.
                h->resize(width, width == 1100 ? 700 : 900);
                h->shot(QStringLiteral("password-change-errors-%1-%2").arg(width).arg(dark ? "dark" : "light"));
            }
        }
        // The loop ended on the dark theme, so this picture is dark as well.
        h->resize(900, 700);
        h->shot(QStringLiteral("password-change-narrow-900"));
    }
};

QTEST_MAIN(TestChangePasswordScreen)
#include "test_change_password_screen.moc"
