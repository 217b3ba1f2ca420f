#pragma once
// What the screen benchmarks measure beside bench_util.h's clock and figures: the paints a view receives
// (how many, how long each took, when the first one with content ended), a paint forced at once, the
// longest the UI thread went without turning, and waiting on the event loop for a condition.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QAbstractItemView;
class QAbstractScrollArea;
class QWidget;

namespace tavimo::bench {

// Runs the event loop until `done` holds or `timeoutMs` passes; false on a time-out.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000);

// Runs the event loop for `ms`, waiting for events as a program's loop does. Inside a StallMeter's window
// this is the wait to use: QTest::qWait sleeps up to 10 ms between its turns, which the meter counts as a
// stall of the UI thread.
void settle(int ms);

// Counts the paint events a widget receives and times each paint (the time spent in its paintEvent).
class PaintProbe : public QObject {
public:
    explicit PaintProbe(QWidget* widget);
    // Watches every widget of the program (also those made later) for which `match` holds.
    explicit PaintProbe(std::function<bool(QObject*)> match);
    int paints() const { return m_paints; }
    double lastPaintMs() const { return m_lastMs; }
    // ms from the last reset() (or the probe's making) to the end of the first paint after it.
    std::optional<double> firstEndMs() const { return m_firstEnd; }
    // ms on the same clock now.
    double elapsedMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    // Counts from 0 again and restarts the clock of firstEndMs().
    void reset();
    // A condition a paint must meet to count as the first (e.g. rows are in the model).
    std::function<bool()> counts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_widget;
    std::function<bool(QObject*)> m_match;
    QElapsedTimer m_clock;
    int m_paints = 0;
    double m_lastMs = 0;
    std::optional<double> m_firstEnd;
    bool m_inside = false;
};

// A PaintProbe match: the viewport of the list view named `name` (any list view when empty); with
// `withRows`, only once its model has rows (a paint of the still empty view is not the first rows painted).
std::function<bool(QObject*)> listViewport(const QString& name, bool withRows = true);

// The ms from a signal (a loader's `settled`: the reply is in hand and the page built) to the end of the
// probe's first counted paint; from the probe's reset() when the signal never came.
class PaintAfter {
public:
    template <typename Sender, typename Signal>
    PaintAfter(PaintProbe& probe, Sender* sender, Signal signal) : m_probe(probe) {
        m_connection = QObject::connect(sender, signal, [this] {
            if (m_at < 0)
                m_at = m_probe.elapsedMs();
        });
    }
    ~PaintAfter() { QObject::disconnect(m_connection); }
    PaintAfter(const PaintAfter&) = delete;
    PaintAfter& operator=(const PaintAfter&) = delete;

    // Runs the event loop until the first counted paint: its ms after the signal, or -1 after `timeoutMs`.
    double wait(int timeoutMs = 30000) const;

private:
    PaintProbe& m_probe;
    QMetaObject::Connection m_connection;
    double m_at = -1;
};

// Paints `widget` now (as the window system would) and returns the ms it took.
double paintNow(QWidget* widget);

// The longest the event loop went without turning while `work` ran: a 1 ms heartbeat timer and the
// largest gap between its ticks.
class StallMeter : public QObject {
public:
    StallMeter();
    void start();
    double stop();  // the longest gap in ms

private:
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_timer = 0;

protected:
    void timerEvent(QTimerEvent*) override;
};

// The frame of each of `count` keystrokes: `press(i)` sends the i-th key, then the event loop runs until
// `settled` holds (when given: the answer the key waits for is in hand) and for `paintMs` more, so the
// paints it asked for are done. Each sample is the longest the UI thread went without turning meanwhile,
// so a key whose work comes later (after a typing pause, a reply, a worker) still counts whole.
std::vector<double> keystrokeFrames(int count, const std::function<void(int)>& press,
                                    const std::function<bool()>& settled = {}, int paintMs = 20);

// The frame of each of `steps` wheel notches on `area` as a user's wheel sends them (to its viewport, one
// notch of 120): the wheel's handling and the viewport then painted whole. It scrolls down and turns back
// up at the end, so every notch moves the view.
std::vector<double> wheelFrames(QAbstractScrollArea* area, int steps);

// The frames of a list or table without a search field: `count` Page Down keys from its first row (the key
// that moves it most), then `count` wheel notches.
struct ViewFrames {
    std::vector<double> keys;
    std::vector<double> wheel;
};
ViewFrames viewFrames(QAbstractItemView* view, int count);

}  // namespace tavimo::bench
