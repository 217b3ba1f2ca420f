// The live queue page. Against a scripted service (exact answers, slow answers, the bodies the page sends):
// how answers are held, failures and the offline mark, the cards' lines, the buttons each user gets and
// what each sends, the bill prompt, and the staff strip. Against the stand-in service: the demo day, drawn
// in light and dark for review (TAVIMO_SHOTS).

#include "api/api_client.h"
#include "api/session.h"
#include "offline/outbox.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/front_desk/queue/queue_card.h"
#include "manager/front_desk/queue/queue_card_keys.h"
#include "manager/front_desk/queue/queue_column.h"
#include "manager/front_desk/queue/queue_model.h"
#include "manager/front_desk/queue/queue_screen.h"
#include "manager/front_desk/queue/staff_strip.h"
#include "manager/manager_scope.h"
#include "manager/widgets/page.h"
#include "platform/clock.h"
#include "platform/reduce_motion.h"
#include "realtime/realtime.h"
#include "support/paint_counter.h"
#include "support/fake_plugins.h"
#include "support/scripted_server.h"
#include "support/seen.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/assets.h"
#include "widgets/box_cache.h"
#include "widgets/dialog_host.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace tavimo;
using tavimo::test::run;
using tavimo::test::ScriptedServer;

namespace {

// The booking id is the entry id plus 100, so a test can tell which of the two a request carries:
// entry 2 is started at /bookings/102/. Tokens are padded to three digits, "A002". Keys in extra
// replace the defaults.
QJsonObject entry(int id, const QString& state, const QJsonObject& extra = {}) {
    QJsonObject e{{"id", id},
                  {"bookingId", 100 + id},
                  {"state", state},
                  {"token", QStringLiteral("A%1").arg(id, 3, 10, QLatin1Char('0'))},
                  {"kind", "walk_in"},
                  {"customerName", QStringLiteral("Customer %1").arg(id)},
                  {"services", "Haircut"},
                  {"durationMinutes", 30},
                  {"paymentStatus", "unpaid"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

// One employee in each of three states: 7 is with a customer, 8 is free and 9 is off shift. The
// picker's suggestion and the strip's requests depend on them.
QJsonArray staff() {
    return {QJsonObject{{"id", 7}, {"name", "Ravi"}, {"workStatus", "busy"}},
            QJsonObject{{"id", 8}, {"name", "Sana"}, {"workStatus", "available"}},
            QJsonObject{{"id", 9}, {"name", "Tara"}, {"workStatus", "off_shift"}}};
}

// The server time is fixed at 10:30, half an hour after the start that dayQueue() gives to entry
// 1.
QJsonObject snapshot(int version, const QJsonArray& entries, const QJsonArray& employees = staff()) {
    return {{"version", version}, {"changed", true}, {"serverTime", "2026-12-16T10:30:00Z"},
            {"entries", entries}, {"employees", employees}};
}

// Entry 1 goes to the serving column and the other three to the waiting column, in this order:
// waiting rows 0, 1 and 2 are entries 2, 3 and 4. Entry 2 is pinned to 8, entry 3 has the priority
// mark, and entry 4 has neither.
QJsonArray dayQueue() {
    return {entry(1, "in_service", {{"servingEmployeeId", 7}, {"startedAt", "2026-12-16T10:00:00Z"}}),
            entry(2, "waiting", {{"pinnedEmployeeId", 8}}), entry(3, "assigned", {{"isPriority", true}}),
            entry(4, "waiting")};
}

// A busy day: `serving` entries in the chair (ids from 1) and `waiting` in the queue (ids from 101).
QJsonArray busyDay(int serving, int waiting) {
    // The two id ranges leave room between them: with 12 served cards, 60 and 61 are free for the
    // cards that cardUnderThePointerStays() adds.
    QJsonArray out;
    for (int i = 1; i <= serving; ++i)
        out << entry(i, "in_service", {{"servingEmployeeId", 7}, {"startedAt", "2026-12-16T10:00:00Z"}});
    for (int i = 101; i < 101 + waiting; ++i)
        out << entry(i, "waiting");
    return out;
}

QByteArray bytes(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// A signed-in front desk against a scripted service: the user's permissions and staff profiles are the
// test's; every write is recorded with its body and answered with `writeStatus`.
struct Desk {
    // Declared first, so it is destroyed last: the state and the window, which depend on it, are
    // gone by then.
    ScriptedServer server;
    std::unique_ptr<ManagerState> state;
    std::unique_ptr<QWidget> window;
    QPointer<QueueScreen> screen;
    QList<QJsonObject> replies;  // the queue answers, in turn; the last one repeats
    // Indexed by the same turn as the replies. A turn past the end of the list has no delay.
    QList<int> delays;           // ms before each queue answer's body
    int queueStatus = 200;
    QByteArray queueBody;  // when set, the queue's answer (200) whatever it holds
    int writeStatus = 200;
    QList<ScriptedServer::Request> writes;
    // Counts the failed and the unreadable answers too, unlike the counter below.
    int queueGets = 0;
    int answered = 0;  // queue answers given, failures not counted

    Desk(const QStringList& permissions, const QJsonArray& profiles, QList<QJsonObject> answers) : replies(std::move(answers)) {
        // The handler must be in place before the sign-in below, so that the requests it makes are
        // answered. It copies the permissions and profiles, because the constructor's arguments
        // are gone when later requests arrive.
        server.setHandler([this, permissions, profiles](const ScriptedServer::Request& r) { return answer(r, permissions, profiles); });
        state = std::make_unique<ManagerState>(server.baseUrl());
        const QJsonObject user{{"id", 5}, {"name", "Asha"}, {"businesses", QJsonArray{QJsonObject{{"id", 1}}}},
                               {"staffProfiles", profiles}};
        run(state->session().apply(QJsonObject{{"accessToken", "a"}, {"refreshToken", "r"}, {"expiresIn", 900}, {"user", user}}));
        run(state->afterSignIn());
    }
    // The widgets go first, since the scope and the screen in it were built on a pointer to the
    // state.
    ~Desk() {
        window.reset();
        state.reset();
    }

    // Tries the paths in order and treats what is left as a write: it is recorded and answered
    // with writeStatus. A read that the page newly makes needs a branch above, or it would land
    // among the writes and upset the tests that count them or look at the last one.
    ScriptedServer::Response answer(const ScriptedServer::Request& r, const QStringList& permissions, const QJsonArray& profiles) {
        if (r.path.endsWith("/me"))
            return ScriptedServer::json(200, bytes({{"user", QJsonObject{{"id", 5}, {"name", "Asha"},
                                                                        {"businesses", QJsonArray{QJsonObject{{"id", 1}}}},
                                                                        {"staffProfiles", profiles}}}}));
        if (r.path.endsWith("/businesses/1"))
            return ScriptedServer::json(200, bytes({{"business", QJsonObject{{"id", 1}, {"name", "Glow"}, {"currency", "INR"}}},
                                                    {"branches", QJsonArray{QJsonObject{{"id", 11}, {"name", "MG Road"}}}},
                                                    {"myPermissions", QJsonArray::fromStringList(permissions)},
                                                    {"links", QJsonArray()}}));
        if (r.method == "GET" && r.path.endsWith("/queue")) {
            ++queueGets;
            // Failures and unreadable bodies return before the turn goes up, so they use up none
            // of the replies. A test can fail the first fetches and still get the first reply from
            // the first one that works.
            if (queueStatus != 200)
                return ScriptedServer::json(queueStatus, R"({"error":{"code":"unavailable","message":"Down for a moment."}})");
            if (!queueBody.isEmpty())
                return ScriptedServer::json(200, queueBody);
            const int turn = answered++;
            // The turn is held at the last index, so two replies serve any number of fetches:
            // turns 1, 2 and 3 all give the second reply.
            ScriptedServer::Response response = ScriptedServer::json(200, bytes(replies.value(qMin(turn, int(replies.size()) - 1))));
            response.bodyDelayMs = delays.value(turn);
            return response;
        }
        if (r.method == "GET" && r.path.endsWith("/services"))  // who does what: Ravi and Sana cut hair
            return ScriptedServer::json(200, R"({"services":[{"id":1,"name":"Haircut","employeeIds":[7,8]},)"
                                             R"({"id":2,"name":"Facial","employeeIds":[9]}]})");
        writes << r;
        if (writeStatus != 200)
            return ScriptedServer::json(writeStatus, R"({"error":{"code":"invalid_state","message":"That cannot be done now."}})");
        return ScriptedServer::json(200, "{}");
    }

    // The scope belongs to the window and the screen to the scope, so dropping the window deletes
    // them all. The screen is kept in a QPointer, which becomes null if a test deletes it first.
    // The theme is applied before the screen is built.
    QueueScreen* open(bool dark = false) {
        window = std::make_unique<QWidget>();
        window->resize(1200, 820);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* scope = new ManagerScope(state.get(), nullptr, window.get());
        layout->addWidget(scope);
        ThemeScope::apply(window.get(), dark ? TavimoTheme::dark() : TavimoTheme::light(std::nullopt, true));
        screen = new QueueScreen(scope);
        scope->layout()->addWidget(screen);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        return screen;
    }
    // Opened with the first answer held and shown, and the poller stopped, so the test alone decides what
    // is fetched.
    QueueScreen* openHeld(bool dark = false) {
        open(dark);
        if (!QTest::qWaitFor([this] { return screen->held().has_value() && screen->page()->isVisible(); }, 5000))
            qWarning("no first answer");
        screen->watchHandle().cancel();
        return screen;
    }
    QWidget* dialog() const { return DialogHost::of(screen)->topContent(); }
    QStringList writePaths() const {
        QStringList out;
        for (const auto& w : writes)
            out << QString::fromLatin1(w.method + ' ' + w.path);
        return out;
    }
    // A request without a body reads as an empty object, which is what the staff tests compare
    // with.
    QJsonObject lastBody() const { return writes.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(writes.last().body).object(); }
};

// The accessible name counts as well as the text. In the picker the text may carry a mark, as in
// "Sana · suggested", and the plain name still finds the button. A null root is accepted, so the
// call can be made with whatever dialog() returns.
QPushButton* buttonIn(QWidget* root, const QString& text) {
    if (!root)
        return nullptr;
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->isVisible() && (b->text() == text || b->accessibleName() == text))
            return b;
    return nullptr;
}

QStringList labels(const QList<QueueAction>& actions) {
    QStringList out;
    for (const QueueAction& a : actions)
        out << a.label;
    return out;
}

QStringList texts(const QList<QueueCardDetail>& details) {
    QStringList out;
    for (const QueueCardDetail& d : details)
        out << d.text;
    return out;
}

const QStringList kManager{"bookings.view", "queue.manage", "employees.status_override", "billing.create"};
// Makes the signed-in user employee 7 of business 1, the one who serves entry 1 in dayQueue().
const QJsonArray kOwnProfile{QJsonObject{{"businessId", 1}, {"employeeId", 7}}};

// A fetch of the screen's, then `done` set.
QCoro::Task<void> fetchThenMark(QueueScreen* screen, bool* done) {
    // The flag is set only after the fetch has ended, and stays false if the fetch throws. Both
    // pointers must outlive the fetch.
    co_await screen->fetch();
    *done = true;
}

// A bill opener that only records the booking it was asked for.
QCoro::Task<void> recordBill(QList<qint64>* billed, qint64 booking) {
    *billed << booking;
    // Without this the function would hold no coroutine keyword and would be an ordinary function
    // that returns no Task.
    co_return;
}

}  // namespace

// The tests that need a page build their own Desk, or their own server in demoDay(), so no queue
// or sign-in passes from one to the next. What they do share is static: the clock, the bill opener
// and the clock's check interval, put back in cleanup().
class TestQueueScreen : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
    }
    // Runs after every row of a data-driven test and after a failed one. That matters for the bill
    // opener above all: it captures a list on the stack of completeOffersTheBill(), which is gone
    // once that test returns.
    void cleanup() {
        Clock::reset();
        QueueScreen::setBillOpener({});
        QueueScreen::setClockCheckInterval(QueueScreen::defaultClockCheck);
    }

    // What each answer does to the held queue.
    void answers_data() {
        QTest::addColumn<QJsonObject>("second");
        QTest::addColumn<bool>("replaced");
        // The three answers differ in the changed key: false leaves the held queue alone, while
        // true and a missing key both replace it.
        QTest::newRow("changed false keeps everything")
            << QJsonObject{{"changed", false}, {"version", 1}} << false;
        QTest::newRow("no changed key replaces") << QJsonObject{{"version", 2}, {"entries", QJsonArray{entry(9, "waiting")}}}
                                                 << true;
        QTest::newRow("changed true replaces whole") << snapshot(2, {entry(9, "waiting")}, {}) << true;
    }
    void answers() {
        QFETCH(QJsonObject, second);
        QFETCH(bool, replaced);
        Desk desk(kManager, {}, {snapshot(1, dayQueue()), second});
        QueueScreen* screen = desk.openHeld();
        QCOMPARE(screen->entries().size(), 4);
        // The spies and the paint counters start after the first answer is shown, so what they
        // count comes from the second fetch alone.
        QSignalSpy resets(screen->waitingColumn()->model(), &QAbstractItemModel::modelReset);
        QSignalSpy rows(screen->waitingColumn()->model(), &QAbstractItemModel::dataChanged);
        QTest::qWait(50);  // the first answer's paints are over
        std::vector<std::unique_ptr<test::PaintCounter>> paints;
        for (QWidget* w : desk.window->findChildren<QWidget*>())
            paints.push_back(std::make_unique<test::PaintCounter>(w));
        QCOMPARE(run(screen->fetch()), replaced);
        // The page tells the service the version it holds, here 1 from the first answer.
        QVERIFY(desk.server.requests.last().query.contains("since=1"));
        if (replaced) {
            QCOMPARE(screen->entries().size(), 1);
            QCOMPARE(screen->waitingColumn()->model()->rowCount(), 1);
        } else {
            QCOMPARE(screen->entries().size(), 4);
            QCOMPARE(screen->held()->value("version").toInt(), 1);
            QCOMPARE(resets.count() + rows.count(), 0);
            QTest::qWait(50);
            int painted = 0;
            for (const auto& counter : paints)
                painted += counter->paints;
            QCOMPARE(painted, 0);  // not a widget of the window painted again
        }
    }

    // An answer that changes one entry updates only its row.
    void changedEntryUpdatesItsRow() {
        // Index 2 of the queue is entry 3, but its row in the waiting column is 1, because entry 1
        // is in the other column. The single dataChanged must name that row.
        QJsonArray next = dayQueue();
        next[2] = entry(3, "assigned", {{"isPriority", false}});
        Desk desk(kManager, {}, {snapshot(1, dayQueue()), snapshot(2, next)});
        QueueScreen* screen = desk.openHeld();
        QSignalSpy resets(screen->waitingColumn()->model(), &QAbstractItemModel::modelReset);
        QSignalSpy rows(screen->waitingColumn()->model(), &QAbstractItemModel::dataChanged);
        QVERIFY(run(screen->fetch()));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rows.first().at(0).toModelIndex().row(), 1);
    }

