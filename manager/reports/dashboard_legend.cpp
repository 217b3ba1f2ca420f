#include "manager/reports/dashboard_legend.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tavimo {
namespace {
constexpr int kSwatch = 10;
constexpr int kGap = 6;
}  // namespace

Legend::Legend(const QColor& colour, const QString& text, QWidget* parent) : Legend(colour, text, QString(), parent) {}

Legend::Legend(const QColor& colour, const QString& text, const QString& amount, QWidget* parent)
    : QWidget(parent), m_colour(colour), m_text(text), m_amount(amount) {
    setFont(ThemeData::font(TextRole::BodySmall));
    setAccessibleName(this->text());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString Legend::text() const { return m_amount.isEmpty() ? m_text : m_text + amountPart(); }

QString Legend::amountPart() const { return m_amount.isEmpty() ? QString() : QStringLiteral(" \u00b7 ") + m_amount; }

QSize Legend::sizeHint() const {
    const QFontMetrics metrics(font());
    return {kSwatch + kGap + metrics.horizontalAdvance(text()) + 1, qMax(kSwatch, metrics.height())};
}

QSize Legend::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {kSwatch + kGap + metrics.horizontalAdvance(QStringLiteral("\u2026") + amountPart()) + 1, sizeHint().height()};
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
    const QString amount = amountPart();
    const int amountWidth = fontMetrics().horizontalAdvance(amount);
    const QString label = fontMetrics().elidedText(m_text, Qt::ElideRight, std::max(0, textRect.width() - amountWidth));
    setToolTip(label == m_text ? QString() : text());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, label + amount);
}

}  // namespace tavimo
