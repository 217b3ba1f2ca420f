/*
 * Paints the widget's whole rectangle as a smooth-edged rounded shape in the fill colour, with the
 * pen off so no outline appears.
 */
#include "manager/widgets/tint_box.h"

#include <QPainter>

namespace tavimo {

TintBox::TintBox(QColor fill, QWidget* parent, qreal radius)
    : QWidget(parent), m_fill(std::move(fill)), m_radius(radius) {}

void TintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

}  // namespace tavimo
