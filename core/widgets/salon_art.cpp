/*
 * Draws each object from fixed coordinates in a space 100 units wide, with the origin at its
 * centre and y running down. paintSalonObject maps the caller's box to that space and hands over
 * to outlineObject or to one solid function per object, which build their pieces from the path and
 * brush helpers. Those functions leave their pens and brushes set and count on paintSalonObject to
 * save and restore the painter. renderSalonObject makes the same drawing into a pixmap.
 * SalonObjectView keeps such a pixmap, drops it when a property changes and makes a new one at the
 * next paint.
 */
#include "widgets/salon_art.h"

#include "theme/tokens.h"
#include "widgets/paint_util.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace tavimo {
namespace {

using tokens::mix;

QColor darker(const QColor& c, qreal t) { return mix(c, QColor(0, 0, 0, 255), t); }
QColor lighter(const QColor& c, qreal t) { return mix(c, QColor(255, 255, 255, 255), t); }
QColor white(qreal opacity) { return QColor(255, 255, 255, qRound(255 * opacity)); }
// Takes 0xAARRGGBB. fromRgba keeps the alpha byte, which QColor's own QRgb constructor ignores.
QColor rgb(QRgb v) { return QColor::fromRgba(v); }

QRectF box(qreal l, qreal t, qreal r, qreal b) { return QRectF(QPointF(l, t), QPointF(r, b)); }

// The gradient lies in drawing coordinates, from corner to corner of r, so several pieces filled
// with one brush share a single run of colour instead of each starting afresh.
QBrush grad(const QColor& a, const QColor& b, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// White at the top left that is gone by 55% of the diagonal, leaving the rest of the shape as it
// was. A box shorter than the shape makes the shine end higher up.
QBrush gloss(const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, white(0.55));
    g.setColorAt(0.55, white(0));
    g.setColorAt(1, white(0));
    return g;
}

// Runs across the whole drawing rather than one shape, so metal parts in different places show
// different bands of the same sheen.
QBrush metal() {
    QLinearGradient g(-50, -50, 50, 50);
    g.setColorAt(0, rgb(0xFFF4F5F9));
    g.setColorAt(0.4, rgb(0xFFB9BDCB));
    g.setColorAt(0.6, rgb(0xFFF0F1F6));
    g.setColorAt(1, rgb(0xFF9EA3B5));
    return g;
}

QPainterPath rounded(const QRectF& r, qreal k) {
    QPainterPath p;
    p.addRoundedRect(r, k, k);
    return p;
}

QPainterPath rect(const QRectF& r) {
    QPainterPath p;
    p.addRect(r);
    return p;
}

QPainterPath disc(QPointF c, qreal radius) {
    QPainterPath p;
    p.addEllipse(c, radius, radius);
    return p;
}

// Angles in radians, clockwise on screen (y down); Qt's arcs run counter-clockwise in degrees.
void arcTo(QPainterPath& path, QPointF centre, qreal rx, qreal ry, qreal start, qreal sweep) {
    // The signs flip because the two directions differ. A start of π/2 with a sweep of π becomes
    // -90° and -180°: from the bottom, round the left side, to the top.
    path.arcTo(QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry), -qRadiansToDegrees(start),
               -qRadiansToDegrees(sweep));
}

// Has to come before the fill of its shape, or the blur would lie on top of it.
void shadow(QPainter& p, const QPainterPath& shape, QPointF offset) {
    paint::drawBlurredPath(p, shape.translated(offset), QColor(0, 0, 0, qRound(255 * 0.18)), 5);
}

void fill(QPainter& p, const QPainterPath& shape, const QBrush& brush) { p.fillPath(shape, brush); }

// ---- outline style ----

