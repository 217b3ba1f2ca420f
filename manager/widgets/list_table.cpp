/*
 * Gives list views a viewport that paints its own background, and supplies the row painting, click
 * test and column measuring that go with them. makeListTableView configures the view and ends in
 * makeViewportOpaque, whose event filter looks up the surface beneath through surfaceUnder and
 * fills it before the rows are drawn. The painting functions read the theme on each call, so they
 * hold no colours of their own. The measuring functions work from fonts and texts alone; the one
 * state shared between calls is the table of date widths, which a mutex guards.
 */
#include "manager/widgets/list_table.h"

#include "format/format.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>

namespace tavimo {

namespace {

// What lies under a widget, as the style sheet's properties paint it: the colour, and the rounded box it is
// drawn in (none for a plain surface).
struct Surface {
    QColor colour;
    const QWidget* box = nullptr;
    qreal radius = 0;
};

// Walks up from the parent, so marks on the widget itself are ignored, and the nearest marked
// ancestor decides. The window is still examined before the walk stops there. On one widget,
// "card" wins over "dialog", and both win over "surface".
Surface surfaceUnder(const QWidget* widget) {
    const ThemeData& theme = ThemeScope::of(widget);
    for (const QWidget* w = widget->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->property("card").toBool())
            return {theme.colors.surface, w, theme.radii.card};
        if (w->property("dialog").toBool())
            return {theme.colors.surface, w, theme.radii.dialog};
        const QString surface = w->property("surface").toString();
        if (surface == QLatin1String("page"))
            return {theme.colors.background};
        if (surface == QLatin1String("surface"))
            return {theme.colors.surface};
        if (surface == QLatin1String("container"))
            return {theme.colors.surfaceContainer};
    }
    return {theme.colors.background};  // the page card's colour, behind every page
}

// Belongs to the viewport it filters, so it needs no other owner and goes when the viewport does.
class OpaqueViewport : public QObject {
public:
    explicit OpaqueViewport(QWidget* viewport) : QObject(viewport) { viewport->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* viewport = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
            follow(viewport);
            break;
        case QEvent::Paint:
            // Before the view's own paint (this filter comes first): the surface, then the rows over it.
            if (viewport->testAttribute(Qt::WA_OpaquePaintEvent)) {
                QPainter p(viewport);
                p.fillRect(static_cast<QPaintEvent*>(event)->rect(), surfaceUnder(viewport).colour);
            }
            break;
        default:
            break;
        }
        // False lets the event go on to the view, which still has to lay out and paint its rows.
        return false;
    }

private:
    static void follow(QWidget* viewport) {
        // Opaque only where the viewport lies wholly inside the rounded box under it (inside its 1 px border):
        // its square corners would otherwise paint over the box's round ones.
        const Surface under = surfaceUnder(viewport);
        bool inside = true;
        if (under.box && under.radius > 0) {
            QPainterPath shape;
            // A 400 by 300 box gives a shape from (1, 1) to (399, 299). A viewport that fills the
            // box fails the test, while one set far enough in from the corners passes.
            shape.addRoundedRect(QRectF(under.box->rect()).adjusted(1, 1, -1, -1), under.radius, under.radius);
            inside = shape.contains(QRectF(QRect(viewport->mapTo(under.box, QPoint(0, 0)), viewport->size())));
        }
        // Acts only when the answer flips, so a resize that changes nothing here asks for no extra
        // repaint.
        if (viewport->testAttribute(Qt::WA_OpaquePaintEvent) != inside) {
            viewport->setAttribute(Qt::WA_OpaquePaintEvent, inside);
            viewport->update();
        }
    }
};

}  // namespace

void makeViewportOpaque(QAbstractScrollArea* view) {
    QWidget* viewport = view->viewport();
    viewport->setAutoFillBackground(false);
    new OpaqueViewport(viewport);
}

