/*
 * Progress is a stored base plus the time elapsed since the timer last started, divided by the
 * period. start() records that the clock is wanted, but the timer runs only if the view can be
 * seen. Each frame checks visibility again and pauses when it is lost; events seen by the filter
 * bring the clock back while it is still wanted.
 */
#include "widgets/motion_clock.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <QtMath>

namespace tavimo {

MotionClock::MotionClock(QWidget* view, int periodMs, bool repeat, QObject* parent)
    : QObject(parent ? parent : view), m_view(view), m_period(qMax(1, periodMs)), m_repeat(repeat) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &MotionClock::onFrame);
    if (m_view) {
        m_view->installEventFilter(this);
        watchWindow();
    }
}

qreal MotionClock::value() const {
    if (!m_timer.isActive())
        return m_base;
    // With a period of 2000 ms, base 0.25 and 3000 ms elapsed, v is 1.75: a repeating clock gives
    // 0.75, a single run 1.
    const qreal v = m_base + qreal(m_since.elapsed()) / m_period;
    if (m_repeat)
        return v - qFloor(v);
    return qMin<qreal>(v, 1);
}

void MotionClock::start() {
    if (!m_repeat && m_base >= 1)
        return;
    m_wanted = true;
    resumeIfWanted();
}

void MotionClock::stop() {
    // Read before the timer stops: once it is inactive, value() returns the old m_base and the
    // progress would be lost.
    m_base = value();
    m_wanted = false;
    m_timer.stop();
}

void MotionClock::setValue(qreal v) {
    m_base = qBound<qreal>(0, v, 1);
    if (m_timer.isActive())
        m_since.restart();
    emit ticked(m_base);
}

void MotionClock::setFrameInterval(int ms) { m_timer.setInterval(qMax(1, ms)); }

void MotionClock::onFrame() {
    if (!canBeSeen()) {
        pause();
        return;
    }
    const qreal v = value();
    if (!m_repeat && v >= 1) {
        // State is settled before the signals, so a slot on finished() can call restart().
        m_base = 1;
        m_wanted = false;
        m_timer.stop();
        emit ticked(1);
        emit finished();
        return;
    }
    emit ticked(v);
}

bool MotionClock::canBeSeen() const {
    if (!m_view || !m_view->isVisible())
        return false;
    QWidget* window = m_view->window();
    if (window->isMinimized())
        return false;
    if (QWindow* handle = window->windowHandle(); handle && !handle->isExposed())
        return false;
    return !m_view->visibleRegion().isEmpty();
}

void MotionClock::pause() {
    if (!m_timer.isActive())
        return;
    m_base = value();
    m_timer.stop();
}

// Several calls may be queued; the active check keeps a later one from restarting m_since and
// dropping elapsed time.
void MotionClock::resumeIfWanted() {
    if (!m_wanted || m_timer.isActive() || !canBeSeen())
        return;
    m_since.restart();
    m_timer.start();
}

void MotionClock::watchWindow() {
    QWidget* window = m_view ? m_view->window() : nullptr;
    if (window == m_window)
        return;
    // The view's own filter, installed in the constructor, must stay when the view is itself the
    // window.
    if (m_window && m_window != m_view)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window && m_window != m_view)
        m_window->installEventFilter(this);
}

bool MotionClock::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == m_view)
            watchWindow();
        break;
    case QEvent::Show:
    case QEvent::Paint:
    case QEvent::WindowStateChange:
    case QEvent::WindowActivate:
        if (m_wanted && !m_timer.isActive())
            // After the event has been handled, so the view's visibility is already up to date.
            QMetaObject::invokeMethod(this, &MotionClock::resumeIfWanted, Qt::QueuedConnection);
        break;
    case QEvent::Hide:
        pause();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tavimo
