/*
 * Lays out a day's bookings as blocks in one column per employee, with the hours running down. The
 * constructor settles what depends on the data: the hours shown, each block's place, and an order
 * by start within each column. Painting and tooltips then both look blocks up through
 * blocksBetween(), and the names row takes its columns from the same columnLeft() as the grid, so
 * they line up. Box pictures and shortened texts are kept between paints. DayGridView puts the
 * count of unassigned bookings, the names and the scrolling grid together.
 */
#include "manager/front_desk/bookings/day_grid.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "theme/status_colors.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"

#include <QHelpEvent>
#include <algorithm>
#include <QJsonArray>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// The names above the columns, lined up with the grid's columns.
class NamesRow : public QWidget {
public:
    NamesRow(QStringList names, QWidget* parent) : QWidget(parent), m_names(std::move(names)) {
        setFixedHeight(QFontMetrics(ThemeData::font(TextRole::LabelLarge)).height() + 16);
    }
    int rightInset = 0;  // the scroll bar's width under it

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_names.isEmpty())
            return;
        const ThemeData& theme = ThemeScope::of(this);
        QPainter p(this);
        QFont font = ThemeData::font(TextRole::LabelLarge);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(theme.colors.onSurface);
        const int n = int(m_names.size());
        // The row reaches over the scroll bar while the grid beneath stops before it. Without the
        // inset the names would drift to the right of their columns.
        const int gridWidth = width() - rightInset;
        for (int i = 0; i < n; ++i) {
            const int left = DayGrid::columnLeft(i, n, gridWidth);
            const int w = DayGrid::columnLeft(i + 1, n, gridWidth) - left;
            const QRectF cell(left + 8, 8, w - 16, height() - 16);
            p.drawText(cell, Qt::AlignCenter,
                       QFontMetrics(font).elidedText(m_names[i], Qt::ElideRight, int(cell.width())));
        }
    }

private:
    QStringList m_names;
};