QListView* makeListTableView(const QString& objectName, const QString& accessibleName, QWidget* parent) {
    auto* view = new QListView(parent);
    view->setObjectName(objectName);
    view->setAccessibleName(accessibleName);
    // The view may take one row's size for all of them, so the delegate must give every row the
    // same height.
    view->setUniformItemSizes(true);
    view->setMouseTracking(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    makeViewportOpaque(view);
    return view;
}

// A chosen row keeps its own tint under the mouse, as `chosen` is tested first.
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
    // QRect::bottom() is the last pixel row: for top 0 and height 48 it is 47, so the line runs
    // along 47.5 and fills exactly that row. The tint above ends at 47 and does not run under it.
    p->drawLine(QPointF(r.left() + 8, r.bottom() + 0.5), QPointF(r.right() - 8, r.bottom() + 0.5));
    p->restore();
}

// The result is the event passed in, so it is valid only while that event is being handled.
// Whether the release fell inside the row is left to the caller.
const QMouseEvent* rowClick(const QEvent* event) {
    if (event->type() != QEvent::MouseButtonRelease)
        return nullptr;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton ? mouse : nullptr;
}

// Scans inward from both ends, so middle words drop out: in "Anita Rao Desai" the first word ends
// at 5 and the last starts at 10, giving "Anita D…". With one word, or none, the two positions
// meet and the trimmed name is returned whole.
QString nameFloorText(const QString& name) {
    // Without splitting: a book of 100,000 names passes here as it loads.
    const QStringView text = QStringView(name).trimmed();
    qsizetype firstEnd = 0;
    while (firstEnd < text.size() && !text[firstEnd].isSpace())
        ++firstEnd;
    qsizetype lastStart = text.size();
    while (lastStart > firstEnd && !text[lastStart - 1].isSpace())
        --lastStart;
    if (lastStart <= firstEnd || lastStart >= text.size())
        return text.left(firstEnd).toString();
    QString out = text.left(firstEnd).toString();
    out.append(QLatin1Char(' ')).append(text.mid(lastStart, 1)).append(QChar(0x2026));
    return out;
}

std::pair<QRect, QRect> foldedLines(const QRect& cell, const QFont& upper, const QFont& lower) {
    const int top = QFontMetrics(upper).height();
    const int bottom = QFontMetrics(lower).height();
    // In a cell 48 high with lines of 17 and 15, the pair starts 8 below the top and the second
    // line at 25. Lines taller together than the cell stick out above and below it.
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

// Sums cached advances, measuring each character once per object. A surrogate is half a character
// with no advance of its own, so such a text gets no estimate.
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

// Compares sums with sums, never with the measured width: after a sum of 70, a text adding up to
// 65 or 70 is skipped. The starting -1 lets even an empty first text through. A text without an
// estimate is always measured.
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
    // A hint 190 wide gives 262; with `least` at 240, a hint of 100 gives 172 and so 240.
    return std::max(least, box->fontMetrics().horizontalAdvance(box->placeholderText()) + insets);
}

int dateColumnWidth(const QFont& font, const QString& heading) {
    // The same for every list, whatever rows it holds: written and measured once per font and heading, not
    // at each batch of rows a list takes in (twelve dates shaped each time). Lists fit their columns on
    // worker threads too.
    static QMutex lock;
    static QHash<QString, int> measured;
    const QString key = font.key() + QLatin1Char('\n') + heading;
    {
        // The lock is released before measuring, so other threads need not wait for it. Two
        // threads may then measure the same key, which costs time but stores the same width.
        const QMutexLocker hold(&lock);
        if (const auto found = measured.constFind(key); found != measured.cend())
            return *found;
    }
    QStringList days;
    // Every month has a 28th, so all twelve dates are valid.
    for (int month = 1; month <= 12; ++month)
        days << Fmt::date(Fmt::ymd(QDate(2026, month, 28)));
    const int width = numberColumnWidth(font, days, heading);
    const QMutexLocker hold(&lock);
    measured.insert(key, width);
    return width;
}

}  // namespace tavimo
