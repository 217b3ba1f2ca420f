#pragma once
// Prepares the one native window before the first frame: options, a normal state, centring, then show.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>

namespace tavimo {

inline const QString windowTitle = QStringLiteral("Tavimo Manager");
inline constexpr QSize windowMinimumSize{1100, 680};  // logical pixels
inline constexpr QRgb windowBackground = 0xFF140A12;

// Through the registered window manager: waits until the native window can be shown, hides the native
// title bar and caption buttons, brings a full-screen, maximised or minimised window back to normal,
// centres it, sets the minimum size, background and title. Completes then; showing the window and giving
// it the keyboard focus follow at once without being waited for. Does nothing without a window manager.
QCoro::Task<void> initDesktopWindow();

}  // namespace tavimo
