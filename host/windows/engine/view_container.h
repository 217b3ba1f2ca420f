// The plain Win32 window the host makes the child of its top-level window, with the app's root view inside.
// A Qt top-level widget handed to the host directly keeps a caption or is drawn offset; a frameless Qt
// window parented to this container fills it exactly.
#pragma once

#include <QObject>
#include <QPointer>

#include <windows.h>

class QWidget;
class QWindow;

namespace tavimo {

class ViewContainer : public QObject {
    Q_OBJECT
public:
    ViewContainer();
    ~ViewContainer() override;

    // Makes the container (width × height physical pixels, parked until the host attaches it) and puts the
    // root view in it. False when no window could be made.
    bool create(QWidget* root, int width, int height);
    HWND handle() const { return m_container; }
    // Takes the view out before the host's window and this container are destroyed around it.
    void detach();
    // firstFrame is emitted once, after the next time the view has painted.
    void awaitFrame();

signals:
    void firstFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    HWND viewWindow() const;

    HWND m_container = nullptr;
    QPointer<QWidget> m_root;
    QWindow* m_foreign = nullptr;
    bool m_awaitingFrame = false;
};

}  // namespace tavimo
