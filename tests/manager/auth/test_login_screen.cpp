// The sign-in screen against the in-process service: every way in, the refusals a user meets, one request
// at a time, the two layouts and a picture of every mode.

#include "api/session.h"
#include "manager/auth/auth_panel.h"
#include "manager/auth/login_screen.h"
#include "platform/reduce_motion.h"
#include "screen_harness.h"
#include "support/fake_plugins.h"
#include "support/test_server.h"
#include "devserver/dev_server.h"
#include "widgets/assets.h"
#include "widgets/notes.h"

#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace tavimo;
using namespace tavimo::test;
using Mode = LoginScreen::Mode;

namespace {
// Upper limit in milliseconds for a request to end; the waits return earlier when their condition
// is met.
constexpr int kWait = 10000;

// A refresh token in the session is what these tests count as being signed in.
bool signedIn(const ManagerState& state) { return state.session().refreshToken().has_value(); }
}  // namespace

// init() gives each test and each data row a new service, a new window and a LoginScreen placed
// directly in the scope. No root view is there to replace the screen after a sign-in, so a test
// can go on asking it for its mode, message and fields. Tests move between modes by pressing the
// form's links, and submit() sends the current form and waits. Codes are never typed in the e-mail
// flows, because the form already holds the one the service issued.
class TestLoginScreen : public QObject {
    Q_OBJECT

    FakePlugins plugins;
    // Must outlive the harness; the order of declaration sees to that even without cleanup().
    std::unique_ptr<TestServer> server;
    std::unique_ptr<ScreenHarness> h;
    // Owned by the window in the harness, so it dangles once h is reset and until the next init()
    // sets it again.
    LoginScreen* screen = nullptr;

    QWidget* root() const { return h->top.get(); }
    // Read from the current form and not from the window: during a fade the old form is still
    // there with a title of its own.
    QString title() const { return shownText(screen->form(), QStringLiteral("title")); }
    QString subtitle() const { return shownText(screen->form(), QStringLiteral("subtitle")); }

    // Presses the main button and waits for its request to end.
    bool submit() {
        // False when the button is missing, hidden or disabled. True says that the request has
        // ended, whether it was accepted or refused.
        if (!press(screen->form(), QStringLiteral("submit")))
            return false;
        // The condition asks the screen and not the form, since a reply may replace the form while
        // this waits.
        return QTest::qWaitFor([this] { return !screen->busy(); }, kWait);
    }

private slots:
    void initTestCase() {
        prepareEnvironment();
        setAssetDataDir(dataDir());
        ReduceMotion::setOverride(true);
    }
    void init() {
        // Repeated for each test because formsFadeIntoPlace turns the override off and may stop
        // early on a failure.
        ReduceMotion::setOverride(true);
        // Removes any session left in the storage, which outlives the single test.
        plugins.storage.values.clear();
        server = std::make_unique<TestServer>();
        h = std::make_unique<ScreenHarness>(server->baseUrl());
        screen = h->show<LoginScreen>();
    }
    void cleanup() {
        // The window and its state go before the service they talk to.
        h.reset();
        server.reset();
    }

