#include "api/api_exception.h"
#include "realtime/realtime.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace tavimo;
using namespace std::chrono_literals;

namespace {

enum class Outcome { Changed, Quiet, Fail };

// A fetch that plays a script of outcomes, records the watch's interval as each fetch begins (the wait
// that led to it) and how many fetches ever ran at once.
struct ScriptedFetch {
    QList<Outcome> script;
    std::chrono::milliseconds takes{0};
    WatchHandle handle;
    QList<qint64> intervals;
    QList<qint64> startedAt;
    int calls = 0;
    int running = 0;
    int mostRunning = 0;
    QElapsedTimer clock;

    ScriptedFetch() { clock.start(); }
    // A fetch still under way when a test ends resumes later and writes here: let it end first.
    ~ScriptedFetch() { (void)QTest::qWaitFor([this] { return running == 0; }, 5000); }

    Realtime::Fetch fetch() {
        return [this] { return run(); };
    }

    QCoro::Task<bool> run() {
        const int call = calls++;
        intervals.append(handle.interval().count());
        startedAt.append(clock.elapsed());
        mostRunning = std::max(mostRunning, ++running);
        if (takes > 0ms)
            co_await QCoro::sleepFor(takes);
        --running;
        const Outcome outcome = call < script.size() ? script.at(call) : Outcome::Quiet;
        if (outcome == Outcome::Fail)
            throw ApiException::network();
        co_return outcome == Outcome::Changed;
    }
};

// Throws something that is not a std::exception on the first call, then reports no change.
QCoro::Task<bool> failOnce(int* calls) {
    if ((*calls)++ == 0)
        throw 42;
    co_return false;
}

}  // namespace

