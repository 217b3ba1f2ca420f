#include "widgets/tavimo_select.h"

#include "theme/theme_scope.h"
#include "widgets/icons.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace tavimo {
namespace {

class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(48);
        return s;
    }
};

QFont selectFont() {
    QFont f = ThemeData::font(TextRole::BodyMedium);
    f.setWeight(QFont::DemiBold);
    return f;
}

}  // namespace

TavimoSelectBox::TavimoSelectBox(const QString& icon, int width, QWidget* parent)
    : QComboBox(parent), m_icon(icon), m_width(qMax(80, width)) {
    setFont(selectFont());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    view()->setItemDelegate(new RowDelegate(view()));
    setFixedSize(sizeHint());
}

QSize TavimoSelectBox::sizeHint() const { return QSize(m_width, 44); }
QSize TavimoSelectBox::minimumSizeHint() const { return sizeHint(); }

void TavimoSelectBox::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, theme.radii.box, theme.radii.box);
    p.fillPath(shape, theme.fieldFill.isValid() ? theme.fieldFill : theme.colors.surface);
    p.setPen(QPen(hasFocus() ? theme.colors.primary : theme.colors.outline, 1));
    p.drawPath(shape);

    qreal x = 12;
    const qreal cy = height() / 2.0;
    const qreal chevronX = width() - 12 - 20;
    if (!m_icon.isEmpty()) {
        Icons::paint(p, QRectF(x, cy - 9, 18, 18), m_icon, theme.colors.primary);
        x += 18 + 8;
    }
    const QFontMetricsF fm(font());
    const QString text = fm.elidedText(currentText(), Qt::ElideRight, qMax<qreal>(0, chevronX - 4 - x));
    p.setFont(font());
    p.setPen(isEnabled() ? theme.colors.onSurface : theme.colors.onSurfaceVariant);
    p.drawText(QPointF(x, cy - fm.height() / 2 + fm.ascent()), text);
    Icons::paint(p, QRectF(chevronX, cy - 10, 20, 20), QStringLiteral("keyboard_arrow_down"),
                 theme.colors.onSurfaceVariant);
}

}  // namespace tavimo
