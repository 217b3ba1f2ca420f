#include "desktop/window_setup.h"

#include "platform/plugins.h"

namespace tavimo {
namespace {

std::optional<QRect> workAreaUnderPointer() {
    const ScreenInfo& screens = Plugins::screenInfo();
    const QPoint pointer = screens.cursorPosition();
    for (const DisplayInfo& display : screens.displays())
        if (display.geometry.contains(pointer))
            return display.availableArea;
    if (const std::optional<DisplayInfo> primary = screens.primaryDisplay())
        return primary->availableArea;
    return std::nullopt;
}

}  // namespace

QCoro::Task<void> initDesktopWindow() {
    if (!Plugins::hasWindowManager())
        co_return;
    WindowManager& window = Plugins::windowManager();
    co_await window.waitUntilReadyToShow();

    window.setTitleBarHidden(true);
    // A window the platform restored full screen, maximised or minimised starts in its normal state, so
    // that the centring below and the frame's maximise button agree with what the user sees.
    if (window.isFullScreen())
        window.setFullScreen(false);
    if (window.isMaximized())
        window.unmaximize();
    if (window.isMinimized())
        window.restore();
    // The window keeps the size the host gave it and is centred in the work area of the display under the
    // pointer, or of the primary display when the pointer is on none.
    if (const std::optional<QRect> area = workAreaUnderPointer())
        window.centerIn(*area);
    // Qt measures in logical pixels already; the platform applies the screen's pixel ratio.
    window.setMinimumSize(windowMinimumSize);
    window.setBackgroundColor(QColor::fromRgba(windowBackground));
    window.setTitle(windowTitle);

    window.show();
    window.focus();
}

}  // namespace tavimo
