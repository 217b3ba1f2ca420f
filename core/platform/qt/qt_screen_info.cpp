/*
 * Copies what Qt knows of the screens and the cursor into plain values, read afresh on each call,
 * so a caller keeps no QScreen pointer that could go stale when a display is unplugged.
 */
#include "qt_screen_info.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace tavimo {
namespace {
DisplayInfo infoOf(const QScreen* screen) {
    DisplayInfo info;
    info.geometry = screen->geometry();
    info.availableArea = screen->availableGeometry();
    info.scale = screen->devicePixelRatio();
    info.primary = screen == QGuiApplication::primaryScreen();
    return info;
}
}  // namespace

QList<DisplayInfo> QtScreenInfo::displays() const {
    QList<DisplayInfo> out;
    for (const QScreen* screen : QGuiApplication::screens())
        out.append(infoOf(screen));
    return out;
}

std::optional<DisplayInfo> QtScreenInfo::primaryDisplay() const {
    // With no screen connected Qt returns null, which becomes nullopt here.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return infoOf(screen);
    return std::nullopt;
}

QPoint QtScreenInfo::cursorPosition() const { return QCursor::pos(); }

}  // namespace tavimo
