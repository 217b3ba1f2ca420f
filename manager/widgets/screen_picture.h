#pragma once
// A picture of what the screen shows of a widget now, for a fade that lays the old look over the new: copied
// from the window's backing store, so nothing is painted again (a whole page, its charts included, took a
// frame or more to paint once more). Where the backing store holds no image of the window (not painted yet,
// or a platform that paints elsewhere), that part of the window is painted into a picture instead.

#include <QPixmap>
#include <QRect>

class QWidget;

namespace tavimo {

// `area` in `widget`'s coordinates.
QPixmap pictureOnScreen(QWidget* widget, const QRect& area);

}  // namespace tavimo