    void failuresAndTheOfflineMark() {
        // The 503 is set before the page opens, so there is no queue to fall back on and the
        // failure view shows. None of the failed fetches uses up a reply, so the "Retry" that
        // succeeds gets the full snapshot and the last fetch gets "no change".
        Desk desk(kManager, {}, {snapshot(1, dayQueue()), QJsonObject{{"changed", false}, {"version", 1}}});
        desk.queueStatus = 503;
        QueueScreen* screen = desk.open();
        QTRY_COMPARE(int(screen->view()), int(QueueScreen::View::Failure));
        test::saveShot(desk.window.get(), "queue-failure");
        auto* message = screen->failureView()->findChild<QLabel*>();
        QVERIFY(message);
        // "Retry" that fails again keeps the failure view; one that succeeds shows the queue.
        QPushButton* retry = nullptr;
        QTRY_VERIFY((retry = buttonIn(screen->failureView(), "Retry")));
        QTest::mouseClick(retry, Qt::LeftButton);
        // Counting the requests shows that the click went out: the failure view alone would look
        // the same if nothing had been sent.
        QTRY_COMPARE(desk.queueGets, 2);
        QCOMPARE(int(screen->view()), int(QueueScreen::View::Failure));
        desk.queueStatus = 200;
        // The failed answer may still be on its way and build the failure view again: wait for its button.
        QPushButton* again = nullptr;
        QTRY_VERIFY((again = buttonIn(screen->failureView(), "Retry")) && again->isVisible());
        QTest::mouseClick(again, Qt::LeftButton);
        QTRY_COMPARE(int(screen->view()), int(QueueScreen::View::Queue));
        screen->watchHandle().cancel();
        QVERIFY(!screen->offlineMark()->isVisible());
        // A later failure keeps the queue with the mark; the next answer, even "no change", clears it.
        desk.queueStatus = 503;
        // A fetch called directly throws to its caller, and the screen has put up the mark by
        // then.
        QVERIFY_THROWS_EXCEPTION(std::exception, run(screen->fetch()));
        QCOMPARE(int(screen->view()), int(QueueScreen::View::Queue));
        QVERIFY(screen->offlineMark()->isVisible());
        QCOMPARE(screen->offlineMark()->toolTip(), QueueScreen::offlineTip);
        test::saveShot(desk.window.get(), "queue-offline");
        desk.queueStatus = 200;
        // False because nothing was replaced. The answer still proves that the service is back, so
        // the mark goes.
        QVERIFY(!run(screen->fetch()));
        QVERIFY(!screen->offlineMark()->isVisible());
        QCOMPARE(screen->entries().size(), 4);
    }