// A tooltip shows markup when its text looks like markup: a text that does is escaped and marked as rich
// text, so it shows as typed; any other is shown as it is ("&" stays "&").
QString plainTip(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    // The pre style keeps spaces as typed and the text on one line, as rich text would otherwise
    // fold and wrap it.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace

// Works out everything about a block except its column, which the constructor adds. None means
// there is no start to place it by.
std::optional<DayGrid::Block> DayGrid::block(const QJsonObject& booking, int firstHour) {
    const std::optional<QDateTime> start = Fmt::parse(booking.value(QLatin1String("scheduledStartAt")));
    if (!start)
        return std::nullopt;
    Block b;
    b.bookingId = json::id(booking.value(QLatin1String("id"))).value_or(-1);
    const QTime t = start->time();
    // Minutes since the first hour shown, turned into pixels: a 10:30 start on a grid from 9 is 90
    // minutes, so 1.5 hour heights down.
    b.top = ((t.hour() - firstHour) * 60 + t.minute()) / 60.0 * hourHeight;
    const int minutes = booking.value(QLatin1String("durationMinutes")).toInt();
    // At least 28 pixels, so a short booking, or one whose missing duration reads as 0, still has
    // room for its line of text.
    b.height = qMax(28.0, minutes / 60.0 * hourHeight);
    const QString status = booking.value(QLatin1String("status")).toString();
    b.colour = StatusColors::booking(status);
    b.text = Fmt::time(booking.value(QLatin1String("scheduledStartAt"))) + QLatin1Char(' ') +
             booking.value(QLatin1String("customer")).toObject().value(QLatin1String("name")).toString();
    QStringList services;
    for (const QJsonValue& s : booking.value(QLatin1String("services")).toArray())
        services << s.toObject().value(QLatin1String("name")).toString();
    b.tooltip = json::text(booking.value(QLatin1String("ref"))) + QStringLiteral(" \u00b7 ") +
                services.join(QStringLiteral(", ")) + QStringLiteral(" \u00b7 ") + Fmt::label(status);
    return b;
}

DayGrid::DayGrid(const QList<QJsonObject>& bookings, const QList<QJsonObject>& employees, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dayGrid"));
    // An employee without an id still takes a place, as -1, so that columns stay in step with the
    // names above them.
    for (const QJsonObject& e : employees)
        m_employeeIds << json::id(e.value(QLatin1String("id"))).value_or(-1);
    // The hours: 9 to 20 at least, widened to every scheduled start (cancelled ones too).
    for (const QJsonObject& b : bookings) {
        const std::optional<QDateTime> start = Fmt::parse(b.value(QLatin1String("scheduledStartAt")));
        if (!start)
            continue;
        // The hour after the start is included too: with 9 as the first hour, a 21:40 start makes
        // the last one 22 and the grid 14 rows high. This loop has to finish before any block is
        // made, because tops are measured from the first hour.
        const int h = start->time().hour();
        m_first = qMin(m_first, h);
        m_last = qMax(m_last, h + 1);
    }
    for (const QJsonObject& b : bookings) {
        // Cancelled bookings are not drawn, nor counted as unassigned.
        if (b.value(QLatin1String("status")).toString() == QLatin1String("cancelled"))
            continue;
        std::optional<Block> placed = block(b, m_first);
        if (!placed)
            continue;  // unscheduled (or an unreadable start): neither drawn nor counted
        std::optional<qint64> employee;
        // The first service that names an employee decides the column, so a booking shared by two
        // employees appears under the first one.
        for (const QJsonValue& s : b.value(QLatin1String("services")).toArray())
            if ((employee = json::id(s.toObject().value(QLatin1String("employeeId")))))
                break;
        const int column = employee ? int(m_employeeIds.indexOf(*employee)) : -1;
        // Covers both a booking that names no employee and one whose employee is not in the list
        // given.
        if (column < 0) {
            ++m_unassigned;
            continue;
        }
        placed->column = column;
        m_blocks << *placed;
    }
    // For each column, the positions of its blocks in m_blocks and the height of its tallest
    // block; blocksBetween() needs both.
    m_byTop.resize(columns());
    m_tallest.fill(0, columns());
    for (int i = 0; i < m_blocks.size(); ++i) {
        m_byTop[m_blocks[i].column] << i;
        m_tallest[m_blocks[i].column] = qMax(m_tallest[m_blocks[i].column], m_blocks[i].height);
    }
    // Its binary search relies on this order. Blocks with equal tops keep the order of the
    // bookings.
    for (QList<int>& column : m_byTop)
        std::stable_sort(column.begin(), column.end(), [this](int a, int b) { return m_blocks[a].top < m_blocks[b].top; });
    m_texts.resize(m_blocks.size());
    // A width of -1 marks a text that has not been cut yet.
    m_textWidths.fill(-1, m_blocks.size());
    // The ground between the blocks is not painted here, so the grid must not claim to fill its
    // area.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Both end hours have a row, so 9 to 20 is 12 rows. With no employees, room for one column is
// kept.
QSize DayGrid::sizeHint() const { return {timeColumn + 160 * qMax(1, columns()), (m_last - m_first + 1) * hourHeight}; }
QSize DayGrid::minimumSizeHint() const { return {timeColumn + 60 * qMax(1, columns()), (m_last - m_first + 1) * hourHeight}; }

// Each edge is worked out from the full width, not by adding up rounded column widths, so no
// pixels are left over: 100 pixels for 3 columns give edges at 0, 33, 66 and 100. Passing the
// column count as the column gives the right edge of the last one. The product is taken in 64 bits
// to avoid overflow.
int DayGrid::columnLeft(int column, int columns, int width) {
    if (columns <= 0)
        return timeColumn;
    return timeColumn + int(qint64(qMax(0, width - timeColumn)) * column / columns);
}

QRectF DayGrid::columnRect(int column) const {
    if (columns() == 0)
        return {};
    const int left = columnLeft(column, columns(), width());
    return {qreal(left), 0, qreal(columnLeft(column + 1, columns(), width()) - left),
            qreal((m_last - m_first + 1) * hourHeight)};
}

// Leaves 4 pixels free on each side and cuts off what runs past the last hour, so the box ends
// where the grid does.
QRectF DayGrid::blockBox(const Block& block, const QRectF& column) const {
    return QRectF(column.left() + 4, block.top, column.width() - 8, block.height).intersected(column);
}

QList<int> DayGrid::blocksBetween(int column, qreal top, qreal bottom) const {
    QList<int> out;
    if (column < 0 || column >= m_byTop.size())
        return out;
    const QList<int>& order = m_byTop[column];
    // A block reaches `top` only if it starts less than the column's tallest block above it.
    const qreal from = top - m_tallest[column];
    // With a tallest block of 120 and a top of 300, the search starts at blocks placed from 180
    // on. The loop then drops those that end before 300 and stops at the first that starts at or
    // below the bottom.
    auto it = std::lower_bound(order.begin(), order.end(), from,
                               [this](int index, qreal y) { return m_blocks[index].top < y; });
    for (; it != order.end() && m_blocks[*it].top < bottom; ++it)
        if (m_blocks[*it].top + m_blocks[*it].height > top)
            out << *it;
    // Back to the order of the bookings, so overlapping blocks are stacked the same way whichever
    // part is repainted.
    std::sort(out.begin(), out.end());
    return out;
}

// An empty rectangle when the booking has no block, such as a cancelled or unassigned one.
QRectF DayGrid::blockRect(qint64 bookingId) const {
    for (const Block& b : m_blocks)
        if (b.bookingId == bookingId)
            return blockBox(b, columnRect(b.column));
    return {};
}

QString DayGrid::tooltipAt(const QPointF& point) const {
    int best = -1;
    for (int c = 0; c < columns(); ++c) {
        const QRectF box = columnRect(c);
        if (point.x() < box.left() || point.x() > box.right())
            continue;
        // The band is a pixel wider each way because blocksBetween() leaves out blocks that merely
        // touch its ends; contains() makes the exact test. The highest position wins, as that
        // block is painted last and lies on top.
        for (const int i : blocksBetween(c, point.y() - 1, point.y() + 1))
            if (i > best && blockBox(m_blocks[i], box).contains(point))
                best = i;
    }
    return best >= 0 ? m_blocks[best].tooltip : QString();
}

QStringList DayGrid::hourLabels() const {
    QStringList out;
    for (int h = m_first; h <= m_last; ++h)
        out << Fmt::clockTime(h);  // as every other time of the program reads
    return out;
}

bool DayGrid::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tooltipAt(help->pos());
        // Hides the tip of the block the pointer has just left.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), plainTip(tip), this);
        return true;
    }
    return QWidget::event(event);
}

