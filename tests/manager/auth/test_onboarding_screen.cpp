// The salon creation against the in-process service: a salon and its first branch made and opened, the
// refusals under their dotted fields, unreadable coordinates, one salon after a time-out, and signing out.

#include "api/session.h"
#include "manager/auth/onboarding_screen.h"
#include "platform/reduce_motion.h"
#include "screen_harness.h"
#include "support/fake_plugins.h"
#include "support/test_server.h"
#include "widgets/assets.h"
#include "widgets/notes.h"
#include "devserver/dev_server.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace tavimo;
using namespace tavimo::test;
using Screen = TavimoManagerApp::Screen;

namespace {
// Drives the real salon form through its visible labels and checks three sides: what the window
// shows, what the app's state holds and what the service logged. Before a test, init() starts a
// service and a harness, registers and verifies an account, and opens the program, which must land
// on the creation form. The tests then type, press "create" and wait for the screen to change or
// the form to stop being busy. Several slow the service with a handler hook, so that an answer
// comes after a time-out or a sign-out.
constexpr int kWait = 10000;
}  // namespace

class TestOnboardingScreen : public QObject {
    Q_OBJECT

    FakePlugins plugins;
    // The harness is built on this server's address, so the server has to outlive it. Members are
    // destroyed in reverse order, which keeps that rule even if cleanup() doesn't run.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<ScreenHarness> h;
    // Set again by openAsNewUser() for each test; it belongs to the current harness and must not
    // be used after h is reset.
    TavimoManagerApp* app = nullptr;

    QWidget* root() const { return h->top.get(); }

    // A new account without a salon, signed in and stored, then the program opened on it.
    void openAsNewUser() {
        {
            // This state lives only for the inner block. It is gone before showApp() runs, so the
            // program finds the account through what was stored, not through a shared object.
            ManagerState before(server->baseUrl());
            QJsonObject account;
            account.insert(QStringLiteral("name"), QStringLiteral("Kavya Rao"));
            account.insert(QStringLiteral("email"), QStringLiteral("kavya@example.com"));
            account.insert(QStringLiteral("password"), QStringLiteral("kavya-pass-1"));
            const QJsonObject made = run(before.api().signIn(QStringLiteral("/auth/register"), account));
            QJsonObject verify;
            verify.insert(QStringLiteral("email"), QStringLiteral("kavya@example.com"));
            // The registration answer carries the verification code itself, so no mail has to be
            // read; sending it back completes the sign-in.
            verify.insert(QStringLiteral("code"), made.value(QLatin1String("devCode")).toString());
            run(before.api().signIn(QStringLiteral("/auth/verify"), verify));
        }
        app = h->showApp();
    }

    // Null as soon as another screen is current, because the cast fails; check app->current()
    // before using the result.
    OnboardingScreen* screen() const { return qobject_cast<OnboardingScreen*>(app->currentScreen()); }

    // Presses the button and waits for the attempt to end, either by leaving the form or by the
    // form becoming idle. True therefore doesn't mean that a salon was made: a refusal or a
    // time-out gives true as well, and callers check the current screen themselves.
    bool create() {
        if (!press(root(), QStringLiteral("create")))
            return false;
        // The order of the two conditions matters: once the form has been left, screen() is null,
        // and the first condition keeps busy() from being called on it.
        return QTest::qWaitFor([this] { return app->current() != Screen::SalonCreation || !screen()->busy(); }, kWait);
    }

    // Asks the service rather than the local state, so a second salon made behind the program's
    // back would be counted.
    int salonsOfUser() {
        const QJsonObject me = run(h->state->api().get(QStringLiteral("/me")));
        return int(me.value(QLatin1String("user")).toObject().value(QLatin1String("businesses")).toArray().size());
    }

private slots:
    void initTestCase() {
        prepareEnvironment();
        setAssetDataDir(dataDir());
        ReduceMotion::setOverride(true);
        NoteHost::setDuration(60000);  // notes stay while the test reads them
    }
    void init() {
        // The fake storage lives as long as the test class, so the previous test's sign-in would
        // otherwise still be there.
        plugins.storage.values.clear();
        server = std::make_unique<TestServer>();
        h = std::make_unique<ScreenHarness>(server->baseUrl());
        openAsNewUser();
        QCOMPARE(app->current(), Screen::SalonCreation);
    }
    void cleanup() {
        // The harness goes first, while the service it talks to still exists.
        h.reset();
        server.reset();
    }

