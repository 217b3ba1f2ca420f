/*
 * Draws the mark from vector paths whose points are fractions of one square's side, so it scales
 * to whatever size is asked. The helpers build the outlines of the letter and the star; the paint
 * function fits the square into the given rectangle and fills them. White style strokes a frame
 * and returns early, while the other two stack tile, shine, letter shadow, letter and star from
 * back to front.
 */
#include "widgets/brand_mark.h"

#include "theme/tokens.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tavimo {
namespace {

QPainterPath letter(const QRectF& r) {
    const qreal s = r.width();
    auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    QPainterPath p;
    // The bar of the T, with rounded ends.
    p.addRoundedRect(QRectF(at(0.25, 0.28), at(0.75, 0.41)), 0.065 * s, 0.065 * s);
    // The stem, narrowing a little towards its rounded foot.
    QPainterPath stem(at(0.435, 0.36));
    stem.lineTo(at(0.565, 0.36));
    stem.lineTo(at(0.55, 0.70));
    // The curve reaches only halfway to its control point, so the foot ends at 0.75 of the height,
    // not 0.80.
    stem.quadTo(at(0.5, 0.80), at(0.45, 0.70));
    stem.closeSubpath();
    // Bar and stem overlap between 0.36 and 0.41. Merging them matters because a path fills
    // odd-even by default, which would leave a hole there.
    return p.united(stem);
}

QPainterPath sparkle(QPointF c, qreal r) {
    QPainterPath p(QPointF(c.x(), c.y() - r));
    // Control points this near the centre bend the sides inward: with r = 10 a side's midpoint
    // lies 3.3 from each axis, where a straight edge would pass at 5.
    const qreal k = r * 0.16;
    p.quadTo(c.x() + k, c.y() - k, c.x() + r, c.y());
    p.quadTo(c.x() + k, c.y() + k, c.x(), c.y() + r);
    p.quadTo(c.x() - k, c.y() + k, c.x() - r, c.y());
    p.quadTo(c.x() - k, c.y() - k, c.x(), c.y() - r);
    p.closeSubpath();
    return p;
}

}  // namespace

void paintTavimoMark(QPainter& painter, const QRectF& rect, MarkStyle style) {
    const qreal s = qMin(rect.width(), rect.height());
    if (s <= 0)
        return;
    // The largest centred square: a 100 × 60 rectangle at the origin gives a side of 60 starting
    // at x = 20.
    const QRectF r(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = 0.28 * s;
    const QPainterPath tile = [&] {
        QPainterPath p;
        p.addRoundedRect(r, radius, radius);
        return p;
    }();
    const QPainterPath glyph = letter(r);
    const QPainterPath star = sparkle(QPointF(r.left() + 0.76 * s, r.top() + 0.62 * s), 0.1 * s);

    if (style == MarkStyle::White) {
        const qreal w = 0.055 * s;
        painter.setPen(QPen(Qt::white, w));
        painter.setBrush(Qt::NoBrush);
        // A stroke straddles its path, so the frame moves in by half the pen width to stay inside
        // the square. For s = 100 the inset is 2.75 and the radius drops from 28 to 25.25.
        painter.drawRoundedRect(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), radius - w / 2, radius - w / 2);
        painter.setPen(Qt::NoPen);
        painter.fillPath(glyph, Qt::white);
        painter.fillPath(star, Qt::white);
        painter.restore();
        return;
    }

    QLinearGradient g(r.topLeft(), r.bottomRight());
    if (style == MarkStyle::Dark) {
        g.setColorAt(0, QColor::fromRgba(tokens::defaultBrandDark));
        g.setColorAt(0.5, QColor::fromRgba(0xFFFF7A5C));
        g.setColorAt(1, QColor::fromRgba(0xFFFFB547));
    } else {
        g.setColorAt(0, QColor::fromRgba(tokens::gradientStart));
        g.setColorAt(0.5, QColor::fromRgba(tokens::gradientMid));
        g.setColorAt(1, QColor::fromRgba(tokens::gradientEnd));
    }
    painter.fillPath(tile, g);
    // A soft shine over the upper half of the tile.
    QLinearGradient shine(r.topLeft(), QPointF(r.left(), r.top() + 0.6 * s));
    shine.setColorAt(0, QColor(255, 255, 255, 70));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    // Beyond its last stop the gradient stays fully transparent, so filling the whole tile changes
    // nothing below 0.6 of its height.
    painter.fillPath(tile, shine);
    // The letter with a faint shadow so it stands off the tile.
    painter.fillPath(glyph.translated(0, 0.018 * s), QColor(120, 0, 40, 60));
    painter.fillPath(glyph, Qt::white);
    painter.fillPath(star, QColor(255, 255, 255, 235));
    painter.restore();
}

}  // namespace tavimo