    void passwordSignIn_data() {
        // Placeholders are needed because Qt runs the data function before init(), when there is
        // no server to ask for its logins. TestServer::password() is static and can be used at
        // once.
        QTest::addColumn<QString>("login");  // "owner", "username", "temporary" or a literal text
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("signsIn");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("loginError");
        QTest::addColumn<QString>("passwordError");
        const QString good = TestServer::password();
        QTest::newRow("e-mail") << "owner" << good << true << "" << "" << "";
        // The placeholder is replaced inside the text, so the blanks stay around the real username
        // and the sign-in has to cope with them.
        QTest::newRow("username, blanks around it") << "  username  " << good << true << "" << "" << "";
        QTest::newRow("temporary password") << "temporary" << good << true << "" << "" << "";
        // The refusal is one general message and names neither field, so both field errors stay
        // empty.
        QTest::newRow("wrong password") << "owner" << "not-the-password" << false
                                        << "Wrong email, username or password." << "" << "";
        QTest::newRow("nothing typed") << "" << "" << false << ""
                                       << "Enter your email or username." << "Enter your password.";
    }
    void passwordSignIn() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, signsIn);
        const TestServer::Logins& logins = server->logins();
        // Changes the fetched copy in place, so the comparison with logins.temporary further down
        // sees the real login.
        login.replace(QStringLiteral("username"), logins.ownerUsername)
            .replace(QStringLiteral("owner"), logins.owner)
            .replace(QStringLiteral("temporary"), logins.temporary);

        QCOMPARE(title(), QStringLiteral("Welcome back"));
        QVERIFY(input(root(), QStringLiteral("Email or username"))->hasFocus());
        // A row without a text leaves the field untouched, as a user who presses the button
        // straight away would.
        if (!login.isEmpty())
            QVERIFY(typeInto(root(), QStringLiteral("Email or username"), login));
        if (!password.isEmpty())
            QVERIFY(typeInto(root(), QStringLiteral("Password"), password));
        QVERIFY(submit());

        QCOMPARE(signedIn(*h->state), signsIn);
        QTEST(screen->message(), "message");
        QTEST(errorUnder(root(), QStringLiteral("login")), "loginError");
        QTEST(errorUnder(root(), QStringLiteral("password")), "passwordError");
        // The mode stays the same for a refusal and for a success; in this set-up nothing moves
        // the screen on after a sign-in.
        QCOMPARE(screen->mode(), Mode::SignIn);
        if (!signsIn)
            return;
        // Only a user who must replace the password has it remembered, exactly as typed.
        const bool mustChange = h->state->session().mustChangePassword();
        QCOMPARE(mustChange, login == logins.temporary);
        // The marker stands for "nothing remembered", so one comparison covers both kinds of user.
        QCOMPARE(h->state->pendingPassword().value_or(QStringLiteral("<none>")),
                 mustChange ? password : QStringLiteral("<none>"));
        // afterSignIn opened the user's first salon, unless a temporary password must be replaced first.
        QCOMPARE(h->state->businessId().value_or(-1), mustChange ? -1 : server->salonId());
    }

    void unverifiedAddressMovesToTheCodeCheck() {
        // The login and password are right, but the address has not been confirmed, so the answer
        // is a change of mode and not an error.
        QVERIFY(typeInto(root(), QStringLiteral("Email or username"), server->logins().unverified));
        QVERIFY(typeInto(root(), QStringLiteral("Password"), TestServer::password()));
        QVERIFY(submit());
        QCOMPARE(screen->mode(), Mode::Verify);
        QVERIFY(screen->message().isEmpty());
        QCOMPARE(title(), QStringLiteral("Check your email"));
        QCOMPARE(subtitle(), QStringLiteral("Enter the 6-digit code we sent to ") + server->logins().unverified + '.');
        const QLineEdit* code = input(root(), QStringLiteral("Code"));
        QVERIFY(code && code->hasFocus());
        QCOMPARE(code->text().size(), 6);  // the code the service would have e-mailed
        QVERIFY(!signedIn(*h->state));

        // Sends the code that was already in the field; this second request is the one that signs
        // in.
        QVERIFY(submit());
        QVERIFY(signedIn(*h->state));
        QVERIFY(!h->state->businessContext());  // a new user has no salon yet
    }

    void registerThenVerify() {
        QVERIFY(press(root(), QStringLiteral("New here? Create an account")));
        QCOMPARE(screen->mode(), Mode::Register);
        QCOMPARE(title(), QStringLiteral("Create your account"));
        // The blanks around the name are there to be dropped: the session must show "Kavya Rao" at
        // the end.
        QVERIFY(typeInto(root(), QStringLiteral("Your name"), QStringLiteral("  Kavya Rao ")));
        QVERIFY(typeInto(root(), QStringLiteral("Email"), QStringLiteral("kavya@example.com")));
        QVERIFY(typeInto(root(), QStringLiteral("Password (at least 8 characters)"), QStringLiteral(" pass word 1 ")));
        QVERIFY(submit());

        QCOMPARE(screen->mode(), Mode::Verify);
        QVERIFY(!signedIn(*h->state));  // an account is made unverified; only the code signs in
        QCOMPARE(subtitle(), QStringLiteral("Enter the 6-digit code we sent to kavya@example.com."));
        QCOMPARE(input(root(), QStringLiteral("Code"))->text().size(), 6);
        QVERIFY(submit());
        QVERIFY(signedIn(*h->state));
        QCOMPARE(h->state->session().displayName(), QStringLiteral("Kavya Rao"));

        // The password went out as typed, blanks included.
        run(h->state->signOut());
        // The old session has to be gone first, or the last check would pass without the new
        // sign-in.
        QVERIFY(QTest::qWaitFor([this] { return !signedIn(*h->state); }, kWait));
        QJsonObject body;
        body.insert(QStringLiteral("login"), QStringLiteral("kavya@example.com"));
        body.insert(QStringLiteral("password"), QStringLiteral(" pass word 1 "));
        // Goes straight to the service, past the form. Had the form trimmed the password on
        // registration, this exact text would be refused.
        run(h->state->api().signIn(QStringLiteral("/auth/login"), body));
        QVERIFY(signedIn(*h->state));
    }

    void registrationRefusalsShowUnderTheirFields() {
        QVERIFY(press(root(), QStringLiteral("New here? Create an account")));
        // Four faults in one request: no name, a username of 1 character where 3 is the least, an
        // address already in use, and a password of 5 characters where 8 is the least. All four
        // errors must come back together.
        QVERIFY(typeInto(root(), QStringLiteral("Username (optional)"), QStringLiteral("x")));
        QVERIFY(typeInto(root(), QStringLiteral("Email"), server->logins().owner));
        QVERIFY(typeInto(root(), QStringLiteral("Password (at least 8 characters)"), QStringLiteral("short")));
        QVERIFY(submit());
        QCOMPARE(screen->mode(), Mode::Register);
        // Each fault belongs to a visible field, so nothing is left over for the form's general
        // message.
        QVERIFY(screen->message().isEmpty());
        QCOMPARE(errorUnder(root(), QStringLiteral("name")), QStringLiteral("Enter your name."));
        QCOMPARE(errorUnder(root(), QStringLiteral("username")),
                 QStringLiteral("Use 3 to 30 letters, digits, dots or underscores."));
        QCOMPARE(errorUnder(root(), QStringLiteral("email")),
                 QStringLiteral("An account with this email already exists. Sign in instead."));
        QCOMPARE(errorUnder(root(), QStringLiteral("password")), QStringLiteral("At least 8 characters."));
    }

    void forgotResetThenSignInWithTheNewPassword() {
        // Typed before leaving the form, so that the end of the test can check that the login was
        // kept.
        QVERIFY(typeInto(root(), QStringLiteral("Email or username"), server->logins().owner));
        QVERIFY(press(root(), QStringLiteral("Forgot password?")));
        QCOMPARE(title(), QStringLiteral("Reset your password"));
        QVERIFY(input(root(), QStringLiteral("Email"))->hasFocus());
        QVERIFY(typeInto(root(), QStringLiteral("Email"), server->logins().owner));
        QVERIFY(submit());

        QCOMPARE(screen->mode(), Mode::Reset);
        // The address carries over from the previous form, so the user has only the new password
        // to type.
        QCOMPARE(input(root(), QStringLiteral("Email"))->text(), server->logins().owner);
        QCOMPARE(input(root(), QStringLiteral("Code"))->text().size(), 6);
        QVERIFY(typeInto(root(), QStringLiteral("New password"), QStringLiteral("fresh-start-99")));
        QVERIFY(submit());

        // A reset does not sign the user in; it leads back to the sign-in form.
        QCOMPARE(screen->mode(), Mode::SignIn);
        QCOMPARE(NoteHost::of(root())->currentText(), QStringLiteral("Password changed. Sign in with the new password."));
        // The sign-in form holds the new password (hidden) and the login as it was.
        QCOMPARE(input(root(), QStringLiteral("Password"))->text(), QStringLiteral("fresh-start-99"));
        QCOMPARE(input(root(), QStringLiteral("Password"))->echoMode(), QLineEdit::Password);
        QCOMPARE(input(root(), QStringLiteral("Email or username"))->text(), server->logins().owner);
        // Nothing is typed before this: the kept login and the filled-in new password must be
        // enough.
        QVERIFY(submit());
        QVERIFY(signedIn(*h->state));
    }

    void emailCodeSignIn() {
        QVERIFY(press(root(), QStringLiteral("Email me a code")));
        // The button is found by the name "submit", because its text changes within this mode from
        // "Email me a code" to "Sign in".
        QCOMPARE(findShown<QAbstractButton>(screen->form(), QStringLiteral("submit"))->text(),
                 QStringLiteral("Email me a code"));
        // The code field appears only after a code has been requested.
        QVERIFY(!input(root(), QStringLiteral("Code")));
        QVERIFY(typeInto(root(), QStringLiteral("Email"), server->logins().owner));
        QVERIFY(submit());
        QVERIFY(screen->codeSent());
        QCOMPARE(subtitle(), QStringLiteral("Enter the 6-digit code we emailed to ") + server->logins().owner + '.');
        QCOMPARE(findShown<QAbstractButton>(screen->form(), QStringLiteral("submit"))->text(), QStringLiteral("Sign in"));
        QVERIFY(input(root(), QStringLiteral("Code"))->hasFocus());
        QVERIFY(submit());
        QVERIFY(signedIn(*h->state));
        // This way in involves no password, so there is none to remember.
        QVERIFY(!h->state->pendingPassword());
    }

    void supportCode_data() {
        // A placeholder again, as the real code is known only once init() has made the server.
        QTest::addColumn<QString>("code");  // "good": the demo salon's support code
        QTest::addColumn<QString>("error");
        QTest::newRow("valid, typed in lower case with blanks") << "good" << "";
        // The first bad code has the wrong form. The next has the right one, five letters, a dash
        // and five letters, and so fails for being unknown.
        QTest::newRow("not the code's form") << "ABC" << "Enter the code as five letters, a dash and five letters.";
        QTest::newRow("unknown") << "QQQQQ-ZZZZZ" << "That support code is not valid or has expired.";
    }
    void supportCode() {
        QFETCH(QString, code);
        QFETCH(QString, error);
        // Two blanks before, one after, and small letters: the code must still be accepted.
        if (code == QLatin1String("good"))
            code = QStringLiteral("  ") + server->logins().supportCode.toLower() + QStringLiteral(" ");
        QVERIFY(press(root(), QStringLiteral("Pendrix Labs support sign-in")));
        QCOMPARE(title(), QStringLiteral("Pendrix Labs support"));
        // Found by its object name, since the visible label goes on with an example code.
        QLineEdit* field = findShown<QLineEdit>(root(), QStringLiteral("code"));
        QVERIFY(field && field->hasFocus());
        QVERIFY(field->accessibleName().startsWith(QStringLiteral("Support code (e.g. ")));
        // typeInto also checks that the field holds exactly what was typed, so blanks and small
        // letters must still be there before the form is sent.
        QVERIFY(typeInto(root(), field->accessibleName(), code));
        QVERIFY(submit());
        QCOMPARE(errorUnder(root(), QStringLiteral("code")), error);
        QCOMPARE(signedIn(*h->state), error.isEmpty());
        if (error.isEmpty()) {
            // A support code opens a session marked as support, with the salon already chosen.
            QVERIFY(h->state->isSupportSession());
            QCOMPARE(h->state->businessId().value_or(-1), server->salonId());
        }
    }

    void enterWhileBusySendsOneRequest() {
        // The service takes its time over the sign-in, as a slow network would.
        server->server().setHandlerHook([](const std::string& method, const std::string& path) {
            // Delays the sign-in route by 400 ms, so the key presses and the click below happen
            // while the first request is still open.
            if (method == "POST" && path == "/auth/login")
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
        });
        QVERIFY(typeInto(root(), QStringLiteral("Email or username"), server->logins().owner));
        QVERIFY(typeInto(root(), QStringLiteral("Password"), TestServer::password()));
        QLineEdit* password = input(root(), QStringLiteral("Password"));
        QTest::keyClick(password, Qt::Key_Return);
        // Shows that the screen turns busy within the key press itself, before any reply is
        // handled.
        QVERIFY(screen->busy());
        QTest::keyClick(password, Qt::Key_Return);
        QTest::keyClick(input(root(), QStringLiteral("Email or username")), Qt::Key_Enter);
        // The result is ignored on purpose; the count of requests at the end decides.
        press(screen->form(), QStringLiteral("submit"));  // the busy button takes no press either
        QVERIFY(QTest::qWaitFor([this] { return !screen->busy(); }, kWait));
        QVERIFY(signedIn(*h->state));
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/auth/login")), 1);
    }

    void switchingModesKeepsTheTypedTextButNotTheCodeOrErrors() {
        // A refused sign-in leaves both texts in the form and a message, which the next steps
        // need.
        QVERIFY(typeInto(root(), QStringLiteral("Email or username"), QStringLiteral("asha")));
        QVERIFY(typeInto(root(), QStringLiteral("Password"), QStringLiteral("wrong-one")));
        QVERIFY(submit());
        QVERIFY(!screen->message().isEmpty());

        QVERIFY(press(root(), QStringLiteral("Email me a code")));
        QVERIFY(screen->message().isEmpty());
        QVERIFY(typeInto(root(), QStringLiteral("Email"), server->logins().owner));
        QVERIFY(submit());
        // The code must really be there now, or the check for an empty field at the end would
        // prove nothing.
        QVERIFY(!input(root(), QStringLiteral("Code"))->text().isEmpty());

        QVERIFY(press(root(), QStringLiteral("Back to sign in")));
        QCOMPARE(input(root(), QStringLiteral("Email or username"))->text(), QStringLiteral("asha"));
        QCOMPARE(input(root(), QStringLiteral("Password"))->text(), QStringLiteral("wrong-one"));
        QVERIFY(press(root(), QStringLiteral("Email me a code")));
        // Coming back to this mode starts before the code was sent, although the address is kept.
        QVERIFY(!screen->codeSent());
        QCOMPARE(input(root(), QStringLiteral("Email"))->text(), server->logins().owner);
        // The code field is shared with the support code: the code sent earlier is gone.
        QVERIFY(press(root(), QStringLiteral("Back to sign in")));
        QVERIFY(press(root(), QStringLiteral("Pendrix Labs support sign-in")));
        QVERIFY(findShown<QLineEdit>(root(), QStringLiteral("code"))->text().isEmpty());
    }

    void oneShowPasswordSwitchForEveryHiddenField() {
        QLineEdit* password = input(root(), QStringLiteral("Password"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // The eye is an action inside the line edit, so it is reached as a child object and
        // triggered instead of clicked.
        auto* eye = password->findChild<QAction*>(QStringLiteral("eye"));
        QVERIFY(eye);
        QCOMPARE(eye->toolTip(), QStringLiteral("Show password"));
        eye->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QCOMPARE(eye->toolTip(), QStringLiteral("Hide password"));
        // The forms are replaced from here on, so the pointers to the field and its eye must not
        // be used any more. The detour through another mode shows that the choice outlasts several
        // changes of form.
        QVERIFY(press(root(), QStringLiteral("Forgot password?")));
        QVERIFY(press(root(), QStringLiteral("Back to sign in")));
        QVERIFY(press(root(), QStringLiteral("New here? Create an account")));
        QCOMPARE(input(root(), QStringLiteral("Password (at least 8 characters)"))->echoMode(), QLineEdit::Normal);
    }

    void formsFadeIntoPlace() {
        // This test needs the animation that the others switch off; init() switches it off again
        // for the next one.
        ReduceMotion::setOverride(false);
        // A QPointer becomes null when its widget is destroyed, so the end of the old form can be
        // waited for without touching freed memory.
        QPointer<QWidget> before = screen->form();
        QVERIFY(press(root(), QStringLiteral("Forgot password?")));
        // form() names the new form at once, while the old one is still fading out.
        QWidget* after = screen->form();
        QVERIFY(after != before);
        // While it fades out the old form takes no input, and it is gone once the new one stands.
        QVERIFY(before && before->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(QTest::qWaitFor([&] { return before.isNull(); }, 2000));
        // The effect used for the fade must be removed when it ends, not left on the finished
        // form.
        QVERIFY(!after->graphicsEffect());
        QCOMPARE(screen->findChildren<QWidget*>(QStringLiteral("form")).size(), 1);
        QVERIFY(input(root(), QStringLiteral("Email"))->hasFocus());
    }

    void brandPanelOnlyOnWideWindows_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("panel");
        QTest::newRow("900") << 900 << false;
        // 980 is the widest window without the panel and 981 the narrowest with it, so these two
        // rows fix the boundary.
        QTest::newRow("980") << 980 << false;
        QTest::newRow("981") << 981 << true;
        QTest::newRow("1440") << 1440 << true;
    }
    void brandPanelOnlyOnWideWindows() {
        QFETCH(int, width);
        QFETCH(bool, panel);
        h->resize(width);
        auto* page = screen->findChild<AuthSplitPage*>();
        QCOMPARE(page->panel()->isVisible(), panel);
        // The form carries its own wordmark just when the panel is hidden.
        QCOMPARE(findShown(screen, QStringLiteral("formWordmark")) != nullptr, !panel);
        if (panel)
            QCOMPARE(page->panel()->width(), qRound(width * 11.0 / 20.0));
        // QRect::right() is left + width - 1, so width - 1 means that the form side reaches the
        // window's edge with no gap.
        QCOMPARE(page->formSide()->geometry().right(), width - 1);
    }

    void pictures() {
        if (qEnvironmentVariableIsEmpty("TAVIMO_SHOTS"))
            QSKIP("set TAVIMO_SHOTS to save the pictures");
        struct Step {
            const char* name;
            const char* link;
        };
        // The order matters. A step without a link, apart from the first, continues from the form
        // the step before it left: "emailcode-sent" after "emailcode", "verify" after "register",
        // "reset" after "forgot".
        const Step steps[] = {{"signin", nullptr},
                              {"emailcode", "Email me a code"},
                              {"emailcode-sent", nullptr},
                              {"register", "New here? Create an account"},
                              {"verify", nullptr},
                              {"forgot", "Forgot password?"},
                              {"reset", nullptr},
                              {"support", "Pendrix Labs support sign-in"}};
        for (const bool dark : {false, true}) {
            h->setDark(dark);
            for (const int width : {1100, 1440}) {
                h->resize(width, width == 1100 ? 700 : 900);
                for (const Step& step : steps) {
                    if (step.link) {
                        // The result is not checked, because after the first step the screen is
                        // already on the sign-in form and has no such link.
                        press(root(), QStringLiteral("Back to sign in"));
                        QVERIFY(press(root(), QString::fromUtf8(step.link)));
                    } else if (QLatin1String(step.name) == QLatin1String("emailcode-sent")) {
                        QVERIFY(typeInto(root(), QStringLiteral("Email"), server->logins().owner));
                        QVERIFY(submit());
                    } else if (QLatin1String(step.name) == QLatin1String("verify")) {
                        QVERIFY(typeInto(root(), QStringLiteral("Your name"), QStringLiteral("Kavya")));
                        // All rounds share one service, and an address can be registered only
                        // once. Width and theme make it different each time: k11000 for 1100 in
                        // light, k14401 for 1440 in dark.
                        QVERIFY(typeInto(root(), QStringLiteral("Email"),
                                         QStringLiteral("k%1%2@example.com").arg(width).arg(dark)));
                        QVERIFY(typeInto(root(), QStringLiteral("Password (at least 8 characters)"),
                                         QStringLiteral("password-1")));
                        QVERIFY(submit());
                    } else if (QLatin1String(step.name) == QLatin1String("reset")) {
                        QVERIFY(typeInto(root(), QStringLiteral("Email"), server->logins().owner));
                        QVERIFY(submit());
                    } else {
                        // Only "signin" gets here, as the one remaining step without a link.
                        QVERIFY(typeInto(root(), QStringLiteral("Email or username"), QStringLiteral("asha")));
                        QVERIFY(typeInto(root(), QStringLiteral("Password"), QStringLiteral("nope")));
                        QVERIFY(submit());  // with the red message
                    }
                    // Gives names such as login-signin-1100-light; eight steps, two widths and two
                    // themes make 32 pictures.
                    h->shot(QStringLiteral("login-%1-%2-%3")
                                         .arg(QLatin1String(step.name))
                                         .arg(width)
                                         .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
                }
                // The last step leaves the support form open, while the next round's first step
                // needs the sign-in form.
                press(root(), QStringLiteral("Back to sign in"));
            }
        }
        // 900 is below the panel's limit, so this shows the form alone, in the dark theme of the
        // last round.
        h->resize(900, 700);
        h->shot(QStringLiteral("login-narrow-900"));
    }
};

// Supplies main() with a QApplication for the widgets and runs the private slots in the order they
// are declared.
QTEST_MAIN(TestLoginScreen)
#include "test_login_screen.moc"