void outlineObject(QPainter& p, SalonObject object) {
    // The width is in drawing units and scales with the painter: at an object size of 50 the line
    // is 2.1 wide.
    QPen pen(white(0.9), 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (object) {
    case SalonObject::Scissors:
        p.drawEllipse(QPointF(-13, 24), 10, 10);
        p.drawEllipse(QPointF(13, 24), 10, 10);
        // Each blade starts near one ring and leans to the other side, so the two cross at x = 0,
        // y = 2.
        p.drawLine(QPointF(-6, 16), QPointF(18, -40));
        p.drawLine(QPointF(6, 16), QPointF(-18, -40));
        break;
    case SalonObject::Comb:
        p.drawPath(rounded(box(-40, -14, 40, -2), 6));
        for (int i = 0; i <= 8; ++i) {
            // Nine teeth, from x = -34 to 34, centred under a spine that spans -40 to 40.
            const qreal x = 8.5 * i - 34;
            p.drawLine(QPointF(x, -2), QPointF(x, 18));
        }
        break;
    case SalonObject::Dryer: {
        QPainterPath body(QPointF(-28, -14));
        body.lineTo(12, -14);
        body.lineTo(30, -9);
        body.lineTo(30, 9);
        body.lineTo(12, 14);
        body.lineTo(-28, 14);
        // Starts where the last line ended, at (-28, 14), and ends on the path's first point, so
        // the body closes without a further line.
        arcTo(body, QPointF(-28, 0), 14, 14, M_PI / 2, M_PI);
        p.drawPath(body);
        // Left open at the top, where the body's lower edge at y = 14 already closes it.
        QPainterPath handle(QPointF(-6, 14));
        handle.lineTo(0, 44);
        handle.lineTo(10, 44);
        handle.lineTo(6, 14);
        p.drawPath(handle);
        break;
    }
    case SalonObject::Polish:
        p.drawPath(rounded(box(-18, -2, 18, 38), 10));
        // The cap ends 2 units above the bottle, but the strokes reach 2.1 to each side and so
        // meet.
        p.drawRect(box(-6, -36, 6, -4));
        break;
    case SalonObject::Lipstick: {
        p.drawRect(box(-12, 4, 12, 42));
        // Open at its base, which is the top edge of the case at y = 4.
        QPainterPath bullet(QPointF(-8, 4));
        bullet.lineTo(-8, -28);
        bullet.lineTo(8, -40);
        bullet.lineTo(8, 4);
        p.drawPath(bullet);
        break;
    }
    case SalonObject::Mirror:
        p.drawEllipse(QPointF(0, -10), 26, 26);
        // Starts at y = 16, the lowest point of the circle (-10 + 26).
        p.drawLine(QPointF(0, 16), QPointF(0, 44));
        break;
    case SalonObject::Brush: {
        p.drawLine(QPointF(0, 0), QPointF(0, 46));
        QPainterPath tuft(QPointF(-8, -6));
        tuft.cubicTo(-14, -24, -8, -42, 0, -46);
        tuft.cubicTo(8, -42, 14, -24, 8, -6);
        tuft.closeSubpath();
        p.drawPath(tuft);
        break;
    }
    case SalonObject::Spray:
        p.drawPath(rounded(box(-16, -8, 16, 42), 9));
        p.drawRect(box(-6, -28, 14, -16));
        break;
    case SalonObject::Sparkle: {
        QPainterPath star(QPointF(0, -26));
        // The control points sit close to the centre, which pulls the edges inwards between the
        // four points. Moving them outwards makes a fatter star.
        star.quadTo(4, -4, 26, 0);
        star.quadTo(4, 4, 0, 26);
        star.quadTo(-4, 4, -26, 0);
        star.quadTo(-4, -4, 0, -26);
        p.drawPath(star);
        break;
    }
    }
}

// ---- solid style ----

void solidScissors(QPainter& p, const QColor& c) {
    QPainterPath bladeA(QPointF(-4, 6));
    bladeA.lineTo(18, -40);
    bladeA.quadTo(21, -44, 19, -36);
    bladeA.lineTo(4, 8);
    bladeA.closeSubpath();
    // Blade A mirrored in x, so a change to one blade needs the same change in the other.
    QPainterPath bladeB(QPointF(4, 6));
    bladeB.lineTo(-18, -40);
    bladeB.quadTo(-21, -44, -19, -36);
    bladeB.lineTo(-4, 8);
    bladeB.closeSubpath();
    shadow(p, bladeA, QPointF(2, 3));
    fill(p, bladeA, metal());
    fill(p, bladeB, metal());
    // The pivot, drawn after both blades so that it covers their crossing.
    fill(p, disc(QPointF(0, 0), 3.2), rgb(0xFF7D8296));
    for (qreal x : {-13.0, 13.0}) {
        const QPen ringShadow(QColor(0, 0, 0, qRound(255 * 0.15)), 7);
        QPainterPath shadowCircle;
        shadowCircle.addEllipse(QPointF(x + 1.5, 26.5), 11, 11);
        paint::drawBlurredPath(p, shadowCircle, QColor(0, 0, 0, qRound(255 * 0.15)), 3, &ringShadow);

        // Built anew around each ring's own x, so both rings are lighter on their left and darker
        // on their right.
        QLinearGradient ring(x - 12, 0, x + 12, 0);
        ring.setColorAt(0, lighter(c, 0.2));
        ring.setColorAt(1, darker(c, 0.25));
        p.setPen(QPen(QBrush(ring), 7));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(x, 24), 11, 11);

        QPainterPath highlight;
        const QRectF circle(x - 11, 24 - 11, 22, 22);
        // The start is 1.1 × π but the sweep is a plain 1.1 radians: clockwise from 198° to about
        // 261°, which is the upper left of the ring. arcMoveTo keeps a line from the origin out of
        // the path.
        highlight.arcMoveTo(circle, -qRadiansToDegrees(1.1 * M_PI));
        highlight.arcTo(circle, -qRadiansToDegrees(1.1 * M_PI), -qRadiansToDegrees(1.1));
        p.setPen(QPen(white(0.6), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(highlight);
    }
}

void solidComb(QPainter& p, const QColor& c) {
    const QRectF spineBox = box(-42, -16, 42, -2);
    const QPainterPath spine = rounded(spineBox, 7);
    const QBrush paint = grad(lighter(c, 0.15), darker(c, 0.2), spineBox);
    shadow(p, spine, QPointF(2, 3));
    fill(p, spine, paint);
    for (int i = 0; i <= 14; ++i) {
        // Fifteen teeth, the first at x = -38 and the last ending at 40.6, inside the spine's 42.
        // Even ones reach down to 22 and odd ones to 16. They start at y = -4, 2 units up inside
        // the spine, so no gap shows at their rounded tops.
        const qreal x = 5.4 * i - 38;
        const qreal bottom = (i % 2 == 0) ? 22 : 16;
        fill(p, rounded(box(x, -4, x + 3, bottom), 1.5), paint);
    }
    // After the teeth, so the shine also covers the part of them that overlaps the spine.
    fill(p, spine, gloss(spineBox));
}

void solidDryer(QPainter& p, const QColor& c) {
    QPainterPath body(QPointF(-30, -16));
    body.lineTo(14, -16);
    body.lineTo(34, -10);
    body.lineTo(34, 10);
    body.lineTo(14, 16);
    body.lineTo(-30, 16);
    arcTo(body, QPointF(-30, 0), 16, 16, M_PI / 2, M_PI);
    body.closeSubpath();
    QPainterPath handle(QPointF(-8, 12));
    handle.lineTo(4, 12);
    handle.lineTo(12, 44);
    handle.quadTo(13, 49, 8, 49);
    handle.lineTo(2, 49);
    handle.quadTo(-2, 49, -3, 45);
    handle.closeSubpath();

    shadow(p, body, QPointF(2, 4));
    // The handle goes over the body's shadow but under the body, which hides its top from y = 12
    // to 16.
    fill(p, handle, grad(darker(c, 0.1), darker(c, 0.4), box(-8, 12, 12, 50)));
    fill(p, body, grad(lighter(c, 0.15), darker(c, 0.2), box(-46, -16, 34, 16)));
    fill(p, disc(QPointF(-30, 0), 8), darker(c, 0.35));
    fill(p, disc(QPointF(-30, 0), 4), white(0.5));
    // A light band where the body begins to narrow towards the nozzle.
    fill(p, rect(box(14, -16, 17, 16)), white(0.35));
    // The box stops at y = 4 although the body goes on to 16, which keeps the shine near the top.
    fill(p, body, gloss(box(-46, -16, 34, 4)));
    p.setPen(QPen(white(0.7), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (qreal y0 : {-8.0, 0.0, 8.0}) {
        QPainterPath air(QPointF(39, y0));
        // One control point 3 above the line and one 3 below bend each stroke into a shallow wave,
        // starting 5 units beyond the nozzle.
        air.cubicTo(42, y0 - 3, 45, y0 + 3, 49, y0);
        p.drawPath(air);
    }
}

// Built from the bottom up: the collar overlaps the bottle by 2 units and the cap overlaps the
// collar by 2, so their rounded corners leave no gaps. Only the bottle takes the colour.
void solidPolish(QPainter& p, const QColor& c) {
    const QRectF bottleBox = box(-20, -4, 20, 40);
    const QPainterPath bottle = rounded(bottleBox, 12);
    shadow(p, bottle, QPointF(2, 4));
    fill(p, bottle, grad(lighter(c, 0.1), darker(c, 0.3), bottleBox));
    fill(p, rounded(box(-9, -14, 9, -2), 3), rgb(0xFF2A2D3E));
    const QRectF capBox = box(-6, -42, 6, -12);
    fill(p, rounded(capBox, 4), grad(rgb(0xFF3A3E52), rgb(0xFF15172A), capBox));
    fill(p, rounded(box(-14, 2, -6, 32), 4), white(0.35));
}

// Only the bullet takes the colour; the case and the metal band look the same for every caller.
// The band is drawn over the top 2 units of the case and hides its rounded corners there.
void solidLipstick(QPainter& p, const QColor& c) {
    const QRectF caseBox = box(-14, 4, 14, 44);
    const QPainterPath tube = rounded(caseBox, 5);
    shadow(p, tube, QPointF(2, 4));
    fill(p, tube, grad(rgb(0xFFFFD27A), rgb(0xFFB5781F), caseBox));
    fill(p, rect(box(-11, -6, 11, 6)), metal());
    QPainterPath bullet(QPointF(-9, -6));
    bullet.lineTo(-9, -30);
    bullet.lineTo(9, -42);
    bullet.lineTo(9, -6);
    bullet.closeSubpath();
    fill(p, bullet, grad(lighter(c, 0.1), darker(c, 0.25), box(-9, -42, 9, -6)));
    fill(p, rect(box(-7, -28, -4, -8)), white(0.4));
}

void solidMirror(QPainter& p, const QColor& c) {
    // The disc is already moved by (2, 4) from the frame's centre at (0, -10), hence the zero
    // offset.
    shadow(p, disc(QPointF(2, -6), 30), QPointF(0, 0));
    fill(p, disc(QPointF(0, -10), 30), grad(lighter(c, 0.1), darker(c, 0.3), box(-30, -40, 30, 20)));
    QLinearGradient glass(QPointF(-23, -33), QPointF(23, 13));
    glass.setColorAt(0, rgb(0xFFFFFFFF));
    glass.setColorAt(0.5, rgb(0xFFD8E6F2));
    glass.setColorAt(1, rgb(0xFFB9CDE0));
    // A radius of 23 inside the frame's 30 leaves a coloured rim 7 units wide.
    fill(p, disc(QPointF(0, -10), 23), glass);
    p.setPen(QPen(rgb(0xFFFFFFFF), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-12, -16), QPointF(-2, -26));
    const QRectF handleBox = box(-5, 19, 5, 47);
    fill(p, rounded(handleBox, 5), grad(darker(c, 0.1), darker(c, 0.4), handleBox));
}

// Only the tuft takes the colour. The metal band covers the top 2 units of the handle, and the
// tuft starts on the band's upper edge with the same width of 14.
void solidBrush(QPainter& p, const QColor& c) {
    const QRectF handleBox = box(-5, -2, 5, 48);
    const QPainterPath handle = rounded(handleBox, 5);
    shadow(p, handle, QPointF(2, 3));
    fill(p, handle, grad(rgb(0xFF3A3E52), rgb(0xFF14162A), handleBox));
    fill(p, rect(box(-7, -10, 7, 0)), metal());
    QPainterPath tuft(QPointF(-7, -10));
    tuft.cubicTo(-16, -24, -10, -44, 0, -48);
    tuft.cubicTo(10, -44, 16, -24, 7, -10);
    tuft.closeSubpath();
    fill(p, tuft, grad(lighter(c, 0.35), darker(c, 0.1), box(-14, -48, 14, -8)));
    fill(p, tuft, gloss(box(-14, -48, 14, -18)));
}

void solidSpray(QPainter& p, const QColor& c) {
    const QRectF canBox = box(-18, -10, 18, 44);
    const QPainterPath can = rounded(canBox, 10);
    shadow(p, can, QPointF(2, 4));
    // Runs straight down instead of corner to corner: nearly white at the top, a pale tint of the
    // colour at the foot.
    QLinearGradient body(canBox.topLeft(), canBox.bottomLeft());
    body.setColorAt(0, white(0.85));
    body.setColorAt(1, lighter(c, 0.55));
    fill(p, can, body);
    // Shares its sides, foot and corner radius with the can, so the lower corners coincide. Change
    // the two boxes together.
    const QRectF labelBox = box(-18, 14, 18, 44);
    fill(p, rounded(labelBox, 10), grad(lighter(c, 0.15), darker(c, 0.2), labelBox));
    fill(p, rect(box(-7, -22, 7, -10)), rgb(0xFF2A2D3E));
    fill(p, rounded(box(-7, -32, 17, -22), 3), rgb(0xFF2A2D3E));
    for (QPointF m : {QPointF(24, -33), QPointF(29, -27), QPointF(34, -33), QPointF(39, -27)})
        fill(p, disc(m, 1.8), white(0.7));
}

void solidSparkle(QPainter& p, const QColor& c, bool tinted) {
    QPainterPath star(QPointF(0, -30));
    star.quadTo(4, -4, 30, 0);
    star.quadTo(4, 4, 0, 30);
    star.quadTo(-4, 4, -30, 0);
    star.quadTo(-4, -4, 0, -30);
    star.closeSubpath();
    QRadialGradient g(QPointF(0, 0), 30);
    if (tinted) {
        QColor centre = c;
        // Moves each channel 45% of the way to full: 0 becomes 0.45, 0.2 becomes 0.56 and 1 stays
        // 1, so the result never leaves the range setRgbF accepts. Alpha is kept.
        centre.setRgbF(0.45 + 0.55 * c.redF(), 0.45 + 0.55 * c.greenF(), 0.45 + 0.55 * c.blueF(), c.alphaF());
        g.setColorAt(0, centre);
        g.setColorAt(1, c);
    } else {
        g.setColorAt(0, rgb(0xFFFFFFFF));
        g.setColorAt(1, rgb(0xFFFFE0A8));
    }
    fill(p, star, g);
}

}  // namespace

void paintSalonObject(QPainter& painter, QSizeF size, SalonObject object, bool outline, const QColor& colour,
                      bool tintSparkle) {
    const qreal side = qMin(size.width(), size.height());
    // Written as a negation so that a side of NaN stops here as well as zero or less.
    if (!(side > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The move comes before the scale, so it is in the caller's units. A box of 200 × 50 puts the
    // origin at (100, 25) with a scale of 0.5, and the unit point (50, 0) lands at (125, 25).
    painter.translate(size.width() / 2, size.height() / 2);
    painter.scale(side / 100, side / 100);
    painter.setPen(Qt::NoPen);
    if (outline) {
        outlineObject(painter, object);
    } else {
        switch (object) {
        case SalonObject::Scissors: solidScissors(painter, colour); break;
        case SalonObject::Comb: solidComb(painter, colour); break;
        case SalonObject::Dryer: solidDryer(painter, colour); break;
        case SalonObject::Polish: solidPolish(painter, colour); break;
        case SalonObject::Lipstick: solidLipstick(painter, colour); break;
        case SalonObject::Mirror: solidMirror(painter, colour); break;
        case SalonObject::Brush: solidBrush(painter, colour); break;
        case SalonObject::Spray: solidSpray(painter, colour); break;
        case SalonObject::Sparkle: solidSparkle(painter, colour, tintSparkle); break;
        }
    }
    painter.restore();
}

QPixmap renderSalonObject(SalonObject object, qreal size, const QColor& colour, bool outline, qreal dpr,
                          int margin, bool tintSparkle) {
    // A size of 24.5 with a margin of 6 gives 25 + 12 = 37 logical pixels, or 74 device pixels at
    // a ratio of 2. The lower bound of 1 keeps the pixmap from being null when size and margin are
    // both zero.
    const int side = qMax(1, qCeil(size) + 2 * margin);
    QPixmap pm(QSize(side, side) * dpr);
    // Set before the painter opens, so that the margin and the size below count in logical pixels.
    pm.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined until it is filled.
    pm.fill(Qt::transparent);
    if (size > 0) {
        QPainter p(&pm);
        p.translate(margin, margin);
        paintSalonObject(p, QSizeF(size, size), object, outline, colour, tintSparkle);
    }
    return pm;
}

SalonObjectView::SalonObjectView(SalonObject object, qreal size, const QColor& colour, bool outline, QWidget* parent)
    : QWidget(parent), m_object(object), m_size(qMax<qreal>(0, size)), m_colour(colour), m_outline(outline) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks go to whatever lies beneath the drawing.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize SalonObjectView::sizeHint() const { return QSize(qCeil(m_size), qCeil(m_size)); }

void SalonObjectView::setObject(SalonObject object) {
    if (object == m_object)
        return;
    m_object = object;
    invalidate();
}

void SalonObjectView::setColour(const QColor& colour) {
    // Compared also in the outline style, which ignores the colour: a change still repaints.
    if (colour == m_colour)
        return;
    m_colour = colour;
    invalidate();
}

void SalonObjectView::setOutline(bool outline) {
    if (outline == m_outline)
        return;
    m_outline = outline;
    invalidate();
}

void SalonObjectView::setObjectSize(qreal size) {
    // Limited before the comparison, so a negative size on a view already at zero counts as no
    // change.
    size = qMax<qreal>(0, size);
    if (size == m_size)
        return;
    m_size = size;
    setFixedSize(sizeHint());
    invalidate();
}

void SalonObjectView::setTintedSparkle(bool tinted) {
    if (tinted == m_tintedSparkle)
        return;
    m_tintedSparkle = tinted;
    invalidate();
}

// A null picture is the sign for paintEvent to draw again. Nothing is drawn here, so several
// setters called in a row cost one rendering. Each setter stores its new value first.
void SalonObjectView::invalidate() {
    m_layer = QPixmap();
    update();
}

void SalonObjectView::paintEvent(QPaintEvent*) {
    if (m_size <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    // The ratio changes when the window moves to a screen with another scale; the old picture
    // would look blurred or too fine there.
    if (m_layer.isNull() || m_layer.devicePixelRatio() != dpr) {
        // The margin is 0, so a shadow that reaches past the square is cut off at the view's edge.
        m_layer = renderSalonObject(m_object, m_size, m_colour, m_outline, dpr, 0, m_tintedSparkle);
        ++m_renders;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_layer);
}

}  // namespace tavimo
