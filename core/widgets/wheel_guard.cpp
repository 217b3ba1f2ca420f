#include "widgets/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdlib>

namespace tavimo {
namespace {

// A widget whose value the wheel would change (a scroll bar is how one scrolls, so it is not one).
bool turnsWithWheel(const QObject* object) {
    if (qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object))
        return true;
    return qobject_cast<const QAbstractSlider*>(object) && !qobject_cast<const QScrollBar*>(object);
}

// The value widget that receives a wheel event sent to `object` (a spin box's line edit passes it on).
QWidget* valueWidgetOf(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    for (int depth = 0; widget && depth < 2; ++depth, widget = widget->parentWidget())
        if (turnsWithWheel(widget))
            return widget;
    return nullptr;
}

bool focused(const QWidget* widget) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Polish:
            // The wheel never hands them the focus, or the first notch would make them take the next ones.
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget && turnsWithWheel(widget) && widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        case QEvent::Wheel: {
            QWidget* value = valueWidgetOf(watched);
            if (!value || focused(value) || !value->isEnabled())
                return false;
            // Scrolls the nearest scroll area around it that can move that way instead; with none, the
            // wheel does nothing here.
            auto* wheel = static_cast<QWheelEvent*>(event);
            const bool sideways = std::abs(wheel->angleDelta().x()) > std::abs(wheel->angleDelta().y());
            for (QWidget* w = value->parentWidget(); w; w = w->parentWidget()) {
                auto* area = qobject_cast<QAbstractScrollArea*>(w);
                const QScrollBar* bar = !area ? nullptr : sideways ? area->horizontalScrollBar() : area->verticalScrollBar();
                if (!bar || bar->maximum() <= bar->minimum())
                    continue;
                const QPoint at = area->viewport()->mapFromGlobal(wheel->globalPosition().toPoint());
                QWheelEvent copy(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                                 wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                                 wheel->source());
                QCoreApplication::sendEvent(area->viewport(), &copy);
                break;
            }
            event->accept();
            return true;
        }
        default:
            return false;
        }
    }
};

}  // namespace

void takeWheelOnlyWithFocus(QApplication* app) {
    static QPointer<QObject> installed;  // once per application object
    if (!app || (installed && installed->parent() == app))
        return;
    installed = new WheelGuard(app);
    app->installEventFilter(installed);
}

}  // namespace tavimo