    void createsAndOpensTheSalon() {
        QCOMPARE(shownText(root(), QStringLiteral("hello")), QStringLiteral("Hello Kavya Rao. Let's set up your salon."));
        QVERIFY(input(root(), QStringLiteral("Salon name"))->hasFocus());
        QVERIFY(typeInto(root(), QStringLiteral("Salon name"), QStringLiteral("Kavya's Studio")));
        QVERIFY(typeInto(root(), QStringLiteral("Phone"), QStringLiteral("9845012345")));
        QVERIFY(typeInto(root(), QStringLiteral("Address"), QStringLiteral("12 Church Street")));
        QVERIFY(typeInto(root(), QStringLiteral("City"), QStringLiteral("Bengaluru")));
        // The plus sign here and the leading blank in the longitude below are deliberate: both
        // must still be read as numbers.
        QVERIFY(typeInto(root(), QStringLiteral("Latitude (for the map)"), QStringLiteral("+12.9716")));
        QVERIFY(typeInto(root(), QStringLiteral("Longitude"), QStringLiteral(" 77.5946")));
        findShown<QCheckBox>(root(), QStringLiteral("Offer home services from this branch"))->click();
        h->shot(QStringLiteral("onboarding-filled-1100-light"));
        QVERIFY(press(root(), QStringLiteral("create")));
        // Checked straight after the press, without waiting, to catch the form while its request
        // is still under way.
        QCOMPARE(screen()->busy(), true);
        QCOMPARE(findShown<QAbstractButton>(root(), QStringLiteral("create"))->text(), QStringLiteral("Creating…"));
        QVERIFY(QTest::qWaitFor([this] { return app->current() == Screen::Shell; }, kWait));

        QCOMPARE(h->state->salon().value(QLatin1String("name")).toString(), QStringLiteral("Kavya's Studio"));
        QCOMPARE(h->state->branches().size(), 1);
        const QJsonObject branch = h->state->branch().value_or(QJsonObject());
        QCOMPARE(branch.value(QLatin1String("name")).toString(), QStringLiteral("Kavya's Studio"));  // no branch name
        QCOMPARE(h->state->session().businesses().size(), 1);
        // The creation went out once, under a key of its own.
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/businesses")), 1);
        // The log holds the full path with its /api/v1 prefix, while the handler hooks in the
        // tests below compare against the bare "/businesses".
        for (const auto& r : server->requests())
            if (r.path == QLatin1String("/api/v1/businesses"))
                QCOMPARE(r.idempotencyKey.size(), 24);
    }

