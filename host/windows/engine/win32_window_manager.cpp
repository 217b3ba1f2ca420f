/*
 * Drives the host's top-level window with Win32 calls and answers some of its messages through a
 * handler registered in the constructor. Setters such as setMinimumSize() and setTitleBarHidden()
 * mostly store state, which topLevelMessage() reads when Windows asks about the frame or the size
 * limits. Window state is otherwise read live from Win32, except full screen, which is tracked
 * here along with the style and rectangle to go back to. Calls that need the window do nothing
 * while there is none.
 */
#include "win32_window_manager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <windowsx.h>

namespace tavimo {

Win32WindowManager::Win32WindowManager(EngineHost& host) : m_host(host) {
    // The lambda holds a bare this, so it may be called only while this object is alive.
    m_host.setTopLevelHandler([this](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        return topLevelMessage(window, message, wparam, lparam);
    });
}

QCoro::Task<void> Win32WindowManager::waitUntilReadyToShow() { co_return; }

qreal Win32WindowManager::scale() const {
    // 144 DPI gives 1.5; with no window, or a DPI of 0, the scale is 1.0.
    const UINT dpi = window() ? GetDpiForWindow(window()) : 0;
    return dpi ? dpi / 96.0 : 1.0;
}

void Win32WindowManager::setTitle(const QString& title) {
    if (window())
        SetWindowTextW(window(), reinterpret_cast<const wchar_t*>(title.utf16()));
}

// Takes effect at the next WM_GETMINMAXINFO; the window is not resized here.
void Win32WindowManager::setMinimumSize(QSize size) { m_minimumSize = size; }

void Win32WindowManager::setBackgroundColor(QColor color) {
    QWidget* view = m_host.view();
    if (!view)
        return;
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
}

// Nothing moves or changes size: SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE, where
// topLevelMessage() decides about the frame anew.
void Win32WindowManager::refreshFrame() {
    if (window())
        SetWindowPos(window(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WindowManager::setTitleBarHidden(bool hidden) {
    m_titleBarHidden = hidden;
    refreshFrame();
}

void Win32WindowManager::centerIn(QRect area) {
    if (!window() || area.isEmpty())
        return;
    // Qt keeps each screen's origin in native pixels and scales what lies beyond it.
    const QScreen* screen = QGuiApplication::screenAt(area.center());
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // With a screen origin of (1920, 0) and a ratio of 1.5, an 800 × 600 area at (2020, 100)
    // becomes 1200 × 900 at (2070, 150).
    const QRect native(origin + (area.topLeft() - origin) * ratio, area.size() * ratio);
    RECT rect{};
    GetWindowRect(window(), &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    SetWindowPos(window(), nullptr, native.center().x() - width / 2, native.center().y() - height / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WindowManager::show() {
    if (!window())
        return;
    // SW_SHOWNORMAL would also undo a maximised or minimised state, so a window already visible is
    // left as it is.
    if (!IsWindowVisible(window()))
        ShowWindow(window(), SW_SHOWNORMAL);
    refreshFrame();
}

void Win32WindowManager::focus() {
    if (window())
        SetForegroundWindow(window());
}

void Win32WindowManager::minimize() {
    if (window())
        ShowWindow(window(), SW_MINIMIZE);
}

void Win32WindowManager::maximize() {
    if (window())
        ShowWindow(window(), SW_MAXIMIZE);
}

void Win32WindowManager::unmaximize() {
    // SW_RESTORE would also bring back a minimised window, hence the IsZoomed() check.
    if (window() && IsZoomed(window()))
        ShowWindow(window(), SW_RESTORE);
}

void Win32WindowManager::restore() {
    if (window())
        ShowWindow(window(), SW_RESTORE);
}

void Win32WindowManager::setFullScreen(bool on) {
    HWND top = window();
    // A second call with the same value must stop here: entering twice would overwrite the saved
    // style and rectangle with the full-screen ones.
    if (!top || on == m_fullScreen)
        return;
    // Set before the window changes, because SWP_FRAMECHANGED sends WM_NCCALCSIZE during
    // SetWindowPos and topLevelMessage() reads this flag then.
    m_fullScreen = on;
    if (on) {
        m_normalStyle = GetWindowLongPtrW(top, GWL_STYLE);
        GetWindowRect(top, &m_normalRect);
        // GetMonitorInfoW needs the structure's size filled in beforehand.
        MONITORINFO monitor{sizeof(MONITORINFO), {}, {}, 0};
        GetMonitorInfoW(MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), &monitor);
        SetWindowLongPtrW(top, GWL_STYLE, m_normalStyle & ~LONG_PTR(WS_OVERLAPPEDWINDOW));
        const RECT& r = monitor.rcMonitor;
        SetWindowPos(top, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
    } else {
        SetWindowLongPtrW(top, GWL_STYLE, m_normalStyle);
        const RECT& r = m_normalRect;
        SetWindowPos(top, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Win32WindowManager::close() {
    // Posted, not sent, so this returns before the window has handled the request.
    if (window())
        PostMessageW(window(), WM_CLOSE, 0, 0);
}

// The system's own move and resize loops, as a press on the native frame would start them (so snapping
// and the keyboard's window moves keep working). Qt holds the mouse since the press: it lets go first.
bool Win32WindowManager::startSystemAction(WPARAM hit) {
    HWND top = window();
    // A maximised window can still be dragged by its caption, but not resized by an edge.
    if (!top || (IsZoomed(top) && hit != HTCAPTION))
        return false;
    POINT cursor{};
    GetCursorPos(&cursor);
    ReleaseCapture();
    // Posted so that the modal move or resize loop starts only after the caller has returned. The
    // result true means the request was made, not that the window moved.
    PostMessageW(top, WM_NCLBUTTONDOWN, hit, MAKELPARAM(cursor.x, cursor.y));
    return true;
}

bool Win32WindowManager::startDragging() { return startSystemAction(HTCAPTION); }

bool Win32WindowManager::startResizing(Qt::Edges edges) {
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    // Zero stands for no edge and makes the call return false. Top with right gives HTTOPRIGHT; if
    // opposite edges are both set, top wins over bottom and left over right.
    WPARAM hit = 0;
    if (top)
        hit = left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    else if (bottom)
        hit = left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    else
        hit = left ? HTLEFT : right ? HTRIGHT : 0;
    return hit && startSystemAction(hit);
}

void Win32WindowManager::moveBy(QPoint delta) {
    HWND top = window();
    if (!top)
        return;
    RECT rect{};
    GetWindowRect(top, &rect);
    // The delta is logical: at a scale of 1.5, (10, -4) moves the window by 15 and -6 physical
    // pixels.
    const qreal s = scale();
    SetWindowPos(top, nullptr, rect.left + qRound(delta.x() * s), rect.top + qRound(delta.y() * s), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Win32WindowManager::isMaximized() const { return window() && IsZoomed(window()); }
bool Win32WindowManager::isMinimized() const { return window() && IsIconic(window()); }
bool Win32WindowManager::isFullScreen() const { return m_fullScreen; }
bool Win32WindowManager::isFocused() const { return window() && GetForegroundWindow() == window(); }

// An empty result means the message was not answered here, even if it was noted or a signal was
// emitted for it.
std::optional<LRESULT> Win32WindowManager::topLevelMessage(HWND top, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_NCCALCSIZE:
        // The whole window is client area: the app draws its own title bar and edges. A maximised window
        // reaches past the screen by its frame, so its client area is the monitor's work area instead.
        if (m_titleBarHidden && wparam == TRUE && !m_fullScreen) {
            if (IsZoomed(top)) {
                auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
                MONITORINFO monitor{sizeof(MONITORINFO), {}, {}, 0};
                if (GetMonitorInfoW(MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), &monitor))
                    params->rgrc[0] = monitor.rcWork;
            }
            // rgrc[0] arrives as the proposed window rectangle and is read back as the client
            // area, so leaving it untouched makes the whole window client area.
            return 0;
        }
        break;
    case WM_NCACTIVATE:
        // No native caption is drawn, so none is repainted as active or inactive.
        if (m_titleBarHidden)
            return TRUE;
        break;
    case WM_GETMINMAXINFO:
        // A default QSize is invalid, so the system's own limits hold until a minimum is set. 800
        // × 600 at a scale of 1.5 becomes 1200 × 900 here.
        if (m_minimumSize.isValid()) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            const qreal s = scale();
            info->ptMinTrackSize.x = qRound(m_minimumSize.width() * s);
            info->ptMinTrackSize.y = qRound(m_minimumSize.height() * s);
            return 0;
        }
        break;
    case WM_SIZE: {
        // Only watched: the host still lays its child out.
        const bool maximizedNow = wparam == SIZE_MAXIMIZED;
        // Minimising leaves m_maximized alone, so a maximised window that is minimised and brought
        // back emits nothing. Ordinary resizing does not emit either, as the state is unchanged.
        if (wparam != SIZE_MINIMIZED && maximizedNow != m_maximized) {
            m_maximized = maximizedNow;
            if (maximizedNow)
                emit maximized();
            else
                emit unmaximized();
        }
        break;
    }
    case WM_ACTIVATE:
        // Only the low word holds the activation state; the high word tells whether the window is
        // minimised.
        if (LOWORD(wparam) == WA_INACTIVE)
            emit blurred();
        else
            emit focused();
        break;
    default:
        break;
    }
    return std::nullopt;
}

}  // namespace tavimo