const QPixmap& DayGrid::boxPixmap(const QSize& size, const QColor& colour, const QColor& background,
                                  qreal ratio) const {
    // Background and pixel ratio are not part of the key, so a change of either empties the cache.
    if (background != m_boxesBackground || ratio != m_boxesRatio) {
        m_boxes.clear();
        m_boxesBackground = background;
        m_boxesRatio = ratio;
    }
    // Width in the top 16 bits, height in the next 16 and the colour in the lower 32. Blocks of
    // equal size and colour share one picture.
    const quint64 key = (quint64(size.width() & 0xffff) << 48) | (quint64(size.height() & 0xffff) << 32) | colour.rgba();
    auto found = m_boxes.find(key);
    if (found != m_boxes.end())
        return *found;
    // Made in device pixels: at a ratio of 1.5, a box of 120 by 60 gets 180 by 90.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    QPainterPath shape;
    shape.addRoundedRect(r, 8, 8);
    // The tint laid over the page, opaque: a later block hides the one it overlaps.
    p.fillPath(shape, tokens::over(colour, 0.15, background));
    // Clipped to the rounded shape, so the 3-pixel stripe on the left follows its corners.
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, 3, r.height()), colour);
    p.end();
    // Use the returned picture before the next call, which may empty or rearrange the cache.
    return *m_boxes.insert(key, pixmap);
}

const QStaticText& DayGrid::cutText(int index, int width, const QFont& font) const {
    // Only the width is compared, so callers must pass the same font each time, as paintEvent()
    // does.
    if (m_textWidths[index] != width) {
        QStaticText text(QFontMetrics(font).elidedText(m_blocks[index].text, Qt::ElideRight, width));
        // Keeps a customer name that looks like markup from being read as such. Set before
        // prepare(), which lays the text out.
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), font);
        m_texts[index] = text;
        m_textWidths[index] = width;
    }
    return m_texts[index];
}

