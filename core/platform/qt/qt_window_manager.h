#pragma once

#include "platform/plugins.h"

#include <QPointer>
#include <QWidget>

namespace tavimo {

// Window management of the one top-level window, through Qt's own window and the platform's move and
// resize (so snapping and the desktop's own window rules keep working).
class QtWindowManager : public WindowManager {
    Q_OBJECT
public:
    explicit QtWindowManager(QWidget* window);

    QCoro::Task<void> waitUntilReadyToShow() override;
    void setTitle(const QString& title) override;
    void setMinimumSize(QSize size) override;
    void setBackgroundColor(QColor color) override;
    void setTitleBarHidden(bool hidden) override;
    void centerIn(QRect area) override;
    void show() override;
    void focus() override;
    void minimize() override;
    void maximize() override;
    void unmaximize() override;
    void restore() override;
    void setFullScreen(bool on) override;
    void close() override;
    bool startDragging() override;
    bool startResizing(Qt::Edges edges) override;
    void moveBy(QPoint delta) override;
    bool isMaximized() const override;
    bool isMinimized() const override;
    bool isFullScreen() const override;
    bool isFocused() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    bool m_wasMaximized = false;
};

}  // namespace tavimo
