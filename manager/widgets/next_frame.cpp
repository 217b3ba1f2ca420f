#include "manager/widgets/next_frame.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <memory>

namespace tavimo {

namespace {

// Says, in a later turn, that the widget it watches has been painted (or has gone).
class FrameWatch : public QObject {
    Q_OBJECT
public:
    explicit FrameWatch(QWidget* widget) {
        widget->installEventFilter(this);
        connect(widget, &QObject::destroyed, this, &FrameWatch::painted, Qt::QueuedConnection);
    }

signals:
    void painted();

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Posted while the frame is being painted, the call is delivered after it, never inside it.
        if (event->type() == QEvent::Paint && !std::exchange(m_seen, true))
            QMetaObject::invokeMethod(this, &FrameWatch::painted, Qt::QueuedConnection);
        return false;
    }

private:
    bool m_seen = false;
};

}  // namespace

QCoro::Task<void> afterNextFrame(QPointer<QWidget> widget, std::chrono::milliseconds limit) {
    if (!widget || !widget->window()->isVisible())
        co_return;
    // Kept by this frame, not by the widget: the time limit stays armed whatever becomes of the widget.
    const auto watch = std::make_unique<FrameWatch>(widget.data());
    co_await qCoro(watch.get(), &FrameWatch::painted, limit);
}

}  // namespace tavimo

#include "next_frame.moc"