void DayGrid::paintEvent(QPaintEvent* event) {
    // Only what the scroll area shows is drawn: a busy day has thousands of blocks in its columns.
    const QRect exposed = event->rect();
    const ThemeData& theme = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(ThemeData::font(TextRole::LabelMedium));
    p.setPen(theme.colors.onSurfaceVariant);
    const QStringList hours = hourLabels();
    for (int i = 0; i < hours.size(); ++i) {
        const QRect cell(0, i * hourHeight, timeColumn - 8, hourHeight);
        if (cell.intersects(exposed))
            p.drawText(cell, Qt::AlignTop | Qt::AlignRight, hours[i]);
    }
    // Without employees the hours alone are shown.
    if (columns() == 0)
        return;

    // The lines on whole pixels, unsmoothed: an hour's line across every column, then each column's edge.
    const QColor line = theme.colors.outline;
    const int gridBottom = (m_last - m_first + 1) * hourHeight;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(tokens::withOpacity(line, 0.5), 1));
    for (int i = 0; i < hours.size(); ++i)
        if (i * hourHeight >= exposed.top() && i * hourHeight <= exposed.bottom())
            p.drawLine(QPoint(timeColumn, i * hourHeight), QPoint(width(), i * hourHeight));
    p.setPen(QPen(line, 1));
    for (int c = 0; c < columns(); ++c) {
        const int x = columnLeft(c, columns(), width());
        if (x >= exposed.left() && x <= exposed.right())
            p.drawLine(QPoint(x, 0), QPoint(x, gridBottom));
    }

    QFont text = ThemeData::font(TextRole::LabelMedium);
    text.setPixelSize(12);
    text.setWeight(QFont::DemiBold);
    p.setFont(text);
    p.setPen(theme.colors.onSurface);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal ratio = devicePixelRatioF();
    for (int c = 0; c < columns(); ++c) {
        const QRect box = columnRect(c).toRect();
        if (!box.intersects(exposed))
            continue;
        // Keeps a block that runs past the last hour inside the grid.
        p.setClipRect(box);
        // QRect's bottom() is the last row inside it, hence the added 1: a rectangle of height 100
        // from 0 has its bottom at 99.
        for (const int i : blocksBetween(c, exposed.top(), exposed.bottom() + 1)) {
            const Block& b = m_blocks[i];
            // Both edges are rounded and then subtracted, so blocks that meet share an edge
            // without a gap. A top of 30.4 and a height of 45.3 give 30 to 76, so 46 pixels.
            const QRect r(box.left() + 4, qRound(b.top), box.width() - 8, qRound(b.top + b.height) - qRound(b.top));
            if (!r.intersects(exposed) || r.width() <= 0 || r.height() <= 0)
                continue;
            p.drawPixmap(r.topLeft(), boxPixmap(r.size(), b.colour, theme.colors.background, ratio));
            // On the left, 6 pixels of padding after the 3-pixel stripe.
            const QRectF inner = QRectF(r).adjusted(6 + 3, 3, -6, -3);
            p.drawStaticText(inner.topLeft(), cutText(i, int(inner.width()), text));
        }
    }
}

DayGridView::DayGridView(const QList<QJsonObject>& bookings, const QList<QJsonObject>& employees, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dayGridView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Made without a parent, because setWidget() below hands it to the scroll area.
    m_grid = new DayGrid(bookings, employees);
    if (m_grid->unassigned() > 0) {
        m_unassigned = new QLabel(QString::number(m_grid->unassigned()) +
                                      QStringLiteral(" appointment(s) without an employee"),
                                  this);
        m_unassigned->setObjectName(QStringLiteral("unassigned"));
        m_unassigned->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(tokens::warning).name()));
        column->addWidget(m_unassigned);
    }
    // The same list in the same order as the grid's employees, so each name stands over its own
    // column.
    QStringList names;
    for (const QJsonObject& e : employees)
        names << e.value(QLatin1String("name")).toString();
    auto* namesRow = new NamesRow(names, this);
    column->addWidget(namesRow);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dayGridScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The grid takes the viewport's width, but no less than its minimum size hint.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the width left for the columns does not depend on how many hours there are.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setWidget(m_grid);
    // setWidget() turns on background filling for the grid, so turning it off has to come after
    // that call.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
    // Taken from the size hint, since the bar has not been laid out yet.
    namesRow->rightInset = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
    column->addWidget(m_scroll, 1);
}

}  // namespace tavimo