class TestRealtime : public QObject {
    Q_OBJECT
private slots:
    void backOff_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("next");
        QTest::newRow("5000") << 5000 << 7500;
        QTest::newRow("7500") << 7500 << 11250;
        QTest::newRow("11250") << 11250 << 16875;
        QTest::newRow("16875 drops the half") << 16875 << 25312;
        QTest::newRow("25312 is capped") << 25312 << 30000;
        QTest::newRow("30000 stays") << 30000 << 30000;
        QTest::newRow("below fast is raised") << 1000 << 5000;
    }

    void backOff() {
        QFETCH(int, current);
        QFETCH(int, next);
        QCOMPARE(PollingRealtime::backOff(std::chrono::milliseconds(current), 5000ms, 30000ms).count(), next);
    }

    void defaults() {
        PollingRealtime realtime;
        QCOMPARE(realtime.fast(), 5000ms);
        QCOMPARE(realtime.idle(), 30000ms);
    }

    // Quiet fetches back off by 1.5 up to idle, a change goes back to fast, a failure waits idle and is
    // logged, and a quiet fetch after a failure stays at idle. Intervals scaled down: fast 20, idle 120.
    void intervalSequence() {
        PollingRealtime realtime(20ms, 120ms);
        ScriptedFetch f;
        using O = Outcome;
        f.script = {O::Quiet,   O::Quiet, O::Quiet, O::Quiet, O::Quiet,   O::Quiet,
                    O::Changed, O::Quiet, O::Fail,  O::Quiet, O::Changed, O::Quiet};
        QTest::ignoreMessage(QtWarningMsg,
                             "realtime queue:7: Could not reach Tavimo. Check your internet connection.");
        f.handle = realtime.watch(QStringLiteral("queue:7"), f.fetch());
        QCOMPARE(f.calls, 1);  // the first fetch starts at once
        QTRY_VERIFY_WITH_TIMEOUT(f.calls >= 13, 5000);
        f.handle.cancel();

        // Each entry is the wait that led to that fetch; the first one did not wait (and ran before the
        // handle was returned).
        const QList<qint64> expected{0, 30, 45, 67, 100, 120, 120, 20, 30, 120, 120, 20, 30};
        QCOMPARE(f.intervals.mid(0, expected.size()), expected);
        for (int i = 1; i < expected.size(); ++i)
            QVERIFY2(f.startedAt[i] - f.startedAt[i - 1] >= expected[i] * 9 / 10,
                     qPrintable(QStringLiteral("fetch %1 came early").arg(i)));
    }

    // The timer starts when a fetch ends, so a slow fetch adds its own time and never overlaps the next.
    void slowFetchNeverOverlaps() {
        PollingRealtime realtime(10ms, 60ms);
        ScriptedFetch f;
        f.script = {Outcome::Changed, Outcome::Changed, Outcome::Changed, Outcome::Changed};
        f.takes = 50ms;
        f.handle = realtime.watch(QStringLiteral("queue:1"), f.fetch());
        QTRY_VERIFY_WITH_TIMEOUT(f.calls >= 4, 5000);
        f.handle.cancel();
        QCOMPARE(f.mostRunning, 1);
        // Qt's coarse timers may fire up to a tenth early, the fetch's own sleep as well as the poller's
        // wait; a timer started with the fetch instead of after it would give about 50.
        for (int i = 1; i < 4; ++i)
            QVERIFY2(f.startedAt[i] - f.startedAt[i - 1] >= (50 + 10) * 9 / 10,
                     qPrintable(QStringLiteral("fetch %1 started %2 ms after the one before")
                                    .arg(i)
                                    .arg(f.startedAt[i] - f.startedAt[i - 1])));
    }

    // Cancelling while a fetch runs: the fetch ends, nothing is scheduled after it, no further fetch.
    // Cancelling between fetches stops the pending timer.
    void cancel_data() {
        QTest::addColumn<bool>("duringFetch");
        QTest::newRow("during the first fetch") << true;
        QTest::newRow("while the timer waits") << false;
    }

    void cancel() {
        QFETCH(bool, duringFetch);
        PollingRealtime realtime(100ms, 600ms);
        ScriptedFetch f;
        f.script = {Outcome::Changed, Outcome::Changed, Outcome::Changed};
        f.takes = 40ms;
        f.handle = realtime.watch(QStringLiteral("queue:3"), f.fetch());
        QCOMPARE(realtime.keys(), QStringList{QStringLiteral("queue:3")});
        if (!duringFetch)
            QTRY_VERIFY(f.handle.scheduled());
        QCOMPARE(f.running, duringFetch ? 1 : 0);
        const int callsAtCancel = f.calls;
        f.handle.cancel();
        QVERIFY(!f.handle.active());
        QVERIFY(!f.handle.scheduled());
        QVERIFY(realtime.keys().isEmpty());
        QTRY_COMPARE(f.running, 0);  // a running fetch still completes
        QTest::qWait(10);
        QVERIFY(!f.handle.scheduled());  // and leaves no timer behind
        QTest::qWait(250);
        QCOMPARE(f.calls, callsAtCancel);
        QVERIFY(!f.handle.scheduled());
    }

    // Watches are independent, also under the same key; a context ends its watch when it goes.
    void independentWatches() {
        PollingRealtime realtime(10ms, 60ms);
        ScriptedFetch a, b, c;
        a.script = b.script = c.script = QList<Outcome>(100, Outcome::Changed);
        auto context = std::make_unique<QObject>();
        a.handle = realtime.watch(QStringLiteral("queue:1"), a.fetch());
        b.handle = realtime.watch(QStringLiteral("queue:1"), b.fetch());
        c.handle = realtime.watch(QStringLiteral("notices"), c.fetch(), context.get());
        QCOMPARE(realtime.keys().size(), 3);

        a.handle.cancel();
        context.reset();
        QVERIFY(!c.handle.active());
        QCOMPARE(realtime.keys(), QStringList{QStringLiteral("queue:1")});
        const int before = b.calls;
        QTRY_VERIFY(b.calls >= before + 3);
        QCOMPARE(a.calls, 1);
        QCOMPARE(c.calls, 1);
        b.handle.cancel();
    }

    // A fetch that fails with something other than a std::exception is logged too and does not end the watch.
    void oddFailure() {
        PollingRealtime realtime(10ms, 20ms);
        int calls = 0;
        QTest::ignoreMessage(QtWarningMsg, "realtime x: unknown failure");
        WatchHandle h = realtime.watch(QStringLiteral("x"), [&calls] { return failOnce(&calls); });
        QTRY_VERIFY(calls >= 2);
        h.cancel();
        QVERIFY(!realtime.watch(QStringLiteral("y"), {}).active());
    }
};

QTEST_GUILESS_MAIN(TestRealtime)
#include "test_realtime.moc"