    void refusals_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("error");
        // Whether the creation reaches the service. Rows with true are refused by its answer; rows
        // with false are stopped in the form, so no request is logged and no note appears.
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("note");
        // A refusal's note names its first problem, the text under that field.
        QTest::newRow("no salon name") << "Salon name" << "   " << "name" << "Enter the salon's name." << true
                                       << "Enter the salon's name.";
        // 81 characters, one more than the limit of 80.
        QTest::newRow("city too long") << "City" << QString(81, QLatin1Char('x')) << "branch.city"
                                       << "At most 80 characters." << true << "At most 80 characters.";
        QTest::newRow("latitude out of range") << "Latitude (for the map)" << "95" << "branch.latitude"
                                               << "Enter a latitude between -90 and 90." << true
                                               << "Enter a latitude between -90 and 90.";
        QTest::newRow("unreadable latitude") << "Latitude (for the map)" << "12,97" << "branch.latitude"
                                             << "Enter the latitude as a number, for example 12.9716." << false << "";
        // Blanks are not taken as an empty field here: they count as an unreadable number.
        QTest::newRow("longitude of blanks") << "Longitude" << "   " << "branch.longitude"
                                             << "Enter the longitude as a number, for example 77.5946." << false << "";
    }
    void refusals() {
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(bool, sent);
        // Gives the other rows a valid name, so that the field under test is the only problem and
        // the note can't name a different one.
        if (label != QLatin1String("Salon name"))
            QVERIFY(typeInto(root(), QStringLiteral("Salon name"), QStringLiteral("Glow Studio")));
        QVERIFY(typeInto(root(), label, text));
        QVERIFY(create());
        QCOMPARE(app->current(), Screen::SalonCreation);
        QTEST(errorUnder(root(), key), "error");
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/businesses")), sent ? 1 : 0);
        QTEST(NoteHost::of(root())->currentText(), "note");
        // The form keeps what was typed and can be sent again.
        QCOMPARE(input(root(), label)->text(), text);
        QVERIFY(findShown<QAbstractButton>(root(), QStringLiteral("create"))->isEnabled());
        if (QLatin1String(QTest::currentDataTag()) == QLatin1String("city too long"))
            h->shot(QStringLiteral("onboarding-errors-1100-light"));
    }

    // The client gives up after 250 ms while the service holds the first creation for 700 ms, so
    // the salon is made although the form reports a failure. The second press must repeat the same
    // key, which lets the service recognise the creation and leaves one salon.
    void retryAfterATimeOutMakesOneSalon() {
        h->state->api().setAnswerTimeout(250);
        // Counts creations across the service's handler calls; held++ == 0 is true for the first
        // alone, so the retry isn't delayed.
        std::atomic<int> held{0};
        server->server().setHandlerHook([&held](const std::string& method, const std::string& path) {
            if (method == "POST" && path == "/businesses" && held++ == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
        });
        QVERIFY(typeInto(root(), QStringLiteral("Salon name"), QStringLiteral("Glow Studio")));
        QVERIFY(create());
        QCOMPARE(app->current(), Screen::SalonCreation);
        QCOMPARE(NoteHost::of(root())->currentText(), QStringLiteral("Could not reach Tavimo. Check your internet connection."));
        QTest::qWait(800);  // the first attempt has made the salon meanwhile
        h->state->api().setAnswerTimeout(20000);
        QVERIFY(create());
        QCOMPARE(app->current(), Screen::Shell);
        QCOMPARE(h->state->salon().value(QLatin1String("name")).toString(), QStringLiteral("Glow Studio"));
        QCOMPARE(salonsOfUser(), 1);
        const auto requests = server->requests();
        QStringList keys;
        for (const auto& r : requests)
            if (r.path == QLatin1String("/api/v1/businesses"))
                keys << r.idempotencyKey;
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys[0], keys[1]);
    }

    // Both attempts outlast the 250 ms limit, since the hook delays every creation by 400 ms. Only
    // the keys matter: a changed name makes it a different creation, which must not be answered as
    // a repeat of the first.
    void aChangedFormGetsAFreshKey() {
        h->state->api().setAnswerTimeout(250);
        server->server().setHandlerHook([](const std::string& method, const std::string& path) {
            if (method == "POST" && path == "/businesses")
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
        });
        QVERIFY(typeInto(root(), QStringLiteral("Salon name"), QStringLiteral("Glow Studio")));
        QVERIFY(create());
        QVERIFY(typeInto(root(), QStringLiteral("Salon name"), QStringLiteral("Glow Studio Two")));
        QVERIFY(create());
        // The service logs a request once it has answered it.
        QVERIFY(QTest::qWaitFor(
            [this] { return server->count(QStringLiteral("POST"), QStringLiteral("/businesses")) == 2; }, kWait));
        QStringList keys;
        for (const auto& r : server->requests())
            if (r.path == QLatin1String("/api/v1/businesses"))
                keys << r.idempotencyKey;
        QCOMPARE(keys.size(), 2);
        QVERIFY(keys[0] != keys[1]);
    }

    // The 400 ms delay keeps the creation unanswered while the user signs out. The later wait of
    // 600 ms outlasts it, so the checks after it would notice an answer that reopened a salon.
    void signOutWhileCreating() {
        server->server().setHandlerHook([](const std::string& method, const std::string& path) {
            if (method == "POST" && path == "/businesses")
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
        });
        QVERIFY(typeInto(root(), QStringLiteral("Salon name"), QStringLiteral("Glow Studio")));
        QVERIFY(press(root(), QStringLiteral("create")));
        QVERIFY(screen()->busy());
        QVERIFY(press(root(), QStringLiteral("Sign out")));
        QVERIFY(QTest::qWaitFor([this] { return app->current() == Screen::SignIn; }, kWait));
        QTest::qWait(600);  // the creation's late answer changes nothing
        QCOMPARE(app->current(), Screen::SignIn);
        QVERIFY(!h->state->businessContext());
    }

    void pictures() {
        if (qEnvironmentVariableIsEmpty("TAVIMO_SHOTS"))
            QSKIP("set TAVIMO_SHOTS to save the pictures");
        // An overlong city and a longitude that isn't a number, with the salon name left empty, so
        // the pictures show the form after a refusal.
        QVERIFY(typeInto(root(), QStringLiteral("City"), QString(81, QLatin1Char('x'))));
        QVERIFY(typeInto(root(), QStringLiteral("Longitude"), QStringLiteral("east")));
        QVERIFY(create());
        for (const bool dark : {false, true}) {
            h->setDark(dark);
            for (const int width : {1100, 1440}) {
                // Two window sizes, 1100 x 700 and 1440 x 900, in both themes give four pictures,
                // for example onboarding-1440-dark.
                h->resize(width, width == 1100 ? 700 : 900);
                h->shot(QStringLiteral("onboarding-%1-%2").arg(width).arg(dark ? "dark" : "light"));
            }
        }
    }
};

QTEST_MAIN(TestOnboardingScreen)
#include "test_onboarding_screen.moc"
