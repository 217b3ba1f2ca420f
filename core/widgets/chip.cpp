/*
 * Sets up a push button for the style's chip rule, keeping the raw label apart from the escaped
 * button text, and paints the status dot icon.
 */
#include "widgets/chip.h"

#include "widgets/plain_text.h"

#include <QPainter>
#include <QPixmap>

namespace tavimo {

Chip::Chip(const QString& text, QWidget* parent, const QString& objectName, bool checkable) : QPushButton(parent) {
    setProperty("chip", true);
    setCheckable(checkable);
    setAutoDefault(false);
    if (!objectName.isEmpty())
        setObjectName(objectName);
    setLabel(text);
}

void Chip::setLabel(const QString& text) {
    m_label = text;
    // The button's own text may differ from the label after escaping, so callers read label()
    // instead.
    setText(escapeMnemonics(text));
    setAccessibleName(text);
}

QIcon statusDot(const QColor& colour) {
    // 40 device pixels at ratio 2: painting below still uses 20 × 20 logical coordinates, with the
    // dot centred from 6 to 14.
    QPixmap pixmap(QSize(20, 20) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(6, 6, 8, 8));
    return QIcon(pixmap);
}

}  // namespace tavimo