    // An answer that is not a queue is a failure with its own words: before the first queue the page says
    // so with "Retry"; later it keeps the last good rows with the mark, which says the answer was unreadable.
    void unreadableAnswer_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("cut off") << QByteArray(R"({"version": 2, "entries": [{"id": 1,)");
        QTest::newRow("not an object") << QByteArray("[]");
        QTest::newRow("entries not a list") << QByteArray(R"({"version": 2, "changed": true, "entries": {}})");
    }
    void unreadableAnswer() {
        QFETCH(QByteArray, body);
        Desk desk(kManager, {}, {snapshot(1, dayQueue())});
        desk.queueBody = body;
        // open() is used in place of openHeld(), which waits for a first good answer that this
        // test does not give. The poller is cancelled below once the failure view is up.
        QueueScreen* screen = desk.open();
        QTRY_COMPARE(int(screen->view()), int(QueueScreen::View::Failure));
        screen->watchHandle().cancel();
        QTRY_VERIFY(test::seenByUser(screen->failureView()));
        QStringList words;
        for (const QLabel* label : screen->failureView()->findChildren<QLabel*>())
            words << label->text();
        QVERIFY2(words.join(' ').contains("could not be read"), qPrintable(words.join(" | ")));

        desk.queueBody.clear();
        // The unreadable bodies did not count as a turn, so this fetch gets the first reply, the
        // full day: one card served and three waiting.
        QVERIFY(run(screen->fetch()));
        QCOMPARE(int(screen->view()), int(QueueScreen::View::Queue));
        QCOMPARE(screen->waitingColumn()->model()->rowCount(), 3);
        QTest::qWait(50);  // the good answer's paints are over
        // The counter sits on the list's viewport, where the cards are painted. A failed read must
        // leave the models alone, since clearing and refilling them with the same rows would show
        // here as a repaint.
        test::PaintCounter counter(screen->waitingColumn()->view()->viewport());
        desk.queueBody = body;
        QVERIFY_THROWS_EXCEPTION(std::exception, run(screen->fetch()));
        QCOMPARE(int(screen->view()), int(QueueScreen::View::Queue));
        QCOMPARE(screen->entries().size(), 4);
        QCOMPARE(screen->waitingColumn()->model()->rowCount(), 3);
        QCOMPARE(screen->servingColumn()->model()->rowCount(), 1);
        QVERIFY(screen->offlineMark()->isVisible());
        QCOMPARE(screen->offlineMark()->toolTip(), QueueScreen::unreadableTip);
        QTest::qWait(50);
        QCOMPARE(counter.paints, 0);  // the cards stayed as they were
    }

    // Fetches run beside each other; an older answer that arrives last never replaces a newer one.
    void olderAnswerIsDropped() {
        Desk desk(kManager, {}, {snapshot(1, dayQueue()), snapshot(2, {entry(5, "waiting")}), snapshot(3, {entry(6, "waiting")})});
        QueueScreen* screen = desk.openHeld();
        // Turn 0 was used on opening. The next request to arrive gets version 2 with its body held
        // for 600 ms, and the one after it gets version 3 at once.
        desk.delays = {0, 600, 0};
        bool slowDone = false, fastDone = false;
        auto slow = [screen, &slowDone] { return fetchThenMark(screen, &slowDone); };
        auto fast = [screen, &fastDone] { return fetchThenMark(screen, &fastDone); };
        slow();
        // The slow request must reach the service before the fast one is sent, or the two could
        // swap turns and the slow fetch would carry version 3.
        QTRY_COMPARE(desk.queueGets, 2);
        fast();
        QTRY_VERIFY(fastDone);
        QCOMPARE(screen->held()->value("version").toInt(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(slowDone, 5000);
        QCOMPARE(screen->held()->value("version").toInt(), 3);
        QCOMPARE(screen->entries().first().value("id").toInt(), 6);
    }

    // The card being served follows the clock: a check that finds no new minute paints nothing and the first
    // one after a minute has passed repaints the column, and only the column's list.
    void clockRepaintsOnlyNewMinutes() {
        // The page checks the clock every 20 ms, so the quiet 150 ms below span several checks.
        QueueScreen::setClockCheckInterval(std::chrono::milliseconds(20));
        // The clock is put at ten seconds past the minute and later moved on by exactly one
        // minute: the card goes from 30 to 31 minutes.
        Clock::setNow(QDateTime::fromString("2026-12-16T10:30:10Z", Qt::ISODate));
        Desk desk(kManager, {}, {snapshot(1, dayQueue())});
        QueueScreen* screen = desk.openHeld();
        // Settled first: the first answer's paints and the first check are over (a column painting at every
        // check never settles and fails below).
        test::PaintCounter counter(screen->servingColumn()->view()->viewport());
        // Runs in rounds of 100 ms until one passes without a paint, at most 20 of them. The first
        // round runs whatever the counter says, as it starts at 0.
        for (int i = 0; i < 20 && (i == 0 || counter.paints > 0); ++i) {
            counter.paints = 0;
            QTest::qWait(100);
        }
        counter.paints = 0;
        QTest::qWait(150);
        QCOMPARE(counter.paints, 0);
        // The list paints its own ground: the minute repaints it and nothing under it.
        test::PaintCounter column(screen->servingColumn()), page(screen), window(desk.window.get());
        Clock::setNow(QDateTime::fromString("2026-12-16T10:31:10Z", Qt::ISODate));
        QTRY_VERIFY(counter.paints > 0);
        QTest::qWait(50);
        // A list that left its background to its parents would make Qt paint the column, the page
        // and the window as well, and their counters would not stay at 0.
        QCOMPARE(column.paints + page.paints + window.paints, 0);
    }

    void subtitleAndEmptyColumns() {
        // The answer has no entries, employees or server time. All three must be read as empty:
        // zero counts, an empty strip and a dash for the time of the update.
        Desk desk({"bookings.view"}, {}, {QJsonObject{{"version", 1}}});
        QueueScreen* screen = desk.openHeld();
        QCOMPARE(screen->page()->subtitleLabel()->text(),
                 QStringLiteral("0 waiting \u00b7 0 being served \u00b7 updated \u2014"));
        QVERIFY(screen->servingColumn()->showsEmpty());
        QCOMPARE(screen->waitingColumn()->emptyLabel()->text(), QStringLiteral("The queue is empty."));
        QVERIFY(screen->strip()->findChild<QLabel*>("staffStripEmpty"));
        QCOMPARE(screen->refreshButton()->toolTip(), QStringLiteral("Refresh"));
        test::saveShot(desk.window.get(), "queue-empty");
    }

    // The line of details of a card, with the clock at 10:30 UTC.
    void cardLines_data() {
        QTest::addColumn<QJsonObject>("e");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("over");
        const QString start = "2026-12-16T10:00:00Z";
        QTest::newRow("served, no start: no elapsed")
            << entry(1, "in_service", {{"servingEmployeeId", 7}}) << QStringList{"With Ravi"} << false;
        // From 10:00 to 10:30 is 30 minutes of a 30 minute service. Over time starts beyond the
        // length, so the next row, begun at 9:59, counts as over with 31.
        QTest::newRow("elapsed equal to the length is not over")
            << entry(1, "in_service", {{"servingEmployeeId", 7}, {"startedAt", start}})
            << QStringList{"With Ravi", "30 of 30 min"} << false;
        QTest::newRow("a minute more is over")
            << entry(1, "in_service", {{"servingEmployeeId", 7}, {"startedAt", "2026-12-16T09:59:00Z"}})
            << QStringList{"With Ravi", "31 of 30 min"} << true;
        // 30 minutes since the start less 600 paused seconds, which is 10 minutes, gives 20.
        QTest::newRow("paused seconds are taken off; null counts 0; paused with a reason")
            << entry(1, "in_service", {{"servingEmployeeId", 7}, {"startedAt", start}, {"pausedSeconds", 600},
                                       {"paused", true}, {"pauseReason", "on a call"}, {"assistants", "Sana"}})
            << QStringList{"With Ravi", "20 of 30 min", "Paused: on a call", "+ Sana"} << false;
        QTest::newRow("an employee not in the list")
            << entry(1, "in_service", {{"servingEmployeeId", 99}}) << QStringList{"With \u2014"} << false;
        QTest::newRow("waiting without an estimate: no start line")
            << entry(2, "waiting") << QStringList{"Expected: \u2014"} << false;
        QTest::newRow("estimate without a start or reason")
            << entry(2, "waiting", {{"estimate", QJsonObject{{"employeeId", 8}}}})
            << QStringList{"Expected: Sana", "No estimate"} << false;
        QTest::newRow("estimate with a reason")
            << entry(2, "waiting", {{"estimate", QJsonObject{{"reason", "no_one_on_shift"}}}})
            << QStringList{"Expected: \u2014", "No one on shift"} << false;
        // Pinned to 9 and estimated for 8, the card names 9, Tara. The estimate is there but has
        // no start, so its line says "No estimate". The appointment's expected time is made with
        // Fmt, so the row does not depend on the zone the test runs in.
        QTest::newRow("pinned wins over the estimate; appointment; paid")
            << entry(2, "waiting", {{"pinnedEmployeeId", 9}, {"estimate", QJsonObject{{"employeeId", 8}}},
                                    {"scheduledAt", "2026-12-16T11:00:00Z"}, {"paymentStatus", "paid"}})
            << QStringList{"Expected: Tara", "No estimate", "Appointment " + Fmt::time(QStringLiteral("2026-12-16T11:00:00Z")), "Paid"}
            << false;
    }
    void cardLines() {
        QFETCH(QJsonObject, e);
        QFETCH(QStringList, lines);
        QFETCH(bool, over);
        const QDateTime now = QDateTime::fromString("2026-12-16T10:30:00Z", Qt::ISODate);
        // The card's text is built by static functions from an entry, a name and a time, so no
        // screen is needed. The model is here to turn the employee ids into names.
        QueueModel model;
        model.setEmployeeNames({{7, "Ravi"}, {8, "Sana"}, {9, "Tara"}});
        QCOMPARE(texts(QueueCard::details(e, model.employeeName(e), now)), lines);
        QCOMPARE(QueueCard::overTime(e, now), over);
    }

    // Which buttons each user gets.
    void buttons_data() {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QJsonArray>("profiles");
        QTest::addColumn<QStringList>("served");  // on entry 1 (served by 7)
        QTest::addColumn<QStringList>("ownWait"); // on entry 2 (pinned to 7)
        QTest::addColumn<QStringList>("other");   // on entry 4 (expected for no one)
        const QJsonArray own = kOwnProfile;
        // This permission gives the buttons on every card checked, whoever is expected there. With
        // staff.self they appear on the user's own cards alone, and without "Helpers" and "More".
        QTest::newRow("queue.manage") << QStringList{"queue.manage"} << QJsonArray()
                                      << QStringList{"Pause", "Helpers", "Complete"} << QStringList{"Start", "More"}
                                      << QStringList{"Start", "More"};
        QTest::newRow("staff.self, own entries") << QStringList{"staff.self"} << own << QStringList{"Pause", "Complete"}
                                                 << QStringList{"Start"} << QStringList{};
        // The employee id matches, but the profile belongs to business 2 and the page shows
        // business 1, so nothing is offered.
        QTest::newRow("staff.self, another business's profile")
            << QStringList{"staff.self"} << QJsonArray{QJsonObject{{"businessId", 2}, {"employeeId", 7}}}
            << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("staff.self, no profile") << QStringList{"staff.self"} << QJsonArray() << QStringList{}
                                                << QStringList{} << QStringList{};
        QTest::newRow("neither") << QStringList{"bookings.view"} << own << QStringList{} << QStringList{} << QStringList{};
    }
    void buttons() {
        QFETCH(QStringList, permissions);
        QFETCH(QJsonArray, profiles);
        QFETCH(QStringList, served);
        QFETCH(QStringList, ownWait);
        QFETCH(QStringList, other);
        QJsonArray queue = dayQueue();
        queue[1] = entry(2, "waiting", {{"pinnedEmployeeId", "7"}});  // ids compared as numbers
        Desk desk(permissions, profiles, {snapshot(1, queue)});
        QueueScreen* screen = desk.openHeld();
        // The held entries keep the order of the answer: index 0 is served by 7, index 1 is pinned
        // to 7, and index 3 has no employee.
        const QList<QJsonObject> entries = screen->entries();
        QCOMPARE(labels(screen->actionsFor(entries[0])), served);
        QCOMPARE(labels(screen->actionsFor(entries[1])), ownWait);
        QCOMPARE(labels(screen->actionsFor(entries[3])), other);
        if (QTest::currentDataTag() == QLatin1String("staff.self, own entries"))
            test::saveShot(desk.window.get(), "queue-staff-view");
    }

    // What the manager's buttons and menu items send.
    void managerRequests() {
        QJsonArray queue = dayQueue();
        Desk desk(kManager, {}, {snapshot(1, queue)});
        QueueScreen* screen = desk.openHeld();
        test::saveShot(desk.window.get(), "queue-full");
        // Each action taken here ends in one actionDone, whether it sent something, was dismissed
        // or had nothing to do. The counts below run on through the whole test, so a step added in
        // the middle shifts all the later numbers.
        QSignalSpy done(screen, &QueueScreen::actionDone);

        // Start: the picker, with the pinned employee suggested; a click on a painted button opens it.
        const int row = screen->waitingColumn()->model()->rowOf(2);
        // The buttons on a card are painted by the delegate and are not widgets, so the click goes
        // to the list's viewport at the place the delegate gives for "Start" on that row.
        const QRect start = screen->waitingColumn()->delegate()->buttonRect(row, "Start");
        QVERIFY(!start.isEmpty());
        QTest::mouseClick(screen->waitingColumn()->view()->viewport(), Qt::LeftButton, {}, start.center());
        QTRY_VERIFY(desk.dialog());
        QCOMPARE(desk.dialog()->findChild<QLabel*>()->text(), QStringLiteral("Who will serve Customer 2 (A002)?"));
        QCOMPARE(buttonIn(desk.dialog(), "Sana")->text(), QStringLiteral("Sana  \u00b7 suggested"));
        test::saveShot(desk.window.get(), "queue-picker");
        QTest::mouseClick(buttonIn(desk.dialog(), "Tara"), Qt::LeftButton);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(desk.writePaths().last(), QStringLiteral("POST /api/v1/businesses/1/bookings/102/start"));
        QCOMPARE(desk.lastBody(), (QJsonObject{{"employeeId", 9}}));

        // Assign with "Anyone" sends null; closing the picker sends nothing but still fetches.
        const int gets = desk.queueGets;
        screen->trigger(4, "assign");
        QTRY_VERIFY(desk.dialog());
        QTest::mouseClick(buttonIn(desk.dialog(), "Anyone (let Tavimo decide)"), Qt::LeftButton);
        QTRY_COMPARE(done.count(), 2);
        // A default QJsonValue is null. The key is sent with null, which is not the same as
        // leaving it out: the choice of "Anyone" is stated.
        QCOMPARE(desk.lastBody(), (QJsonObject{{"employeeId", QJsonValue()}}));
        screen->trigger(4, "assign");
        QTRY_VERIFY(desk.dialog());
        const int writes = desk.writes.size();
        QVERIFY(DialogHost::dismiss(desk.dialog()));
        QTRY_COMPARE(done.count(), 3);
        QCOMPARE(desk.writes.size(), writes);
        // Counted from before both assign steps: the one that was sent and the one that was
        // dismissed add a fetch each.
        QCOMPARE(desk.queueGets, gets + 2);

        // Priority of an entry without the mark sends true.
        screen->trigger(4, "priority");
        QTRY_COMPARE(done.count(), 4);
        QCOMPARE(desk.writePaths().last(), QStringLiteral("PATCH /api/v1/businesses/1/bookings/104"));
        QCOMPARE(desk.lastBody(), (QJsonObject{{"priority", true}}));

        // Reorder: the waiting ids (never the served one) swapped; the first cannot move up.
        screen->trigger(3, "up");
        QTRY_COMPARE(done.count(), 5);
        QCOMPARE(desk.writePaths().last(), QStringLiteral("POST /api/v1/businesses/1/branches/11/queue/reorder"));
        // The waiting ids were 2, 3, 4. Moving 3 up swaps it with 2, and the whole new order is
        // sent, not just the moved card.
        QCOMPARE(desk.lastBody(), (QJsonObject{{"entryIds", QJsonArray{3, 2, 4}}}));
        const int before = desk.writes.size();
        const int getsBefore = desk.queueGets;
        // The first card cannot go up and the last cannot go down. Neither step sends a write, but
        // both still end in actionDone and a fetch.
        screen->trigger(2, "up");
        QTRY_COMPARE(done.count(), 6);
        screen->trigger(4, "down");
        QTRY_COMPARE(done.count(), 7);
        QCOMPARE(desk.writes.size(), before);
        QCOMPARE(desk.queueGets, getsBefore + 2);

        // Pause with no reason sends null; Cancel with none sends "".
        screen->trigger(1, "pause");
        QTRY_VERIFY(desk.dialog());
        test::saveShot(desk.window.get(), "queue-pause");
        QTest::mouseClick(buttonIn(desk.dialog(), "Pause"), Qt::LeftButton);
        QTRY_COMPARE(done.count(), 8);
        QCOMPARE(desk.writePaths().last(), QStringLiteral("POST /api/v1/businesses/1/bookings/101/pause"));
        QCOMPARE(desk.lastBody(), (QJsonObject{{"reason", QJsonValue()}}));
        screen->trigger(4, "cancel");
        QTRY_VERIFY(desk.dialog());
        // Blanks alone are trimmed to an empty reason, sent as "". An untouched reason for a pause
        // was sent as null instead.
        desk.dialog()->findChild<QLineEdit*>()->setText("  ");
        QTest::mouseClick(buttonIn(desk.dialog(), "Cancel booking"), Qt::LeftButton);
        QTRY_COMPARE(done.count(), 9);
        QCOMPARE(desk.lastBody(), (QJsonObject{{"reason", ""}}));

        // No-show asks first; only a confirmation sends.
        screen->trigger(4, "noshow");
        QTRY_VERIFY(desk.dialog());
        QTest::mouseClick(buttonIn(desk.dialog(), "No-show"), Qt::LeftButton);
        QTRY_COMPARE(done.count(), 10);
        QCOMPARE(desk.writePaths().last(), QStringLiteral("POST /api/v1/businesses/1/bookings/104/no-show"));

        // Helpers through the people menu.
        screen->trigger(1, "helpers");
        // The menu is there as soon as trigger() returns, where a dialog has to be waited for.
        QVERIFY(screen->menu());
        QCOMPARE(screen->menu()->actions().first()->text(), QStringLiteral("Add a helper (another employee)"));
        test::saveShot(screen->menu(), "queue-helpers-menu");
        screen->menu()->actions().first()->trigger();
        QTRY_VERIFY(desk.dialog());
        QTest::mouseClick(buttonIn(desk.dialog(), "Sana"), Qt::LeftButton);
        QTRY_COMPARE(done.count(), 11);
        QCOMPARE(desk.writePaths().last(), QStringLiteral("POST /api/v1/businesses/1/bookings/101/assist"));
        QCOMPARE(desk.lastBody(), (QJsonObject{{"employeeId", 8}}));

        screen->trigger(3, "more");
        // The empty text in the expected list is the separator's. Entry 3 carries the priority
        // mark, so its item reads "Remove priority".
        QStringList items;
        for (QAction* a : screen->menu()->actions())
            items << a->text();
        QCOMPARE(items, (QStringList{"Assign / change employee", "Remove priority", "Move up", "Move down", "",
                                     "No-show", "Cancel booking"}));
        test::saveShot(screen->menu(), "queue-more-menu");
        screen->menu()->close();
    }

    // A column scrolled to the middle keeps the card under the pointer when cards above it come, go or
    // move: the same entry stays under the same point (before, each insert slid every card down a place).
    void cardUnderThePointerStays_data() {
        QTest::addColumn<bool>("serving");
        QTest::addColumn<QString>("change");
        for (const bool serving : {false, true})
            for (const char* change : {"insert above", "remove above", "move from above to below", "insert two"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(serving ? "being served" : "waiting", change)))
                    << serving << QString::fromLatin1(change);
    }
    void cardUnderThePointerStays() {
        QFETCH(bool, serving);
        QFETCH(QString, change);
        // The served cards show their minutes so far: on a running clock, a minute that turns between the
        // column's paint and the comparison's fresh paint would differ by that text alone.
        Clock::setNow(QDateTime::fromString("2026-12-16T10:30:10Z", Qt::ISODate));
        const QJsonArray before = busyDay(12, 12);
        // The first list is the column under test and the second the one left alone. busyDay()
        // puts the 12 served entries first, so index 12 is where the waiting ones begin.
        QList<QJsonValue> in = serving ? QList<QJsonValue>(before.begin(), before.begin() + 12)
                                       : QList<QJsonValue>(before.begin() + 12, before.end());
        const QList<QJsonValue> other = serving ? QList<QJsonValue>(before.begin() + 12, before.end())
                                                : QList<QJsonValue>(before.begin(), before.begin() + 12);
        const QString state = serving ? "in_service" : "waiting";
        if (change == "insert above") {
            in.prepend(entry(60, state, {{"isPriority", true}, {"servingEmployeeId", 8}}));
        } else if (change == "remove above") {
            in.removeAt(1);
        } else if (change == "move from above to below") {
            in.append(in.takeFirst());
        } else {
            // The order of the two calls decides the result: 61 goes in at index 1, then 60 in
            // front of everything, so the old first card lies between the two new ones. The
            // serving column becomes 60, 1, 61, 2 and so on.
            in.insert(1, entry(61, state, {{"servingEmployeeId", 8}}));
            in.prepend(entry(60, state, {{"servingEmployeeId", 8}}));
        }
        QJsonArray after;
        // The answer keeps served entries ahead of waiting ones, as the first answer did, so the
        // other column sees no change.
        for (const QJsonValue& v : serving ? in + other : other + in)
            after << v;
        Desk desk(kManager, {}, {snapshot(1, before), snapshot(2, after)});
        QueueScreen* screen = desk.openHeld();
        QueueColumn* column = serving ? screen->servingColumn() : screen->waitingColumn();
        QListView* list = column->view();
        QScrollBar* bar = list->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        const QPoint pointer(list->viewport()->width() / 2, list->viewport()->height() / 2);
        // Scrolled down with the wheel, as the desk would, to about the middle.
        for (int i = 0; i < 40 && bar->value() < bar->maximum() / 2; ++i) {
            // One notch of the wheel is 120, negative for down. The loop stops at half the range
            // or after 40 notches, and the check after it wants the list to have room to scroll
            // both ways.
            QWheelEvent wheel(pointer, list->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list->viewport(), &wheel);
        }
        QVERIFY(bar->value() > 0 && bar->value() < bar->maximum());
        // The opaque list scrolls by moving its pixels and painting the strip that came in: what the window
        // shows is what a fresh paint of it draws (no stale strip, no unpainted ground).
        QTest::qWait(50);
        const QRect shown(list->viewport()->mapTo(desk.window.get(), QPoint(0, 0)), list->viewport()->size());
        // grabWindow() takes the pixels as they stand on screen, while grab() makes the window
        // paint itself anew. Both are cut to the viewport and turned into RGB32, which ignores
        // alpha, so that only the colours are compared.
        const QImage onScreen = list->screen()->grabWindow(desk.window->winId()).toImage()
                                    .convertToFormat(QImage::Format_RGB32).copy(shown);
        const QImage fresh = desk.window->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(shown);
        QCOMPARE(onScreen.size(), fresh.size());
        QVERIFY(onScreen == fresh);
        test::saveShot(desk.window.get(), QStringLiteral("queue-scrolled-%1").arg(serving ? "serving" : "waiting"));
        // Remembers the entry under the pointer and, with its rectangle, where it lies to the
        // pixel. After the fetch both must match, so a column that keeps the right card but shifts
        // it a little fails too.
        const qint64 under = column->model()->idAt(list->indexAt(pointer).row());
        QVERIFY(under > 0);
        const QRect card = list->visualRect(list->indexAt(pointer));

        QVERIFY(run(screen->fetch()));
        QCOMPARE(column->model()->idAt(list->indexAt(pointer).row()), under);
        QCOMPARE(list->visualRect(list->indexAt(pointer)), card);
        QTRY_VERIFY2(test::seenByUser(list->viewport()), qPrintable(test::unseen(list->viewport())));
    }

    // The Start picker marks who does not do the entry's services, and never suggests someone who is with a
    // customer now (the entry's expected employee is then left unmarked).
    void startPickerMarks_data() {
        QTest::addColumn<int>("pinned");
        QTest::addColumn<QString>("services");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("the pinned one is free") << 8 << "Haircut"
                                                << QStringList{"Ravi", "Sana  \u00b7 suggested",
                                                               "Tara  \u00b7 does not do this service"};
        // Employee 7 is busy in staff(), so the pinned one is not suggested, and nobody else is
        // suggested in their place.
        QTest::newRow("the pinned one is with a customer")
            << 7 << "Haircut" << QStringList{"Ravi", "Sana", "Tara  \u00b7 does not do this service"};
        // An employee must do all of the entry's services. 7 and 8 do the haircut and 9 the
        // facial, so each of the three is marked, and 9 is not suggested though pinned.
        QTest::newRow("two services") << 9 << "Haircut, Facial"
                                      << QStringList{"Ravi  \u00b7 does not do this service",
                                                     "Sana  \u00b7 does not do this service",
                                                     "Tara  \u00b7 does not do this service"};
        // "Threading" is not among the services, so who does it is unknown and nobody is marked.
        // Being off shift does not keep 9 from being suggested, while being busy would.
        QTest::newRow("a service the list lacks: no marks") << 9 << "Threading"
                                                            << QStringList{"Ravi", "Sana", "Tara  \u00b7 suggested"};
    }
    void startPickerMarks() {
        QFETCH(int, pinned);
        QFETCH(QString, services);
        QFETCH(QStringList, options);
        Desk desk(kManager, {}, {snapshot(1, {entry(2, "waiting", {{"pinnedEmployeeId", pinned}, {"services", services}})})});
        QueueScreen* screen = desk.openHeld();
        screen->trigger(2, "start");
        QTRY_VERIFY(desk.dialog());
        QStringList shown;
        for (QPushButton* b : desk.dialog()->findChildren<QPushButton*>("employeeOption")) {
            QTRY_VERIFY2(test::seenByUser(b), qPrintable(test::unseen(b)));
            shown << b->text();
        }
        QCOMPARE(shown, options);
        test::saveShot(desk.window.get(), "queue-picker-marks-" + QString::number(pinned));
        QVERIFY(DialogHost::dismiss(desk.dialog()));
    }

    // Every dialog of a card says whose it is: the customer's name and token, on screen.
    void dialogsNameTheEntry_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << "start" << 2 << "Who will serve Customer 2 (A002)?";
        QTest::newRow("assign") << "assign" << 4 << "Assign Customer 4 (A004) to";
        QTest::newRow("pause") << "pause" << 1 << "Pause the service: Customer 1 (A001)";
        QTest::newRow("cancel") << "cancel" << 4 << "Cancel booking: Customer 4 (A004)";
        QTest::newRow("no-show") << "noshow" << 3 << "Customer 3 (A003) will be removed from the queue.";
        QTest::newRow("add a helper") << "assist" << 1 << "Who joins to help with Customer 1 (A001)?";
        QTest::newRow("remove a helper") << "unassist" << 1 << "Who stops helping with Customer 1 (A001)?";
    }
    void dialogsNameTheEntry() {
        QFETCH(QString, key);
        QFETCH(int, id);
        QFETCH(QString, text);
        Desk desk(kManager, {}, {snapshot(1, dayQueue())});
        QueueScreen* screen = desk.openHeld();
        // trigger() takes the entry id and the action's key directly, so items that sit in a menu,
        // such as "noshow" or "assist", are reached without opening it.
        screen->trigger(id, key);
        QTRY_VERIFY(desk.dialog());
        QLabel* shown = nullptr;
        for (QLabel* l : desk.dialog()->findChildren<QLabel*>())
            if (l->text() == text)
                shown = l;
        QVERIFY2(shown, qPrintable(text));
        QTRY_VERIFY2(test::seenByUser(shown), qPrintable(test::unseen(shown)));
        QVERIFY(DialogHost::dismiss(desk.dialog()));
    }

    // The painted buttons by keyboard: Tab comes into the list on the first card's first button and goes
    // through every card's buttons and on; the arrows move within a card and between cards; Enter and Space
    // press the focused button; the card's accessible text names it.
    void keyboardOnTheCards() {
        Desk desk(kManager, {}, {snapshot(1, dayQueue())});
        QueueScreen* screen = desk.openHeld();
        QueueColumn* column = screen->waitingColumn();
        QListView* list = column->view();
        QueueCardKeys* keys = column->keys();
        // at() joins the entry id and the label of the focused button, as in "2 Start". spoken()
        // gives what a screen reader is told about a row: the button's name stands in front while
        // the focus is on that card.
        const auto at = [&] { return QStringLiteral("%1 %2").arg(column->model()->idAt(keys->row())).arg(keys->actionLabel()); };
        const auto spoken = [&](int row) { return column->model()->index(row).data(Qt::AccessibleTextRole).toString(); };
        QCOMPARE(spoken(0), QStringLiteral("A002 Customer 2"));
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(at(), QStringLiteral("2 Start"));
        QCOMPARE(spoken(0), QStringLiteral("Start: A002 Customer 2"));
        test::saveShot(desk.window.get(), "queue-keyboard");

        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(at(), QStringLiteral("2 More"));
        QTest::keyClick(list, Qt::Key_Right);  // the card's last button stays
        QCOMPARE(at(), QStringLiteral("2 More"));
        QTest::keyClick(list, Qt::Key_Tab);    // on to the next card
        QCOMPARE(at(), QStringLiteral("3 Start"));
        QCOMPARE(spoken(0), QStringLiteral("A002 Customer 2"));
        QCOMPARE(spoken(1), QStringLiteral("Start: A003 Customer 3"));
        QTest::keyClick(list, Qt::Key_Backtab);
        QCOMPARE(at(), QStringLiteral("2 More"));
        QTest::keyClick(list, Qt::Key_Down);   // the same button of the card below
        QCOMPARE(at(), QStringLiteral("3 More"));
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Left);
        QCOMPARE(at(), QStringLiteral("2 Start"));

        // Enter presses Start as a click would (the picker), Space opens the menu of More.
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(desk.dialog());
        QCOMPARE(desk.dialog()->findChild<QLabel*>()->text(), QStringLiteral("Who will serve Customer 2 (A002)?"));
        QVERIFY(DialogHost::dismiss(desk.dialog()));
        QTRY_VERIFY(!desk.dialog());
        // Focus that does not come by Tab leaves the position as it was. The last part of the test
        // needs this too: it goes on from "2 More".
        list->setFocus(Qt::OtherFocusReason);
        QCOMPARE(at(), QStringLiteral("2 Start"));  // the focus came back where it was
        QTest::keyClick(list, Qt::Key_Right);
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(screen->menu());
        QCOMPARE(screen->menu()->actions().first()->text(), QStringLiteral("Assign / change employee"));
        screen->menu()->close();

        // Past the last card's last button Tab leaves the list.
        list->setFocus(Qt::OtherFocusReason);
        // From "2 More" the four presses pass "3 Start", "3 More" and "4 Start" and reach "4
        // More".
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(at(), QStringLiteral("4 More"));
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(!list->hasFocus());
    }

    // A staff member's own buttons go to the staff paths, "Start" without a picker or body.
    void staffRequests() {
        QJsonArray queue = dayQueue();
        // Pinning entry 2 to employee 7 makes it the user's own, so "Start" is offered on it.
        queue[1] = entry(2, "waiting", {{"pinnedEmployeeId", 7}});
        Desk desk({"bookings.view", "staff.self"}, kOwnProfile, {snapshot(1, queue)});
        QueueScreen* screen = desk.openHeld();
        QSignalSpy done(screen, &QueueScreen::actionDone);
        screen->trigger(2, "start");
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(desk.writePaths().last(), QStringLiteral("POST /api/v1/staff/1/bookings/102/start"));
        QCOMPARE(desk.lastBody(), QJsonObject());
        // Neither this action nor the next is on offer for this user, so trigger() drops them
        // without an actionDone. There is no signal to wait for, hence the short pause before the
        // count is checked.
        screen->trigger(4, "start");  // not theirs: nothing at all
        screen->trigger(1, "resume");  // not offered (not paused)
        QTest::qWait(50);
        QCOMPARE(done.count(), 1);
        screen->trigger(1, "complete");
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(desk.writePaths().last(), QStringLiteral("POST /api/v1/staff/1/bookings/101/complete"));
        QVERIFY(!desk.dialog());  // no bill prompt without billing.create
    }

    void completeOffersTheBill_data() {
        QTest::addColumn<bool>("billing");
        QTest::addColumn<bool>("opener");
        QTest::addColumn<bool>("prompt");
        // The prompt needs both the permission and an opener; the two other rows take away one
        // each.
        QTest::newRow("billing.create and an opener") << true << true << true;
        QTest::newRow("without billing.create") << false << true << false;
        QTest::newRow("no opener yet") << true << false << false;
    }
    void completeOffersTheBill() {
        QFETCH(bool, billing);
        QFETCH(bool, opener);
        QFETCH(bool, prompt);
        QStringList permissions{"bookings.view", "queue.manage"};
        if (billing)
            permissions << "billing.create";
        Desk desk(permissions, {}, {snapshot(1, dayQueue())});
        QueueScreen* screen = desk.openHeld();
        QList<qint64> billed;
        if (opener)
            QueueScreen::setBillOpener(
                [&billed](QWidget*, qint64 booking) { return recordBill(&billed, booking); });
        QSignalSpy done(screen, &QueueScreen::actionDone);
        const int gets = desk.queueGets;
        screen->trigger(1, "complete");
        if (prompt) {
            QTRY_VERIFY(desk.dialog());
            QCOMPARE(desk.dialog()->findChildren<QLabel*>().first()->text(), QStringLiteral("Service completed"));
            test::saveShot(desk.window.get(), "queue-bill-prompt");
            QCOMPARE(desk.queueGets, gets);  // the fetch waits for the prompt
            QTest::mouseClick(buttonIn(desk.dialog(), "Create bill"), Qt::LeftButton);
        }
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(desk.writePaths().last(), QStringLiteral("POST /api/v1/businesses/1/bookings/101/complete"));
        // 101 is the booking of entry 1, not its entry id, so the opener is given the booking. In
        // the rows without a prompt the list must stay empty.
        QCOMPARE(billed, prompt ? QList<qint64>{101} : QList<qint64>{});
        QCOMPARE(desk.queueGets, gets + 1);
    }

    // A refused action is shown and the queue is not fetched after it.
    void failedActionDoesNotFetch() {
        Desk desk(kManager, {}, {snapshot(1, dayQueue())});
        QueueScreen* screen = desk.openHeld();
        // Set after the page is open, for the write alone. A refused write still ends in
        // actionDone, so the signal means that the action is over, not that it worked.
        desk.writeStatus = 409;
        QSignalSpy done(screen, &QueueScreen::actionDone);
        const int gets = desk.queueGets;
        screen->trigger(1, "complete");
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(desk.queueGets, gets);
        QVERIFY(!desk.dialog());
    }

    // Who gets the status menu on which chip, and where each choice goes.
    void strip_data() {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QJsonArray>("profiles");
        QTest::addColumn<qint64>("employee");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("request");  // empty: no menu on that chip
        QTest::addColumn<QJsonObject>("body");
        const QJsonArray own = kOwnProfile;
        // The manager's list holds staff.self too, so the second row can show which right wins on
        // one's own chip: the override path is used, not the staff one.
        const QStringList manager{"employees.status_override", "staff.self"};
        const QStringList self{"staff.self"};
        QTest::newRow("manager on another's chip") << manager << QJsonArray() << qint64(8) << "Break 15 min"
                                                   << "POST /api/v1/businesses/1/employees/8/status"
                                                   << QJsonObject{{"status", "on_break"}, {"untilMinutes", 15}};
        QTest::newRow("manager on their own chip still overrides")
            << manager << own << qint64(7) << "Shift ended" << "POST /api/v1/businesses/1/employees/7/status"
            << QJsonObject{{"status", "off_shift"}};
        QTest::newRow("staff: break 30") << self << own << qint64(7) << "Break 30 min" << "POST /api/v1/staff/1/status"
                                         << QJsonObject{{"status", "on_break"}, {"untilMinutes", 30}};
        QTest::newRow("staff: unavailable an hour") << self << own << qint64(7) << "Unavailable 1 hour"
                                                    << "POST /api/v1/staff/1/status"
                                                    << QJsonObject{{"status", "unavailable"}, {"untilMinutes", 60}};
        // The same "Available" goes to different paths: 7 is busy, so it is a change of status,
        // while 9 is off shift, so it starts the shift. "Shift ended" likewise has a path of its
        // own for staff and is a plain status for a manager.
        QTest::newRow("staff: available while busy") << self << own << qint64(7) << "Available"
                                                     << "POST /api/v1/staff/1/status" << QJsonObject{{"status", "available"}};
        QTest::newRow("staff: shift ended") << self << own << qint64(7) << "Shift ended" << "POST /api/v1/staff/1/shift/end"
                                            << QJsonObject();
        QTest::newRow("staff off shift: available starts the shift")
            << self << QJsonArray{QJsonObject{{"businessId", 1}, {"employeeId", 9}}} << qint64(9) << "Available"
            << "POST /api/v1/staff/1/shift/start" << QJsonObject();
        QTest::newRow("staff on another's chip") << self << own << qint64(8) << "Available" << QString() << QJsonObject();
        QTest::newRow("staff without a profile") << self << QJsonArray() << qint64(7) << "Available" << QString()
                                                 << QJsonObject();
    }
    void strip() {
        QFETCH(QStringList, permissions);
        QFETCH(QJsonArray, profiles);
        QFETCH(qint64, employee);
        QFETCH(QString, item);
        QFETCH(QString, request);
        QFETCH(QJsonObject, body);
        // bookings.view is added here for every row, so the table lists just the rights that
        // decide about the menu.
        Desk desk(permissions << "bookings.view", profiles, {snapshot(1, dayQueue())});
        QueueScreen* screen = desk.openHeld();
        QWidget* card = screen->strip()->card(employee);
        QVERIFY(card);
        QMenu* menu = screen->strip()->openMenu(employee);
        // No menu also means no tooltip: the chip must not promise a menu that will not open.
        if (request.isEmpty()) {
            QVERIFY(!menu);
            QVERIFY(card->toolTip().isEmpty());
            return;
        }
        QVERIFY(menu);
        // The tooltip goes by whose chip it is, not by the path used: a manager with a profile
        // reads "Change your status" on their own chip although the request is an override.
        QCOMPARE(card->toolTip(), profiles.isEmpty() || profiles[0].toObject()["employeeId"].toInteger() != employee
                                      ? QStringLiteral("Change status (manager override)")
                                      : QStringLiteral("Change your status"));
        if (QTest::currentDataTag() == QLatin1String("manager on another's chip"))
            test::saveShot(menu, "queue-status-menu");
        QSignalSpy done(screen, &QueueScreen::actionDone);
        // If no item has this text, nothing is triggered and the wait for actionDone fails.
        for (QAction* a : menu->actions())
            if (a->text() == item)
                a->trigger();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(desk.writePaths().last(), request);
        QCOMPARE(desk.lastBody(), body);
    }

    // The chips and cards draw their frames from pictures kept across paints: after a theme switch they
    // are what a page opened in the new theme paints, never the old theme's pictures.
    void themeSwitchRepaintsFromFreshPictures() {
        // Takes both kinds of framed picture: two chips whose employees are in different states,
        // and the first waiting card, cut out of the list's viewport.
        const auto grabs = [](QueueScreen* screen) {
            QListView* waiting = screen->waitingColumn()->view();
            const QRect firstCard = waiting->visualRect(waiting->model()->index(0, 0));
            return QList<QImage>{screen->strip()->card(7)->grab().toImage(), screen->strip()->card(8)->grab().toImage(),
                                 waiting->viewport()->grab(firstCard).toImage()};
        };
        Desk switched(kManager, {}, {snapshot(1, dayQueue())});
        QueueScreen* screen = switched.openHeld(false);
        const QList<QImage> light = grabs(screen);
        ThemeScope::apply(switched.window.get(), TavimoTheme::dark());
        QTest::qWait(20);
        const QList<QImage> afterSwitch = grabs(screen);
        // Shows that the switch was painted at all before the pictures are compared with those of
        // a fresh dark page.
        QVERIFY(afterSwitch[0] != light[0]);

        // The kept pictures are dropped, so the second page has to draw its own. Otherwise it
        // might reuse the very pictures under test and agree with them.
        paint::clearBoxCache();
        Desk fresh(kManager, {}, {snapshot(1, dayQueue())});
        const QList<QImage> dark = grabs(fresh.openHeld(true));
        QCOMPARE(afterSwitch.size(), dark.size());
        for (int i = 0; i < dark.size(); ++i)
            QCOMPARE(afterSwitch[i], dark[i]);
    }

    // A walk-in draft sent with "Sync now" shows in the queue as soon as the sending ends, not at the next
    // poll (the poller is stopped here).
    void syncedDraftShowsAtOnce() {
        QJsonArray withNew = dayQueue();
        withNew.append(entry(5, "waiting"));
        Desk desk(kManager, {}, {snapshot(1, dayQueue()), snapshot(2, withNew)});
        QueueScreen* screen = desk.openHeld();
        const int before = desk.queueGets;
        // The draft waits in the outbox until flush(), which returns how many were sent.
        // Desk::answer() has no branch for walk-ins, so the post is recorded as a write and
        // answered with 200.
        run(desk.state->outbox().add(QStringLiteral("/businesses/1/branches/11/walk-ins"),
                                     QJsonObject{{"serviceIds", QJsonArray{1}}, {"priority", false}},
                                     QStringLiteral("Walk-in: Meera"), ApiClient::newIdempotencyKey()));
        QCOMPARE(run(desk.state->outbox().flush()), 1);
        QTRY_COMPARE(screen->held()->value("version").toInt(), 2);
        // Exactly one fetch follows. It comes from the sending of the draft, as the poller is
        // stopped and the test makes no fetch of its own.
        QCOMPARE(desk.queueGets, before + 1);
        QCOMPARE(screen->entries().size(), qsizetype(5));
    }

    void leavingStopsPolling() {
        Desk desk(kManager, {}, {snapshot(1, dayQueue())});
        // Holding the first body for 400 ms gives the test time to see the loading view.
        desk.delays = {400};
        QueueScreen* screen = desk.open();
        // The key carries the branch id, 11. It must be gone once the screen is deleted, or news
        // for this branch would still be meant for a page that no longer exists.
        QCOMPARE(desk.state->realtime().keys(), QStringList{"queue:11"});
        QCOMPARE(int(screen->view()), int(QueueScreen::View::Loading));
        test::saveShot(desk.window.get(), "queue-loading");
        QTRY_VERIFY(screen->held().has_value());
        delete screen;
        QVERIFY(desk.state->realtime().keys().isEmpty());
    }

    // The demo day against the stand-in service, in both modes, for the owner and for a stylist.
    void demoDay_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("stylist");
        QTest::newRow("owner light") << false << false;
        QTest::newRow("owner dark") << true << false;
        QTest::newRow("stylist light") << false << true;
    }
    void demoDay() {
        QFETCH(bool, dark);
        QFETCH(bool, stylist);
        // Each row starts its own server, so what one user's page does cannot show in the next
        // row's pictures.
        test::TestServer server;
        test::SignedIn app(server, {.login = stylist ? QStringLiteral("neha@glowgrace.example") : QString()});
        QWidget* window = app.window(dark, QSize(1280, 860));
        auto* screen = new QueueScreen(app.scope());
        app.scope()->layout()->addWidget(screen);
        screen->show();
        QTRY_VERIFY_WITH_TIMEOUT(screen->held().has_value(), 10000);
        // Lower bounds, not exact counts: the demo day may gain entries or employees without
        // breaking the test.
        QVERIFY(screen->entries().size() >= 8);
        QVERIFY(screen->employees().size() >= 5);
        QTest::qWait(50);
        test::saveShot(window, QStringLiteral("queue-demo-%1-%2").arg(stylist ? "stylist" : "owner", dark ? "dark" : "light"));
        // Deleted here, while the scope, the state and the server it uses are still alive.
        delete screen;
    }
};

QTEST_MAIN(TestQueueScreen)
#include "test_queue_screen.moc"
