/*
 * Measures and paints one legend entry in the widget's own font. wraps() alone decides between one
 * line and two, and heightForWidth(), shownLabel() and paintEvent() all ask it, so the height
 * promised to the layout matches what is painted. The constructor sets the font and size policy
 * that this measuring and layout depend on.
 */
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
    // The parameter `text` hides the method of that name, so this-> is needed to get the label
    // together with its amount.
    setAccessibleName(this->text());
    // An entry with an amount must be able to grow to a second line, so its height is a minimum;
    // without one it stays fixed at a single line.
    QSizePolicy policy(QSizePolicy::Preferred, amount.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Minimum);
    policy.setHeightForWidth(!amount.isEmpty());
    setSizePolicy(policy);
}

QString Legend::text() const { return m_amount.isEmpty() ? m_text : m_text + amountPart(); }

QString Legend::amountPart() const { return m_amount.isEmpty() ? QString() : QStringLiteral(" \u00b7 ") + m_amount; }

QSize Legend::sizeHint() const {
    const QFontMetrics metrics(font());
    // The spare pixel is also counted in wraps(), so an entry given exactly this width stays on
    // one line: 80 px of text asks for 97, and 97 > 97 is false.
    return {kSwatch + kGap + metrics.horizontalAdvance(text()) + 1, qMax(kSwatch, metrics.height())};
}

QSize Legend::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    // Room for the amount alone: the label then has a line of its own above it.
    const int amount = metrics.horizontalAdvance(m_amount);
    // An entry without an amount measures 0 here, so the ellipsis sets the least width.
    return {kSwatch + kGap + std::max(amount, metrics.horizontalAdvance(QStringLiteral("\u2026"))) + 1, sizeHint().height()};
}

bool Legend::wraps(int width) const {
    return !m_amount.isEmpty() && kSwatch + kGap + fontMetrics().horizontalAdvance(text()) + 1 > width;
}

int Legend::heightForWidth(int width) const {
    const int line = std::max(kSwatch, fontMetrics().height());
    return wraps(width) ? 2 * fontMetrics().height() : line;
}

QString Legend::shownLabel() const {
    const int room = width() - kSwatch - kGap;
    if (wraps(width()))
        return fontMetrics().elidedText(m_text, Qt::ElideRight, std::max(0, room));
    // The amount's width is taken off first, so any shortening falls on the label.
    return fontMetrics().elidedText(m_text, Qt::ElideRight, std::max(0, room - fontMetrics().horizontalAdvance(amountPart())));
}

void Legend::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool twoLines = wraps(width());
    const int line = fontMetrics().height();
    // On two lines the swatch is centred on the label's line, not on the whole widget: with a 16
    // px line it starts at y = 3.
    const QRectF swatch(0, ((twoLines ? line : height()) - kSwatch) / 2.0, kSwatch, kSwatch);
    QPainterPath path;
    path.addRoundedRect(swatch, 3, 3);
    painter.fillPath(path, m_colour);
    painter.setPen(theme.colors.onSurface);
    painter.setFont(font());
    const QString label = shownLabel();
    // Set while painting because the shortening depends on the current width; an empty tooltip
    // clears the old one once the label fits again.
    setToolTip(label == m_text ? QString() : text());
    if (twoLines) {
        painter.drawText(QRect(kSwatch + kGap, 0, width() - kSwatch - kGap, line), Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.drawText(QRect(kSwatch + kGap, line, width() - kSwatch - kGap, line), Qt::AlignLeft | Qt::AlignVCenter,
                         m_amount);
        return;
    }
    const QRect textRect(kSwatch + kGap, 0, width() - kSwatch - kGap, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, label + amountPart());
}

}  // namespace tavimo
