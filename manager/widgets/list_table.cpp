#include "manager/widgets/list_table.h"

#include "format/format.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace tavimo {

QListView* makeListTableView(const QString& objectName, const QString& accessibleName, QWidget* parent) {
    auto* view = new QListView(parent);
    view->setObjectName(objectName);
    view->setAccessibleName(accessibleName);
    view->setUniformItemSizes(true);
    view->setMouseTracking(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->viewport()->setAutoFillBackground(false);
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    return view;
}

void paintListRow(QPainter* p, const QStyleOptionViewItem& option, bool chosen) {
    const ThemeData& theme = ThemeScope::of(option.widget);
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (chosen || (option.state & QStyle::State_MouseOver)) {
        p->setPen(Qt::NoPen);
        p->setBrush(chosen ? tokens::withOpacity(theme.colors.primaryContainer, 0.4)
                           : tokens::withOpacity(theme.colors.onSurface, 0.04));
        p->drawRoundedRect(QRectF(r).adjusted(0, 1, 0, -1), 10, 10);
    }
    p->setPen(QPen(theme.colors.outlineVariant, 1));
    p->drawLine(QPointF(r.left() + 8, r.bottom() + 0.5), QPointF(r.right() - 8, r.bottom() + 0.5));
    p->restore();
}

const QMouseEvent* rowClick(const QEvent* event) {
    if (event->type() != QEvent::MouseButtonRelease)
        return nullptr;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton ? mouse : nullptr;
}

std::pair<QRect, QRect> foldedLines(const QRect& cell, const QFont& upper, const QFont& lower) {
    const int top = QFontMetrics(upper).height();
    const int bottom = QFontMetrics(lower).height();
    const int y = cell.top() + (cell.height() - top - bottom) / 2;
    return {QRect(cell.left(), y, cell.width(), top), QRect(cell.left(), y + top, cell.width(), bottom)};
}

int numberColumnWidth(const QFont& font, const QStringList& texts, const QString& heading) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    if (!heading.isEmpty())
        widest = std::max(widest, QFontMetrics(ThemeData::font(TextRole::LabelMedium)).horizontalAdvance(heading));
    return widest + 2;  // fractional advances round up
}

WidestText::WidestText(const QFont& font) : m_metrics(font), m_advances(font) {}

std::optional<qreal> WidestText::estimate(const QString& text) {
    qreal sum = 0;
    for (const QChar c : text) {
        if (c.isSurrogate())
            return std::nullopt;
        const auto found = m_advance.constFind(c.unicode());
        sum += found != m_advance.constEnd() ? *found
                                             : *m_advance.insert(c.unicode(), m_advances.horizontalAdvance(c));
    }
    return sum;
}

void WidestText::add(const QString& text) {
    const std::optional<qreal> guess = estimate(text);
    if (guess && *guess <= m_guess)
        return;
    if (const int width = m_metrics.horizontalAdvance(text); width > m_width || m_text.isEmpty()) {
        m_text = text;
        m_width = width;
    }
    m_guess = std::max(m_guess, guess.value_or(0));
}

int searchBoxWidth(const QLineEdit* box, int least) {
    constexpr int insets = 72;  // the leading icon and its margins, the padding and the border
    return std::max(least, box->fontMetrics().horizontalAdvance(box->placeholderText()) + insets);
}

int dateColumnWidth(const QFont& font, const QString& heading) {
    QStringList days;
    for (int month = 1; month <= 12; ++month)
        days << Fmt::date(Fmt::ymd(QDate(2026, month, 28)));
    return numberColumnWidth(font, days, heading);
}

}  // namespace tavimo
