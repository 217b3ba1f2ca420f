/*
 * Sizes and draws the pill in static functions that need no widget, so a list delegate and the
 * widget's own paintEvent share one drawing path. The factories turn a status code into a label
 * and a colour and leave the icon empty, which selects the dot. paint takes its box from sizeFor,
 * so the paddings, mark widths and gaps in the two must change together.
 */
#include "widgets/status_pill.h"

#include "format/format.h"
#include "theme/status_colors.h"
#include "theme/tavimo_theme.h"
#include "theme/tokens.h"
#include "widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tavimo {

StatusPill::StatusPill(const QString& label, const QColor& colour, const QString& icon, QWidget* parent)
    : QWidget(parent), m_label(label), m_colour(colour), m_icon(icon) {
    setAccessibleName(label);
    setAttribute(Qt::WA_TranslucentBackground);
    // Layouts neither stretch nor squeeze the pill: it stays at sizeHint, which follows from the
    // label and whether there is an icon.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

StatusPill* StatusPill::booking(const QString& status, QWidget* parent) {
    return new StatusPill(Fmt::label(status), StatusColors::booking(status), {}, parent);
}

StatusPill* StatusPill::payment(const QString& status, QWidget* parent) {
    return new StatusPill(Fmt::label(status), StatusColors::payment(status), {}, parent);
}

QString StatusPill::employeeLabel(const QString& status) {
    // Only the label is swapped; employee() still looks the colour up by the raw code "busy".
    return Fmt::label(status == QLatin1String("busy") ? QStringLiteral("with customer") : status);
}

StatusPill* StatusPill::employee(const QString& status, QWidget* parent) {
    return new StatusPill(employeeLabel(status), StatusColors::employee(status), {}, parent);
}

QFont StatusPill::font() {
    QFont f = ThemeData::familyFont(ThemeData::bodyFamily());
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize StatusPill::sizeFor(const QString& label, bool hasIcon) {
    const QFontMetricsF fm(font());
    // Mark plus gap: 18 px with an icon, 13 px with the dot. A label 50.2 px wide with a dot needs
    // 10 + 13 + 50.2 + 10 = 83.2, rounded up to 84 so that the text is not cut.
    const qreal lead = hasIcon ? 14 + 4 : 7 + 6;
    const qreal w = 10 + lead + fm.horizontalAdvance(label) + 10;
    const qreal h = 4 + qMax<qreal>(fm.height(), hasIcon ? 14 : 7) + 4;
    return QSize(qCeil(w), qCeil(h));
}

void StatusPill::paint(QPainter& p, QPointF topLeft, const QString& label, const QColor& colour, const QString& icon) {
    const QSize size = sizeFor(label, !icon.isEmpty());
    const QRectF box(topLeft, QSizeF(size));
    // Paired with the restore at the end, so a delegate gets its painter back with its own pen,
    // brush, font and hints.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(pill, tokens::withOpacity(colour, 0.12));
    qreal x = box.left() + 10;
    const qreal cy = box.center().y();
    if (!icon.isEmpty()) {
        Icons::paint(p, QRectF(x, cy - 7, 14, 14), icon, colour);
        x += 14 + 4;
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(x + 3.5, cy), 3.5, 3.5);
        x += 7 + 6;
    }
    const QFont f = font();
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(colour);
    // drawText takes a baseline, so the text's top is found by centring the line height on cy, and
    // the ascent is added to that.
    p.drawText(QPointF(x, cy - fm.height() / 2 + fm.ascent()), label);
    p.restore();
}

QSize StatusPill::sizeHint() const { return sizeFor(m_label, !m_icon.isEmpty()); }

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QPointF(0, 0), m_label, m_colour, m_icon);
}

}  // namespace tavimo
