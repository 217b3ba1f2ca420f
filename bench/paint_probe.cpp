/*
 * Measures how long Qt widgets take to paint and how long the UI thread blocks. A paint probe
 * filters events, delivers each matching paint itself and keeps the time at which the first
 * accepted one ended; the waiting code polls for that value while it turns the event loop. Stalls
 * are found separately, as gaps between heartbeat ticks. The keystroke and wheel helpers drive a
 * view and return one sample in ms per step.
 */
#include "paint_probe.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QListView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace tavimo::bench {

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero time-out. The loop polls without sleeping.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

PaintProbe::PaintProbe(QWidget* widget) : m_widget(widget) {
    widget->installEventFilter(this);
    m_clock.start();
}

PaintProbe::PaintProbe(std::function<bool(QObject*)> match) : m_match(std::move(match)) {
    qApp->installEventFilter(this);
    m_clock.start();
}

void PaintProbe::reset() {
    m_paints = 0;
    m_lastMs = 0;
    m_firstEnd.reset();
    m_clock.restart();
}

bool PaintProbe::eventFilter(QObject* watched, QEvent* event) {
    // The sendEvent() below passes through this filter again; without m_inside it would recurse
    // without end.
    if (event->type() != QEvent::Paint || m_inside)
        return false;
    if (m_match ? !m_match(watched) : watched != m_widget)
        return false;
    // The cast needs a `match` that accepts widgets only, as listViewport() does by comparing with
    // viewport().
    auto* widget = static_cast<QWidget*>(watched);
    // Deliver the paint here, so its end can be timed; the widget does not see it twice.
    m_inside = true;
    QElapsedTimer timer;
    timer.start();
    QApplication::sendEvent(widget, event);
    m_lastMs = double(timer.nsecsElapsed()) / 1e6;
    m_inside = false;
    ++m_paints;
    // `counts` is asked after the paint. A paint it rejects still raises m_paints and sets
    // m_lastMs, and a later one can become the first.
    if (!m_firstEnd && (!counts || counts()))
        m_firstEnd = double(m_clock.nsecsElapsed()) / 1e6;
    return true;
}

std::function<bool(QObject*)> listViewport(const QString& name, bool withRows) {
    return [name, withRows](QObject* watched) {
        auto* view = watched->parent() ? qobject_cast<QListView*>(watched->parent()) : nullptr;
        return view && (name.isEmpty() || view->objectName() == name) && view->viewport() == watched &&
               (!withRows || (view->model() && view->model()->rowCount() > 0));
    };
}

double PaintAfter::wait(int timeoutMs) const {
    if (!waitFor([this] { return m_probe.firstEndMs().has_value(); }, timeoutMs))
        return -1;
    // m_at stays -1 without a signal and is then taken as 0. A paint ending at 42 ms gives 12
    // after a signal at 30, or 42 without one.
    return *m_probe.firstEndMs() - std::max(0.0, m_at);
}

double paintNow(QWidget* widget) {
    QElapsedTimer timer;
    timer.start();
    // repaint() paints before it returns, unlike update(); a hidden widget is not painted.
    widget->repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

StallMeter::StallMeter() = default;

void StallMeter::start() {
    m_clock.start();
    m_last = 0;
    m_longest = 0;
    m_timer = startTimer(1, Qt::PreciseTimer);
}

double StallMeter::stop() {
    killTimer(m_timer);
    // Work that blocks up to this call leaves no tick behind, so the last gap is added here: last
    // tick at 2 ms, stop at 32, gap 30.
    m_longest = std::max(m_longest, m_clock.nsecsElapsed() - m_last);
    return double(m_longest) / 1e6;
}

void StallMeter::timerEvent(QTimerEvent*) {
    const qint64 now = m_clock.nsecsElapsed();
    m_longest = std::max(m_longest, now - m_last);
    m_last = now;
}

std::vector<double> keystrokeFrames(int count, const std::function<void(int)>& press,
                                    const std::function<bool()>& settled, int paintMs) {
    std::vector<double> frames;
    for (int i = 0; i < count; ++i) {
        StallMeter stall;
        stall.start();
        press(i);
        if (settled)
            waitFor(settled);
        QElapsedTimer painted;
        painted.start();
        while (painted.elapsed() < paintMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        frames.push_back(stall.stop());
    }
    return frames;
}

std::vector<double> wheelFrames(QAbstractScrollArea* area, int steps) {
    std::vector<double> frames;
    QWidget* viewport = area->viewport();
    QScrollBar* bar = area->verticalScrollBar();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    int direction = -1;  // a notch away from the user: down the list
    for (int i = 0; i < steps; ++i) {
        // At the bottom the delta becomes +120 and stays so until the top is reached, where it
        // returns to -120.
        if (bar->value() >= bar->maximum())
            direction = 1;
        else if (bar->value() <= bar->minimum())
            direction = -1;
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * direction), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QElapsedTimer timer;
        timer.start();
        QApplication::sendEvent(viewport, &wheel);
        viewport->repaint();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return frames;
}

ViewFrames viewFrames(QAbstractItemView* view, int count) {
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, 0));
    // Handles the pending focus and selection events now, so they don't fall into the first key's
    // sample.
    QCoreApplication::processEvents();
    ViewFrames out;
    out.keys = keystrokeFrames(count, [view](int) { QTest::keyClick(view, Qt::Key_PageDown); });
    out.wheel = wheelFrames(view, count);
    return out;
}

}  // namespace tavimo::bench
