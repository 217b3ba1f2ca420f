/*
 * Carries out window commands on one QWidget it does not own and turns that widget's state events
 * into signals. The widget is held by a QPointer, so once it is gone commands do nothing and
 * queries return false. The constructor installs this object as event filter, and eventFilter then
 * reports changes whether they came from these methods or from the desktop.
 */
#include "qt_window_manager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace tavimo {

QtWindowManager::QtWindowManager(QWidget* window) : m_window(window) {
    if (m_window)
        m_window->installEventFilter(this);
}

QCoro::Task<void> QtWindowManager::waitUntilReadyToShow() {
    if (m_window)
        m_window->winId();  // makes the native window, so the calls below act on it
    // Nothing is awaited, so the task is complete as soon as the native window exists.
    co_return;
}

void QtWindowManager::setTitle(const QString& title) {
    if (m_window)
        m_window->setWindowTitle(title);
}

void QtWindowManager::setMinimumSize(QSize size) {
    if (m_window)
        m_window->setMinimumSize(size);
}

void QtWindowManager::setBackgroundColor(QColor color) {
    if (!m_window)
        return;
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, color);
    m_window->setPalette(palette);
    m_window->setAutoFillBackground(true);
}

void QtWindowManager::setTitleBarHidden(bool hidden) {
    if (!m_window)
        return;
    // Changing a window flag hides a visible widget, so visibility is read first and the window
    // shown again afterwards.
    const bool visible = m_window->isVisible();
    m_window->setWindowFlag(Qt::FramelessWindowHint, hidden);
    if (visible)
        m_window->show();
}

void QtWindowManager::centerIn(QRect area) {
    if (!m_window || area.isEmpty())
        return;
    // The frame includes the title bar and borders, and move() places the frame's corner too. An
    // 800x600 frame in a 1920x1080 area at 0,0 lands at 560,240.
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(area.center());
    m_window->move(frame.topLeft());
}

void QtWindowManager::show() {
    if (m_window)
        m_window->show();
}

void QtWindowManager::focus() {
    if (!m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
}

void QtWindowManager::minimize() {
    if (m_window)
        m_window->showMinimized();
}

void QtWindowManager::maximize() {
    if (m_window)
        m_window->showMaximized();
}

void QtWindowManager::unmaximize() {
    if (m_window)
        m_window->showNormal();
}

void QtWindowManager::restore() {
    if (m_window)
        m_window->showNormal();
}

void QtWindowManager::setFullScreen(bool on) {
    if (!m_window)
        return;
    // Turning full screen off acts only on a full-screen window; otherwise showNormal would also
    // undo a maximized one.
    if (on)
        m_window->showFullScreen();
    else if (m_window->isFullScreen())
        m_window->showNormal();
}

void QtWindowManager::close() {
    if (m_window)
        m_window->close();
}

bool QtWindowManager::startDragging() {
    // The handle is null until the native window has been made, and the result is then false.
    QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
    return handle && handle->startSystemMove();
}

bool QtWindowManager::startResizing(Qt::Edges edges) {
    QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
    return handle && handle->startSystemResize(edges);
}

void QtWindowManager::moveBy(QPoint delta) {
    if (m_window)
        m_window->move(m_window->pos() + delta);
}

bool QtWindowManager::isMaximized() const { return m_window && m_window->isMaximized(); }
bool QtWindowManager::isMinimized() const { return m_window && m_window->isMinimized(); }
bool QtWindowManager::isFullScreen() const { return m_window && m_window->isFullScreen(); }
bool QtWindowManager::isFocused() const { return m_window && m_window->isActiveWindow(); }

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        if (event->type() == QEvent::WindowStateChange) {
            const bool maximizedNow = m_window->isMaximized();
            // This event also comes for minimizing and full screen, so a signal goes out only when
            // the maximized state differs from the last one seen. The new state is stored before
            // emitting, so a slot that changes the window again is compared with the current
            // value.
            if (maximizedNow != m_wasMaximized) {
                m_wasMaximized = maximizedNow;
                if (maximizedNow)
                    emit maximized();
                else
                    emit unmaximized();
            }
        } else if (event->type() == QEvent::ActivationChange) {
            if (m_window->isActiveWindow())
                emit focused();
            else
                emit blurred();
        }
    }
    return WindowManager::eventFilter(watched, event);
}

}  // namespace tavimo
