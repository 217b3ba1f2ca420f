/*
 * Puts a Qt root widget inside a plain Win32 child window, so that a host can attach it through a
 * single HWND. After create() has nested the Qt window, the window procedure finds its object
 * through GWLP_USERDATA and passes size and focus on to that window. detach() must run while the
 * container still exists, because it moves the Qt window out and gives up the handle.
 */
#include "view_container.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace tavimo {
namespace {

constexpr wchar_t kContainerClass[] = L"TavimoQtViewContainer";

HINSTANCE ThisInstance() {
    HMODULE module = nullptr;
    // Looks the module up by an address inside this code, so a DLL gets its own handle and not the
    // executable's. The reference count is left alone, so nothing has to be freed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisInstance), &module);
    return module;
}

}  // namespace

ViewContainer::ViewContainer() = default;

ViewContainer::~ViewContainer() {
    if (m_container)
        DestroyWindow(m_container);
}

bool ViewContainer::create(QWidget* root, int width, int height) {
    // Runs once per process, and a failed registration is remembered too: later calls then return
    // false at once.
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &ViewContainer::Procedure;
        windowClass.hInstance = ThisInstance();
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kContainerClass;
        return RegisterClassW(&windowClass) != 0;
    }();
    if (!registered)
        return false;
    // Under HWND_MESSAGE the window stays off screen despite WS_VISIBLE, until it is given a real
    // parent.
    m_container = CreateWindowExW(0, kContainerClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                                  height, HWND_MESSAGE, nullptr, ThisInstance(), nullptr);
    if (!m_container)
        return false;
    // Messages sent during CreateWindowExW arrive before this is set, which is one reason
    // Procedure checks self for null.
    SetWindowLongPtrW(m_container, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    m_root = root;
    m_foreign = QWindow::fromWinId(reinterpret_cast<WId>(m_container));
    // Frameless before the native window exists: a captioned window keeps its frame margins even inside.
    root->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    root->setAttribute(Qt::WA_NativeWindow);
    // Forces the native window into being; without it windowHandle() could be null on the next
    // line.
    root->winId();
    root->windowHandle()->setParent(m_foreign);
    root->installEventFilter(this);
    root->show();
    // The host works in physical pixels; Qt takes its logical geometry from its own window's size.
    SetWindowPos(viewWindow(), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

HWND ViewContainer::viewWindow() const {
    return m_root && m_root->windowHandle() ? reinterpret_cast<HWND>(m_root->windowHandle()->winId()) : nullptr;
}

void ViewContainer::detach() {
    if (!m_root || !m_root->windowHandle() || !m_foreign)
        return;
    m_root->hide();
    m_root->windowHandle()->setParent(nullptr);
    // Messages that still reach the container now find no object, so they cannot touch one that
    // has been deleted.
    SetWindowLongPtrW(m_container, GWLP_USERDATA, 0);
    m_container = nullptr;  // the host's window takes it along
}

void ViewContainer::awaitFrame() {
    m_awaitingFrame = true;
    if (m_root)
        m_root->update();
}

bool ViewContainer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_root && event->type() == QEvent::Paint && m_awaitingFrame) {
        // Cleared before the timer is set, so further paints do not emit the signal again.
        m_awaitingFrame = false;
        QTimer::singleShot(0, this, &ViewContainer::firstFrame);  // after the frame is on screen
    }
    return QObject::eventFilter(watched, event);
}

LRESULT CALLBACK ViewContainer::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<ViewContainer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_SIZE:
        if (self) {
            if (HWND view = self->viewWindow())
                SetWindowPos(view, nullptr, 0, 0, LOWORD(lparam), HIWORD(lparam), SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    case WM_SETFOCUS:
        // The host gives the keyboard to its child, this container; Qt's window must have it.
        if (self) {
            if (HWND view = self->viewWindow())
                SetFocus(view);
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace tavimo
