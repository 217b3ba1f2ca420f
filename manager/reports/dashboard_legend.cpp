#include "manager/reports/dashboard_legend.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

namespace tavimo {
namespace {
constexpr int kSwatch = 10;
constexpr int kGap = 6;
}  // namespace

Legend::Legend(const QColor& colour, const QString& text, QWidget* parent) : QWidget(parent), m_colour(colour), m_text(text) {
    setFont(ThemeData::font(TextRole::BodySmall));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize Legend::sizeHint() const {
    const QFontMetrics metrics(font());
    return {kSwatch + kGap + metrics.horizontalAdvance(m_text) + 1, qMax(kSwatch, metrics.height())};
}

QSize Legend::minimumSizeHint() const {
    return {kSwatch + kGap + QFontMetrics(font()).horizontalAdvance(QStringLiteral("…")) + 1, sizeHint().height()};
}

void Legend::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF swatch(0, (height() - kSwatch) / 2.0, kSwatch, kSwatch);
    QPainterPath path;
    path.addRoundedRect(swatch, 3, 3);
    painter.fillPath(path, m_colour);
    painter.setPen(theme.colors.onSurface);
    painter.setFont(font());
    const QRect textRect(kSwatch + kGap, 0, width() - kSwatch - kGap, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_text, Qt::ElideRight, textRect.width()));
}

}  // namespace tavimo
