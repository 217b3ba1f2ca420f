// The app state and the root view's choice of screen, against a scripted service.

#include "api/api_client.h"
#include "api/session.h"
#include "manager/app_state.h"
#include "manager/manager_app.h"
#include "manager/manager_scope.h"
#include "offline/outbox.h"
#include "platform/reduce_motion.h"
#include "platform/wake_up.h"
#include "widgets/brand.h"
#include "support/fake_plugins.h"
#include "support/scripted_server.h"
#include "support/test_env.h"
#include "theme/theme_preference.h"
#include "theme/theme_scope.h"

#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace tavimo;
using tavimo::test::ScriptedServer;
using tavimo::test::run;
using Screen = TavimoManagerApp::Screen;

namespace {

// Lets the replies below be written with single quotes: {'id':1} becomes {"id":1}. Every
// apostrophe is swapped, so no text inside such a reply may contain one.
QByteArray json(const char* text) { return QByteArray(text).replace('\'', '"'); }

// Branch 12 also belongs to business 2, which the branch rule test depends on. The colour mixes
// upper and lower case on purpose: readings() expects it to be read as AB 12 CD.
const char* kContext1 =
    "{'business':{'id':1,'name':'Glow','currency':'INR','brandColor':'#AB12cd'},"
    "'branches':[{'id':11,'name':'MG Road'},{'id':12,'name':'Indiranagar'}],"
    "'myPermissions':['queue.manage','bookings.view'],'myRole':'owner','links':[]}";
// Shares only branch 12 with business 1. It has no brandColor and an empty permission list, so
// anything left over from business 1 would show up in readings().
const char* kContext2 = "{'business':{'id':2,'name':'Second'},'branches':[{'id':12,'name':'Shared'}],'myPermissions':[]}";
// No branches and no myPermissions key at all: opening it must leave no branch selected.
const char* kContext3 = "{'business':{'id':3,'name':'Empty'},'branches':[]}";

// A keychain that answers as the platform's does, from its own thread: the answer reaches the asking
// thread as one posted event.
class PostedStorage : public test::MemorySecureStorage {
public:
    // The WakeUp lives in this coroutine's frame. The event is posted before the coroutine
    // suspends, so it is already queued when read() hands control back to its caller.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        WakeUp wake;
        // The posted call holds only a QPointer: if the coroutine is destroyed before the event is
        // delivered, the pointer is null and nothing is woken.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting = QPointer<WakeUp>(&wake)] {
            if (waiting)
                waiting->wake();
        }, Qt::QueuedConnection);
        // The stored value is looked up only after the wake-up, so the caller cannot get an answer
        // without the event loop delivering one event.
        co_await wake.wait();
        co_return co_await test::MemorySecureStorage::read(std::move(key));
    }
};

}  // namespace

