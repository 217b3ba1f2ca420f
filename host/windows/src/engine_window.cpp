/*
 * Hosts the UI engine's view inside a Win32Window. Once the base has a window, OnWindowCreated
 * builds a controller sized to the client area, registers the plug-ins with its engine, attaches
 * the view as the child and asks for a first frame. While the controller exists, messages go to
 * the engine first and reach the base only if the engine does not claim them.
 */
#include "engine_window.h"

#include "engine_library.h"
#include "native_plugins.h"

EngineWindow::EngineWindow(const EngineProject& project) : project_(project) {}

// The base destructor's call to OnWindowDestroyed no longer reaches this class, so the controller
// is released here.
EngineWindow::~EngineWindow() { ReleaseController(); }

void EngineWindow::ReleaseController() {
    if (controller_) {
        Engine().releaseViewController(controller_);
        controller_ = nullptr;
    }
}

bool EngineWindow::OnWindowCreated() {
    if (!Win32Window::OnWindowCreated()) {
        return false;
    }
    const RECT frame = ClientArea();
    ReleaseController();
    const TavimoEngineProject project = project_.ForEngine();
    controller_ = Engine().createViewController(frame.right - frame.left, frame.bottom - frame.top, &project);
    if (!controller_) {
        return false;
    }
    TavimoEngine* engine = Engine().controllerEngine(controller_);
    TavimoView* view = Engine().controllerView(controller_);
    HWND viewWindow = view ? Engine().viewWindow(view) : nullptr;
    // The controller stays set on this failure; OnWindowDestroyed or the destructor releases it.
    if (!engine || !viewWindow) {
        return false;
    }
    RegisterNativePlugins(engine);
    AttachChildView(viewWindow);
    // The host never shows the window: the app does, through the window-manager plug-in, once its first
    // frame is ready.
    Engine().setNextFrameCallback(engine, [](void*) {}, nullptr);
    Engine().forceRedraw(controller_);
    return true;
}

void EngineWindow::OnWindowDestroyed() {
    ReleaseController();
    Win32Window::OnWindowDestroyed();
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (controller_) {
        LRESULT result = 0;
        if (Engine().handleTopLevelMessage(controller_, window, message, wparam, lparam, &result)) {
            return result;
        }
        if (message == WM_FONTCHANGE) {
            Engine().reloadSystemFonts(Engine().controllerEngine(controller_));
        }
    }
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}
