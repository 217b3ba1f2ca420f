#pragma once
// Small painting helpers the custom-painted views share: blurred shadows and easing curves.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QStringList>

class QPainter;
class QWidget;
class QBrush;
class QPen;
class QFont;

namespace tavimo::paint {

// Gaussian-like blur (three box passes) of a premultiplied ARGB image, in place. `sigma` in pixels.
void blurImage(QImage& image, qreal sigma);

// Fills the whole of `widget` with `colour` as an antialiased rounded rectangle (cards, boxes, pills).
void fillRounded(QWidget* widget, const QColor& colour, qreal radius);

// Fills (or, with a pen, strokes) `path` in `colour` blurred with `sigma` given in the painter's user
// units, the way a soft shadow is drawn. The path is in the painter's current coordinates.
void drawBlurredPath(QPainter& painter, const QPainterPath& path, const QColor& colour, qreal sigma,
                     const QPen* stroke = nullptr);

// The sigma that matches a CSS-style shadow blur radius.
inline qreal sigmaForBlur(qreal blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }

// A drop shadow of a rounded rectangle: draws `colour` blurred by `blurRadius` under `rect` moved by
// `offset`. Only the corners and edges are blurred and kept (per radius, blur, colour and pixel ratio, and
// the size up to the length of the box's straight middle): a window-sized card's shadow costs no more than
// a button's. With `onlyIfMade`, a shadow whose blurred picture is not made yet is not drawn (nor made):
// false then, so a first frame can show without the blur and the next one with it.
bool drawBoxShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour, qreal blurRadius,
                   QPointF offset, bool onlyIfMade = false);

// `text` wrapped into at most `maxLines` lines of `width`, the last one cut with an ellipsis when the
// text does not fit.
QStringList wrapLines(const QString& text, const QFont& font, qreal width, int maxLines);

// Draws `lines` from `topLeft` one under the other (line height from the font), aligned in `width`.
// A shadow colour with alpha draws each line first blurred by `shadowBlur`, moved by `shadowOffset`.
void drawLines(QPainter& painter, const QStringList& lines, const QFont& font, QPointF topLeft, qreal width,
               Qt::Alignment align, const QColor& colour, const QColor& shadow = QColor(),
               qreal shadowBlur = 0, QPointF shadowOffset = QPointF());

// Cubic Bézier easing from (0,0) to (1,1) through the two control points, evaluated at x in [0, 1].
qreal cubicBezier(qreal x1, qreal y1, qreal x2, qreal y2, qreal x);
inline qreal easeOutCubic(qreal t) {
    const qreal u = 1 - t;
    return 1 - u * u * u;
}

}  // namespace tavimo::paint