// Each test builds a ManagerState against a local server that answers from the fields below,
// drives its coroutines to their end with run(), and then reads the state or the screen that
// screenFor() picks for it. What is stored and how the server answers must be arranged before
// start() is called. A test that needs other replies installs its own handler, which handles its
// special paths first and falls back to answer().
class TestAppState : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // Replaced in init(), so the list of requests a test inspects holds only its own calls.
    std::unique_ptr<ScriptedServer> server;
    // Body of the next /me reply. By default it names business 1, even when the stored user has no
    // salon.
    QByteArray meReply;
    int refreshStatus = 200;
    // False leaves the refresh call open until the client's own timeout ends it, whatever
    // refreshStatus says.
    bool refreshAnswers = true;
    int contextDelay1 = 0;
    // Set by brandColour() before it opens business 4; no other test asks for that business.
    QString colourOf4;  // the brand colour business 4 is sent with

    // Writes the stored sign-in straight into the fake keychain, so it must run before start(). It
    // holds a refresh token but no access token. With withSalon the stored user also lists
    // business 1, which is what start() can act on before, or without, an answer from the service.
    void storeSession(bool withSalon = false) {
        plugins.storage.values.insert(
            QStringLiteral("tavimo.manager.session"),
            withSalon ? QStringLiteral("{\"refreshToken\":\"r1\",\"user\":{\"id\":5,\"businesses\":[{\"id\":1}]}}")
                      : QStringLiteral("{\"refreshToken\":\"r1\",\"user\":{\"id\":5}}"));
    }

    // The default replies, matched by the end of the path. The fields are read when a request
    // arrives, so a test can change them between two calls. Tokens are not checked, which lets
    // some tests open a business without signing in.
    ScriptedServer::Response answer(const ScriptedServer::Request& r) {
        if (r.path.endsWith("/auth/refresh")) {
            ScriptedServer::Response response =
                refreshStatus == 200 ? ScriptedServer::json(200, "{\"accessToken\":\"a\",\"expiresIn\":900}")
                                     : ScriptedServer::json(refreshStatus, json("{'error':{'code':'unauthorized','message':'Ended.'}}"));
            response.neverAnswer = !refreshAnswers;
            return response;
        }
        if (r.path.endsWith("/me"))
            return ScriptedServer::json(200, meReply);
        if (r.path.endsWith("/businesses/1")) {
            ScriptedServer::Response response = ScriptedServer::json(200, json(kContext1));
            // Delays business 1 alone, so that a later choice can overtake it.
            response.bodyDelayMs = contextDelay1;
            return response;
        }
        if (r.path.endsWith("/businesses/2"))
            return ScriptedServer::json(200, json(kContext2));
        if (r.path.endsWith("/businesses/4")) {
            // Built as an object rather than with json(), because one colour under test ends in a
            // line break, which must be escaped to stay valid inside a JSON string.
            QJsonObject business{{"id", 4}, {"name", "Tinted"}, {"brandColor", colourOf4}};
            return ScriptedServer::json(200, QJsonDocument(QJsonObject{{"business", business}}).toJson());
        }
        if (r.path.endsWith("/businesses/3"))
            return ScriptedServer::json(200, json(kContext3));
        // The logout call ends here too: signOutForgetsEverything() gets a 404 for it and must
        // still end signed out.
        return ScriptedServer::json(404, json("{'error':{'code':'not_found','message':'Not found.'}}"));
    }

    // The timeout is set before any call is made, so it covers the first request as well. The
    // server must already exist, since the state takes its address.
    std::unique_ptr<ManagerState> makeState() {
        auto state = std::make_unique<ManagerState>(server->baseUrl());
        state->api().setAnswerTimeout(1500);  // the no-answer cases wait this long
        return state;
    }

