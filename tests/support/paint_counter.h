#pragma once
// Counts the paint events a widget receives: a view that polls or follows the clock must paint nothing
// when nothing it shows has changed.

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace tavimo::test {

struct PaintCounter : QObject {
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int paints = 0;
};

}  // namespace tavimo::test
