#pragma once
// The animation clock of a custom-painted view: a value from 0 to 1 over a period, once or repeating.
// It ticks only while its view can be seen: it pauses (keeping its value) when the view is hidden, its
// window is minimised or not exposed, or the view is wholly covered, and resumes on the next show, window
// state change or paint of the view. So a decoration that nobody can see costs nothing.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace tavimo {

class MotionClock : public QObject {
    Q_OBJECT
public:
    MotionClock(QWidget* view, int periodMs, bool repeat, QObject* parent = nullptr);

    qreal value() const;
    int period() const { return m_period; }
    // True between start() and stop() (or the end of a single run), also while paused for visibility.
    bool isRunning() const { return m_wanted; }
    // True when frames are being produced right now.
    bool isTicking() const { return m_timer.isActive(); }

    void start();                   // from the current value
    void restart() { setValue(0), start(); }
    void stop();                    // keeps the current value
    void setValue(qreal value);     // jumps there, running or not
    void setFrameInterval(int ms);  // 16 by default

signals:
    void ticked(qreal value);
    void finished();  // a single run reached 1

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFrame();
    bool canBeSeen() const;
    void resumeIfWanted();
    void pause();
    void watchWindow();

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_window;
    int m_period;
    bool m_repeat;
    bool m_wanted = false;
    qreal m_base = 0;  // value when the running stretch began
    QElapsedTimer m_since;
    QTimer m_timer;
};

}  // namespace tavimo
