#pragma once
// Rounded boxes and discs that many cards of a page draw alike (a card's frame, a token's tint, a chip's
// circle), drawn from a picture made once per look. Antialiasing a rounded outline is tens of microseconds
// each time; copying its pixels is a few. The picture is keyed by everything that decides its pixels (the
// size, radius, colours, the device's scale and where the box falls between device pixels), so a theme
// switch, a resize or another screen's pixel ratio makes a new picture and never shows a stale one. Where
// a copy could differ from drawing (no antialiasing, a rotated or non-raster painter, another composition
// mode, a thread other than the UI's), the box is drawn as before.

#include <QColor>
#include <QRectF>

class QPainter;

namespace tavimo::paint {

struct Box {
    qreal radius = 0;    // of the corners; ignored for an ellipse
    QColor fill = {};    // invalid or transparent: no fill
    QColor border = {};  // invalid or transparent: no border
    qreal borderWidth = 1;
    bool ellipse = false;
};

// Draws `box` in `rect` as QPainter::drawRoundedRect (or drawEllipse) would with a pen of the border and
// a brush of the fill, in the painter's current coordinates; the painter's pen and brush are left as they
// were.
void drawBox(QPainter& painter, const QRectF& rect, const Box& box);

// The pictures kept, for tests: how many, and forgetting them all.
int boxCacheCount();
void clearBoxCache();

}  // namespace tavimo::paint