private slots:
    void initTestCase() { test::prepareEnvironment(); }
    // Qt Test runs this before every test function and every data row, so each row begins with an
    // empty keychain and a service that answers normally.
    void init() {
        plugins.storage.values.clear();
        plugins.storage.hangMs = 0;
        // The storage timeout is static and loaderOnlyForASlowStart() shortens it. Setting it here
        // restores it even when that test stops early at a failed check.
        Session::setStorageTimeout(5000);
        server = std::make_unique<ScriptedServer>();
        server->setHandler([this](const auto& r) { return answer(r); });
        meReply = json("{'user':{'id':5,'name':'Asha','businesses':[{'id':1,'name':'Glow'}]}}");
        refreshStatus = 200;
        refreshAnswers = true;
        contextDelay1 = 0;
    }

    void startUp_data() {
        QTest::addColumn<int>("stored");      // 0 none, 1 a user without salons, 2 a user with a salon
        QTest::addColumn<QByteArray>("me");   // the /me reply; "5xx"/"404" answer that status
        QTest::addColumn<int>("refresh");     // status of /auth/refresh; 0 = no answer
        QTest::addColumn<int>("business");    // status of the first business; 200 answers it
        QTest::addColumn<int>("screen");
        QTest::addColumn<bool>("sessionKept");
        QTest::newRow("no stored session") << 0 << QByteArray() << 200 << 200 << int(Screen::SignIn) << false;
        // The stored user has no salon, but /me names business 1 and that business answers, so the
        // shell opens: the service's answer counts, not the stored copy.
        QTest::newRow("stored session, service up")
            << 1 << QByteArray() << 200 << 200 << int(Screen::Shell) << true;
        // A 401 on the refresh is a definite no, so the stored session is removed as well. The
        // no-answer rows below keep it.
        QTest::newRow("stored session, refresh refused")
            << 1 << QByteArray() << 401 << 200 << int(Screen::SignIn) << false;
        // Without an answer only the stored user can decide. This one lists no salon, so salon
        // creation is shown; the next row stores business 1 and must offer a retry instead.
        QTest::newRow("stored session without salons, no answer")
            << 1 << QByteArray() << 0 << 200 << int(Screen::SalonCreation) << true;
        QTest::newRow("stored session with a salon, no answer: try again, not a new salon")
            << 2 << QByteArray() << 0 << 200 << int(Screen::Reconnect) << true;
        // The user has a salon that would open, yet the password change comes first.
        QTest::newRow("must change the password")
            << 1 << json("{'user':{'id':5,'mustChangePassword':true,'businesses':[{'id':1}]}}") << 200 << 200
            << int(Screen::PasswordChange) << true;
        QTest::newRow("no business yet")
            << 1 << json("{'user':{'id':5,'businesses':[]}}") << 200 << 200 << int(Screen::SalonCreation) << true;
        QTest::newRow("server fault on /me keeps the sign-in")
            << 2 << QByteArray("503") << 200 << 200 << int(Screen::Reconnect) << true;
        // Together with the row above this draws the line on /me: 503 may pass and keeps the
        // sign-in, 404 means the user no longer exists and ends it.
        QTest::newRow("user gone on /me signs out")
            << 2 << QByteArray("404") << 200 << 200 << int(Screen::SignIn) << false;
        // A 403 for the salon says nothing about the sign-in, so unlike a refused refresh it leads
        // to the retry screen with the session kept.
        QTest::newRow("first business refused keeps the sign-in")
            << 1 << QByteArray() << 200 << 403 << int(Screen::Reconnect) << true;
        QTest::newRow("first business in a deploy keeps the sign-in")
            << 1 << QByteArray() << 200 << 502 << int(Screen::Reconnect) << true;
    }
    void startUp() {
        QFETCH(int, stored);
        QFETCH(QByteArray, me);
        QFETCH(int, refresh);
        QFETCH(int, business);
        if (stored)
            storeSession(stored == 2);
        // Tells a status from a body: "503" has three characters and starts with a digit, while a
        // JSON body starts with a brace. The size is tested first, so at(0) is never read on an
        // empty array.
        const int meStatus = me.size() == 3 && me.at(0) >= '0' && me.at(0) <= '9' ? me.toInt() : 200;
        // The failures are checked before falling back to answer(), which would otherwise give a
        // 200 for the same paths.
        server->setHandler([this, meStatus, business](const ScriptedServer::Request& r) {
            if (r.path.endsWith("/me") && meStatus != 200)
                return ScriptedServer::json(meStatus, json("{'error':{'code':'x','message':'Down for a moment.'}}"));
            if (r.path.endsWith("/businesses/1") && business != 200)
                return ScriptedServer::json(business, json("{'error':{'code':'forbidden','message':'Not yours.'}}"));
            return answer(r);
        });
        // An empty column keeps the default reply from init(); a status such as "503" must not be
        // sent as a body.
        if (meStatus == 200 && !me.isEmpty())
            meReply = me;
        // Zero means no answer. The status is then set to 200 only to keep the field valid, since
        // that reply is never sent.
        refreshAnswers = refresh != 0;
        refreshStatus = refresh == 0 ? 200 : refresh;

        auto state = makeState();
        QSignalSpy changed(state.get(), &ManagerState::changed);
        // The state counts as loading from construction, before start() is called, so a view built
        // early does not take it for signed out.
        QVERIFY(state->loading());
        run(state->start());
        QVERIFY(!state->loading());
        QVERIFY(changed.count() >= 1);
        // screenFor() needs only the state, so the choice of screen is checked here without
        // building a widget.
        QTEST(int(TavimoManagerApp::screenFor(*state)), "screen");
        QTEST(plugins.storage.values.contains(QStringLiteral("tavimo.manager.session")), "sessionKept");
        if (TavimoManagerApp::screenFor(*state) == Screen::Reconnect)
            QVERIFY(state->openProblem());
    }

    // The screen shown while the salon could not be opened: "Try again" runs the fetch again and, once the

    // A stored user's first salon is asked for beside the user, but opens only as the user's answer has it:
    // another first salon, a password to replace, a user the service no longer knows, or no answer at all
    // each win over what was stored.
    void startAsksForTheSalonBesideTheUser_data() {
        QTest::addColumn<QByteArray>("me");  // the /me reply; "hang": never answers, "404": that status
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("opened");  // the open business afterwards, 0 for none
        QTest::newRow("same salon") << QByteArray() << int(Screen::Shell) << 1;
        // Business 1 is stored and already asked for, but /me lists 2 first: the answer for 1 must
        // be dropped and 2 opened.
        QTest::newRow("the service names another first salon")
            << json("{'user':{'id':5,'businesses':[{'id':2},{'id':1}]}}") << int(Screen::Shell) << 2;
        QTest::newRow("a temporary password to replace first")
            << json("{'user':{'id':5,'mustChangePassword':true,'businesses':[{'id':1}]}}")
            << int(Screen::PasswordChange) << 0;
        QTest::newRow("no salon any more") << json("{'user':{'id':5,'businesses':[]}}") << int(Screen::SalonCreation)
                                           << 0;
        QTest::newRow("user gone") << QByteArray("404") << int(Screen::SignIn) << 0;
        QTest::newRow("no answer for the user") << QByteArray("hang") << int(Screen::Reconnect) << 0;
    }
    void startAsksForTheSalonBesideTheUser() {
        QFETCH(QByteArray, me);
        // The stored user must list business 1; otherwise start() would have no salon to ask for
        // before /me answers.
        storeSession(true);
        server->setHandler([this, me](const ScriptedServer::Request& r) {
            if (r.path.endsWith("/me") && me == "404")
                return ScriptedServer::json(404, json("{'error':{'code':'not_found','message':'Gone.'}}"));
            if (r.path.endsWith("/me") && me == "hang") {
                ScriptedServer::Response silent;
                // The request stays open until the 1500 ms timeout from makeState() ends it.
                silent.neverAnswer = true;
                return silent;
            }
            return answer(r);
        });
        if (me.startsWith('{'))
            meReply = me;
        auto state = makeState();
        run(state->start());
        QTEST(int(TavimoManagerApp::screenFor(*state)), "screen");
        QTEST(int(state->businessId().value_or(0)), "opened");
        // Asked for before the user's answer came (which, without an answer, never did).
        bool asked = false;
        // The telling rows are those where /me never answers, fails or lists no salon: there the
        // request for business 1 can only come from the stored user. In the "same salon" row it
        // would be made either way.
        for (const ScriptedServer::Request& r : server->requests)
            asked = asked || r.path.endsWith("/businesses/1");
        QVERIFY(asked);
    }
    // service answers, opens the shell; a sign-in whose salon fails to open lands there too, with the reason.
    void tryAgainOpensTheSalonOnceTheServiceAnswers() {
        storeSession(true);
        // Captured by reference, so changing it below changes the replies of the server that is
        // already running.
        bool down = true;
        server->setHandler([this, &down](const ScriptedServer::Request& r) {
            if (down && r.path.endsWith("/me"))
                return ScriptedServer::json(503, json("{'error':{'code':'unavailable','message':'Down for a moment.'}}"));
            return answer(r);
        });
        auto state = makeState();
        // Declared after the state, so it is destroyed first: the scope inside it holds a plain
        // pointer to the state.
        QWidget top;
        top.resize(900, 600);
        auto* layout = new QVBoxLayout(&top);
        auto* app = new TavimoManagerApp();
        layout->addWidget(new ManagerScope(state.get(), app));
        top.show();
        run(state->start());
        QTRY_COMPARE(app->current(), Screen::Reconnect);
        auto* again = top.findChild<QPushButton*>(QStringLiteral("tryAgain"));
        QVERIFY(again && again->isVisible());
        auto* message = top.findChild<QLabel*>();
        bool reasonShown = false;
        // The expected text is the message from the 503 body, so this shows that the service's own
        // words reach the screen. The label is found by its text among all labels in the window.
        for (QLabel* label : top.findChildren<QLabel*>())
            reasonShown = reasonShown || label->text() == QLatin1String("Down for a moment.");
        QVERIFY(message && reasonShown);
        QTest::mouseClick(again, Qt::LeftButton);  // still down: stays, enabled again
        QTRY_VERIFY(again->isEnabled());
        QCOMPARE(app->current(), Screen::Reconnect);
        down = false;
        QTest::mouseClick(again, Qt::LeftButton);
        QTRY_COMPARE(app->current(), Screen::Shell);
        QCOMPARE(state->businessId().value_or(-1), 1);
        // A successful retry must also clear the old reason, not just change the screen.
        QVERIFY(!state->openProblem());
    }

    void signInWhoseSalonFailsSaysWhy_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QString>("why");
        // The body carries no error message, so the text falls back to the HTTP status.
        QTest::newRow("the service failed") << 500 << QByteArray("{}") << "Something went wrong (HTTP 500).";
        // Every page's calls would go to "/businesses/" + nothing, or to another salon.
        QTest::newRow("a context without the salon's id")
            << 200 << json("{'business':{'name':'Glow'},'branches':[{'id':11}]}") << "The service's answer could not be read.";
        // 1e300 is a valid JSON number but fits no integer type, so having a number there is not
        // enough to accept it.
        QTest::newRow("an id that is no id") << 200 << json("{'business':{'id':1e300},'branches':[]}")
                                             << "The service's answer could not be read.";
        // A well-formed reply with status 200, but business 1 was asked for and 2 came back.
        QTest::newRow("another salon's context") << 200 << json("{'business':{'id':2},'branches':[]}")
                                                 << "The service's answer could not be read.";
    }
    void signInWhoseSalonFailsSaysWhy() {
        QFETCH(int, status);
        QFETCH(QByteArray, context);
        server->setHandler([this, status, context](const ScriptedServer::Request& r) {
            if (r.path.endsWith("/businesses/1"))
                return ScriptedServer::json(status, context);
            return answer(r);
        });
        auto state = makeState();
        run(state->start());  // nobody stored: the sign-in screen
        // Puts the session in the state a successful sign-in leaves, with business 1 listed so
        // that afterSignIn() has a salon to open.
        run(state->session().apply(QJsonObject{{"accessToken", "a"}, {"refreshToken", "r"},
                                               {"user", QJsonObject{{"id", 5}, {"businesses", QJsonArray{QJsonObject{{"id", 1}}}}}}}));
        // Created only now, so the signals of start() and apply() are not counted.
        QSignalSpy changed(state.get(), &ManagerState::changed);
        run(state->afterSignIn());  // does not fail: the root view shows why
        // Exactly one signal: the failure and its reason arrive together, and the view is not told
        // of a state in between.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(int(TavimoManagerApp::screenFor(*state)), int(Screen::Reconnect));
        QTEST(state->openProblem().value_or(QString()), "why");
        QVERIFY(!state->businessContext());
    }

    // The chosen branch is kept when the new business has a branch with the same id; otherwise the
    // first branch is taken, or none if there are none.
    void branchRule() {
        storeSession();
        auto state = makeState();
        run(state->start());
        QCOMPARE(state->branchId().value_or(-1), 11);  // first branch
        state->selectBranch(12);
        run(state->openBusiness(2));  // has branch 12: kept
        QCOMPARE(state->branchId().value_or(-1), 12);
        // Business 1 lists 11 first, so 12 here proves that the choice was kept and not reset to
        // the first branch.
        run(state->openBusiness(1));
        QCOMPARE(state->branchId().value_or(-1), 12);
        run(state->openBusiness(3));  // no branches at all
        QVERIFY(!state->branchId());
        QVERIFY(!state->branch());
        QCOMPARE(state->b(), QStringLiteral("/businesses/3"));
    }

    void readings() {
        auto state = makeState();
        // Before anything is open the readings must give usable defaults: no permission, INR, an
        // amount of zero and no colour.
        QVERIFY(!state->can(QStringLiteral("queue.manage")));
        QCOMPARE(state->currency(), QStringLiteral("INR"));
        QCOMPARE(state->money(std::nullopt).minor(), 0);
        QVERIFY(!state->brandColor());
        storeSession();
        run(state->start());
        QVERIFY(state->can(QStringLiteral("queue.manage")));
        // Permissions match as whole names: "queue" is not granted by "queue.manage".
        QVERIFY(!state->can(QStringLiteral("queue")));
        QCOMPARE(state->br(), QStringLiteral("/businesses/1/branches/11"));
        QCOMPARE(state->brandColor().value_or(QColor()), QColor(0xAB, 0x12, 0xCD));
        // Amounts are kept in minor units: "12.50" becomes 1250.
        QCOMPARE(state->money(QStringLiteral("12.50")).minor(), 1250);
        run(state->openBusiness(2));
        QVERIFY(state->permissions().isEmpty());
        // The colour of business 1 must not linger after moving to a business that sends none.
        QVERIFY(!state->brandColor());
    }

    void brandColour_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");  // invalid = none
        QTest::newRow("empty") << QString() << QColor();
        // QColor itself accepts the three-digit form, so this row holds the stricter rule of
        // exactly six digits.
        QTest::newRow("three digits") << QStringLiteral("#A1C") << QColor();
        QTest::newRow("not hexadecimal") << QStringLiteral("#AB12CG") << QColor();
        QTest::newRow("without #") << QStringLiteral("AB12CD") << QColor();
        // In a regular expression $ also matches just before a final line break, so a check built
        // on it would let this text through.
        QTest::newRow("line break after") << QStringLiteral("#AB12CD\n") << QColor();
        QTest::newRow("upper case") << QStringLiteral("#AB12CD") << QColor(0xAB, 0x12, 0xCD);
        QTest::newRow("lower case") << QStringLiteral("#ab12cd") << QColor(0xAB, 0x12, 0xCD);
    }
    void brandColour() {
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        colourOf4 = text;
        auto state = makeState();
        run(state->openBusiness(4));
        const std::optional<QColor> read = state->brandColor();
        QCOMPARE(read.has_value(), colour.isValid());
        if (read)
            QCOMPARE(*read, colour);
    }

    // Business 2 is opened first so that the expected 3 differs from both the starting point and
    // the slow choice. Business 1 is chosen, then 3; the answer for 3 arrives first and the one
    // for 1 about 400 ms later, and that late answer must not replace 3.
    void lastChosenSalonWins() {
        storeSession();
        auto state = makeState();
        run(state->start());
        run(state->openBusiness(2));
        contextDelay1 = 400;  // the first choice answers late
        // A QCoro task starts running when it is created, so both requests are under way, in this
        // order, before either is waited for.
        auto first = state->openBusiness(1);
        auto second = state->openBusiness(3);
        run(std::move(second));
        run(std::move(first));
        QCOMPARE(state->businessId().value_or(-1), 3);
    }

    void refusedRefreshFallsBackToSignInKeepingTheBranch() {
        storeSession();
        auto state = makeState();
        run(state->start());
        state->selectBranch(12);
        refreshStatus = 401;
        // Without this the next call would go out with the token still in memory and no refresh
        // would be tried.
        state->session().forgetAccessToken();
        bool failed = false;
        try {
            run(state->api().get(QStringLiteral("/me")));
        } catch (const ApiException& e) {
            // The scripted /me answers 200, so a 401 here can only come from the refused refresh.
            failed = e.statusCode() == 401;
        }
        QVERIFY(failed);
        QCOMPARE(int(TavimoManagerApp::screenFor(*state)), int(Screen::SignIn));
        QVERIFY(!state->businessContext());
        // Losing the session this way keeps the branch, so the same person continues there after
        // signing in again. A deliberate signOut() forgets it, as the next test checks.
        QCOMPARE(state->branchId().value_or(-1), 12);
    }

    void signOutForgetsEverything() {
        storeSession();
        auto state = makeState();
        run(state->start());
        state->setPendingPassword(QStringLiteral("temp"));
        run(state->signOut());
        QVERIFY(!state->businessContext());
        QVERIFY(!state->branchId());
        QVERIFY(!state->pendingPassword());
        QCOMPARE(int(TavimoManagerApp::screenFor(*state)), int(Screen::SignIn));
        // The service is told as well, and nothing is requested after that.
        QCOMPARE(server->requests.last().path, QByteArray("/api/v1/auth/logout"));
    }

    void signOutDoesNotWaitForTheService() {
        storeSession();
        auto state = makeState();
        run(state->start());
        server->setHandler([this](const ScriptedServer::Request& r) {
            ScriptedServer::Response response = answer(r);
            response.neverAnswer = r.path.endsWith("/auth/logout");
            return response;
        });
        QSignalSpy changed(state.get(), &ManagerState::changed);
        auto task = state->signOut();
        // The signal may already have been sent while signOut() ran up to its first suspension.
        // wait() sees only new signals and would then time out, so the count is checked first.
        QVERIFY(changed.count() >= 1 || changed.wait(1000));  // before the logout call has an answer
        QCOMPARE(int(TavimoManagerApp::screenFor(*state)), int(Screen::SignIn));
        run(std::move(task));  // ends once the logout call gives up; its failure is ignored
    }

    // The program asks for the stored sign-in before it builds the window; its answer is waiting by the
    // time the loop first turns. The first turn must settle who is signed in, so the window's first frame
    // is already the sign-in, not a loader painted for one frame.
    void storedSignInSettlesInOneTurn() {
        // Declared before the state and the task, so it outlives both: the start may still be
        // suspended in its read().
        PostedStorage keychain;
        Plugins::registerSecureStorage(&keychain);
        auto state = makeState();
        QCoro::Task<void> start = state->start();
        QVERIFY(state->loading());
        // Delivers posted events only; no timer or socket gets a turn. If start() needed either to
        // learn that nobody is signed in, it would still be loading afterwards.
        QCoreApplication::sendPostedEvents();  // the loop's first turn: what was posted before it
        // Kept in a variable because a failed QVERIFY2 returns at once: the usual storage must be
        // registered again before that, or later tests would use a destroyed keychain.
        const bool settled = !state->loading();
        Plugins::registerSecureStorage(&plugins.storage);
        QVERIFY2(settled, "the start took more than one turn of the loop to know who is signed in");
        QCOMPARE(TavimoManagerApp::screenFor(*state), Screen::SignIn);
        run(std::move(start));
    }

    // A loader that shows for a frame or two is only a flash: while the start is still finding out, the
    // root view shows it only once the start has taken a while.
    void loaderOnlyForASlowStart() {
        plugins.storage.hangMs = 3000;     // a keychain that takes its time…
        Session::setStorageTimeout(2000);  // …until the start gives up on it and goes on signed out
        auto state = makeState();
        QWidget top;
        top.resize(400, 300);
        auto* layout = new QVBoxLayout(&top);
        layout->addWidget(new ManagerScope(state.get(), new TavimoManagerApp()));
        QCoro::Task<void> start = state->start();
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        // The loader has no meta-object of its own: find it by its C++ type.
        QPointer<TavimoLoader> loader;
        for (QWidget* widget : top.findChildren<QWidget*>())
            if (auto* found = dynamic_cast<TavimoLoader*>(widget))
                loader = found;
        QVERIFY(loader);
        // The loader already exists but stays hidden until its delay has passed.
        QVERIFY(!loader->isVisible());
        // The limit is the delay itself plus 1500 ms of slack for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(loader && loader->isVisible(), TavimoManagerApp::loaderDelayMs + 1500);
        run(std::move(start));
        plugins.storage.hangMs = 0;
        Session::setStorageTimeout(5000);
        QCOMPARE(TavimoManagerApp::screenFor(*state), Screen::SignIn);
    }

    void rootViewSpeaksUsEnglishOnAnyComputer() {
        // In German the comma is the decimal sign and the point separates groups, so "1,234.50"
        // would not parse. The check below passes only if building the root view replaces the
        // default locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // a computer set to German
        TavimoManagerApp app;
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        bool ok = false;
        QCOMPARE(QLocale().toDouble(QStringLiteral("1,234.50"), &ok), 1234.5);
        QVERIFY(ok);
    }

    void themeModeChangeCrossFades_data() {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("animated") << false;
        QTest::newRow("reduce motion") << true;
    }
    void themeModeChangeCrossFades() {
        QFETCH(bool, reduceMotion);
        // Set before the window is built and the mode changed, so the whole row runs with the same
        // answer.
        ReduceMotion::setOverride(reduceMotion);
        auto state = makeState();
        QWidget top;
        top.resize(400, 300);
        auto* layout = new QVBoxLayout(&top);
        layout->addWidget(new ManagerScope(state.get(), new TavimoManagerApp()));
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        const bool wasDark = ThemeScope::of(&top).isDark();
        // Grabbed before the change, because afterwards the old look exists only in the fading
        // picture. Both images are converted to one format, since images in different formats can
        // compare as unequal.
        const QImage oldLook = top.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

        // Switches to the opposite of whatever the computer started with, so a real change happens
        // on light and dark systems alike.
        state->theme().set(wasDark ? ThemeMode::Light : ThemeMode::Dark);
        QCOMPARE(ThemeScope::of(&top).isDark(), !wasDark);  // the new look at once, under the picture
        QLabel* before = top.findChild<QLabel*>(QStringLiteral("themeFade"));
        // With reduced motion there must be no picture at all; otherwise it must be visible
        // straight away.
        QCOMPARE(before != nullptr && before->isVisible(), !reduceMotion);
        if (before) {
            QCOMPARE(before->geometry(), top.rect());
            // The picture is the old look as the screen showed it.
            QCOMPARE(before->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), oldLook);
            // The picture must be removed once the fade ends, not just made transparent: it covers
            // the whole window.
            QTRY_VERIFY_WITH_TIMEOUT(!top.findChild<QLabel*>(QStringLiteral("themeFade")), 2000);
        }
        ReduceMotion::clearOverride();
    }

    // The outbox must be tied to the signed-in user and the open business, here 5 and 1, and let
    // go of the user at sign-out so that nothing is queued under the wrong person.
    void outboxFollowsUserAndBusiness() {
        storeSession();
        auto state = makeState();
        run(state->start());
        QCOMPARE(state->outbox().scopeUserId().value_or(-1), 5);
        QCOMPARE(state->outbox().scopeBusinessId().value_or(-1), 1);
        run(state->signOut());
        QVERIFY(!state->outbox().scopeUserId());
    }
};

// Creates the application object the widgets need and runs the tests. The class is declared in a
// .cpp file, so its generated meta-object code has to be included below it.
QTEST_MAIN(TestAppState)
#include "test_app_state.moc"
