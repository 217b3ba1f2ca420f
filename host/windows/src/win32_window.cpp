/*
 * Wraps one top-level window in an object and routes its messages to virtual methods. OpenWindow
 * passes the object to CreateWindowExW, WindowProcedure stores it with the window at WM_NCCREATE,
 * and later messages find it there and go to HandleMessage. Closing the window and calling
 * Teardown meet in the same cleanup, whichever starts first. All objects share one window class,
 * registered at the first opening and removed when the object count reaches zero.
 */
#include "win32_window.h"

#include "engine_library.h"
#include "proc_address.h"
#include "resource.h"
#include "title_bar_theme.h"
#include "window_geometry.h"

namespace {

constexpr wchar_t kWindowClassName[] = L"TAVIMO_MANAGER_WINDOW";

// The title bar and frame scale with the monitor's DPI where the system offers it (Windows 10 1607 on).
void EnableNonClientScaling(HWND window) {
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32) {
        return;
    }
    using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
    // The export is looked up at run time, so the program still starts on systems whose User32
    // lacks it.
    if (auto enable = ProcAddress<EnableNonClientDpiScalingFn>(user32, "EnableNonClientDpiScaling")) {
        enable(window);
    }
    FreeLibrary(user32);
}

}  // namespace

int Win32Window::objectCount = 0;
bool Win32Window::classRegistered = false;

Win32Window::Win32Window() { ++objectCount; }

Win32Window::~Win32Window() {
    // Counted down before Teardown, so that the last object's teardown sees zero and removes the
    // class.
    --objectCount;
    Teardown();
}

bool Win32Window::RegisterWindowClass() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
    // Without a background brush the system does not erase the client area, which is left to the
    // child view.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kWindowClassName;
    classRegistered = RegisterClassExW(&windowClass) != 0;
    return classRegistered;
}

bool Win32Window::OpenWindow(const std::wstring& title, const Point& origin, const Size& size) {
    Teardown();
    if (!classRegistered && !RegisterWindowClass()) {
        return false;
    }
    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    // At 144 DPI the scale is 1.5, so an origin of 100 becomes 150 and a width of 1440 becomes
    // 2160.
    const double scale = DpiScale(MonitorDpi(MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST)));
    // The style has no WS_VISIBLE, so the window stays hidden. The last argument, this, is what
    // WM_NCCREATE hands back to WindowProcedure.
    HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                  ToPhysical(origin.x, scale), ToPhysical(origin.y, scale),
                                  ToPhysical(size.width, scale), ToPhysical(size.height, scale), nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this);
    if (!window) {
        return false;
    }
    ApplyTitleBarTheme(window);
    // If this returns false the window still exists; the next Teardown or the destructor destroys
    // it.
    return OnWindowCreated();
}

void Win32Window::Teardown() {
    // Runs before the window goes, so a subclass can release content that lives in it. It is
    // called even when there is no window, and again when DestroyWindow brings WM_DESTROY back
    // here, so overrides must bear repeated calls.
    OnWindowDestroyed();
    if (window_) {
        // WM_DESTROY clears window_ on the way.
        DestroyWindow(window_);
        window_ = nullptr;
    }
    // The flag is cleared only when the class really went: while the window is still being destroyed
    // the system refuses, and the outer teardown tries again once it is gone.
    if (objectCount == 0 && classRegistered && UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr))) {
        classRegistered = false;
    }
}

RECT Win32Window::ClientArea() const {
    RECT frame{};
    if (window_) {
        GetClientRect(window_, &frame);
    }
    return frame;
}

void Win32Window::FitChildToClientArea() const {
    const RECT frame = ClientArea();
    MoveWindow(child_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
}

void Win32Window::AttachChildView(HWND child) {
    child_ = child;
    SetParent(child, window_);
    FitChildToClientArea();
    SetFocus(child);
}

void Win32Window::SetQuitWhenClosed(bool quitWhenClosed) { quitWhenClosed_ = quitWhenClosed; }

bool Win32Window::OnWindowCreated() { return true; }

void Win32Window::OnWindowDestroyed() {}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        if (auto* self = static_cast<Win32Window*>(creation->lpCreateParams)) {
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            EnableNonClientScaling(window);
            // Set while CreateWindowExW is still running, so handlers of later creation messages
            // can already use window_.
            self->window_ = window;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->HandleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so that the nested Teardown does not call DestroyWindow on a window
        // already being destroyed.
        window_ = nullptr;
        Teardown();
        if (quitWhenClosed_) {
            PostQuitMessage(0);
        }
        return 0;
    case WM_DPICHANGED:
        // The system suggests a rectangle already scaled for the new DPI. Taking it resizes the
        // window, and the WM_SIZE that follows refits the child.
        if (const auto* suggested = reinterpret_cast<const RECT*>(lparam)) {
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    case WM_SIZE:
        // No child exists until AttachChildView, yet sizes already arrive while the window is
        // being created.
        if (child_) {
            FitChildToClientArea();
        }
        return 0;
    case WM_ACTIVATE:
        if (child_) {
            SetFocus(child_);
        }
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme(window);
        return 0;
    default:
        break;
    }
    // Messages come before WM_NCCREATE stored the handle and after WM_DESTROY cleared it: those go to
    // the default procedure with their own handle, never with an empty one.
    return DefWindowProcW(window_ ? window_ : window, message, wparam, lparam);
}
