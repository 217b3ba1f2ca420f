#include "manager/front_desk/bookings/day_grid.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "theme/status_colors.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"

#include <QHelpEvent>
#include <QJsonArray>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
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
        const qreal w = qreal(width() - DayGrid::timeColumn - rightInset) / m_names.size();
        for (int i = 0; i < m_names.size(); ++i) {
            const QRectF cell(DayGrid::timeColumn + i * w + 8, 8, w - 16, height() - 16);
            p.drawText(cell, Qt::AlignCenter,
                       QFontMetrics(font).elidedText(m_names[i], Qt::ElideRight, int(cell.width())));
        }
    }

private:
    QStringList m_names;
};

}  // namespace

std::optional<DayGrid::Block> DayGrid::block(const QJsonObject& booking, int firstHour) {
    const std::optional<QDateTime> start = Fmt::parse(booking.value(QLatin1String("scheduledStartAt")));
    if (!start)
        return std::nullopt;
    Block b;
    b.bookingId = json::id(booking.value(QLatin1String("id"))).value_or(-1);
    const QTime t = start->time();
    b.top = ((t.hour() - firstHour) * 60 + t.minute()) / 60.0 * hourHeight;
    const int minutes = booking.value(QLatin1String("durationMinutes")).toInt();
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
    for (const QJsonObject& e : employees)
        m_employeeIds << json::id(e.value(QLatin1String("id"))).value_or(-1);
    // The hours: 9 to 20 at least, widened to every scheduled start (cancelled ones too).
    for (const QJsonObject& b : bookings) {
        const std::optional<QDateTime> start = Fmt::parse(b.value(QLatin1String("scheduledStartAt")));
        if (!start)
            continue;
        const int h = start->time().hour();
        m_first = qMin(m_first, h);
        m_last = qMax(m_last, h + 1);
    }
    for (const QJsonObject& b : bookings) {
        if (b.value(QLatin1String("status")).toString() == QLatin1String("cancelled"))
            continue;
        std::optional<Block> placed = block(b, m_first);
        if (!placed)
            continue;  // unscheduled (or an unreadable start): neither drawn nor counted
        std::optional<qint64> employee;
        for (const QJsonValue& s : b.value(QLatin1String("services")).toArray())
            if ((employee = json::id(s.toObject().value(QLatin1String("employeeId")))))
                break;
        const int column = employee ? int(m_employeeIds.indexOf(*employee)) : -1;
        if (column < 0) {
            ++m_unassigned;
            continue;
        }
        placed->column = column;
        m_blocks << *placed;
    }
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize DayGrid::sizeHint() const { return {timeColumn + 160 * qMax(1, columns()), (m_last - m_first + 1) * hourHeight}; }
QSize DayGrid::minimumSizeHint() const { return {timeColumn + 60 * qMax(1, columns()), (m_last - m_first + 1) * hourHeight}; }

QRectF DayGrid::columnRect(int column) const {
    if (columns() == 0)
        return {};
    const qreal w = qreal(width() - timeColumn) / columns();
    return {timeColumn + column * w, 0, w, qreal((m_last - m_first + 1) * hourHeight)};
}

QRectF DayGrid::blockRect(qint64 bookingId) const {
    for (const Block& b : m_blocks)
        if (b.bookingId == bookingId) {
            const QRectF c = columnRect(b.column);
            return QRectF(c.left() + 4, b.top, c.width() - 8, b.height).intersected(c);
        }
    return {};
}

QString DayGrid::tooltipAt(const QPointF& point) const {
    for (auto it = m_blocks.crbegin(); it != m_blocks.crend(); ++it) {
        const QRectF c = columnRect(it->column);
        if (QRectF(c.left() + 4, it->top, c.width() - 8, it->height).intersected(c).contains(point))
            return it->tooltip;
    }
    return {};
}

QStringList DayGrid::hourLabels() const {
    QStringList out;
    for (int h = m_first; h <= m_last; ++h)
        out << QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
    return out;
}

bool DayGrid::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tooltipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip.toHtmlEscaped(), this);  // plain text, never markup
        return true;
    }
    return QWidget::event(event);
}

void DayGrid::paintEvent(QPaintEvent* event) {
    // Only what the scroll area shows is drawn: a busy day has thousands of blocks in its columns.
    const QRectF exposed = event->rect();
    const ThemeData& theme = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont label = ThemeData::font(TextRole::LabelMedium);
    p.setFont(label);
    p.setPen(theme.colors.onSurfaceVariant);
    const QStringList hours = hourLabels();
    for (int i = 0; i < hours.size(); ++i)
        p.drawText(QRect(0, i * hourHeight, timeColumn - 8, hourHeight), Qt::AlignTop | Qt::AlignRight, hours[i]);
    const QColor line = theme.colors.outline;
    for (int c = 0; c < columns(); ++c) {
        const QRectF box = columnRect(c);
        if (!box.intersects(exposed))
            continue;
        p.save();
        p.setClipRect(box);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(tokens::withOpacity(line, 0.5), 1));
        for (int i = 0; i < hours.size(); ++i)
            p.drawLine(QPointF(box.left(), i * hourHeight), QPointF(box.right(), i * hourHeight));
        p.setPen(QPen(line, 1));
        p.drawLine(QPointF(box.left(), 0), QPointF(box.left(), box.bottom()));
        p.setRenderHint(QPainter::Antialiasing, true);
        QFont text = ThemeData::font(TextRole::LabelMedium);
        text.setPixelSize(12);
        text.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(text);
        for (const Block& b : m_blocks) {
            if (b.column != c)
                continue;
            const QRectF r(box.left() + 4, b.top, box.width() - 8, b.height);
            if (!r.intersects(exposed))
                continue;
            QPainterPath shape;
            shape.addRoundedRect(r, 8, 8);
            // The tint laid over the page, opaque: a later block hides the one it overlaps.
            p.fillPath(shape, tokens::over(b.colour, 0.15, theme.colors.background));
            p.save();
            p.setClipPath(shape, Qt::IntersectClip);
            p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), b.colour);
            p.restore();
            p.setFont(text);
            p.setPen(theme.colors.onSurface);
            const QRectF inner = r.adjusted(6 + 3, 3, -6, -3);
            p.drawText(QRectF(inner.left(), inner.top(), inner.width(), metrics.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(b.text, Qt::ElideRight, int(inner.width())));
        }
        p.restore();
    }
}

DayGridView::DayGridView(const QList<QJsonObject>& bookings, const QList<QJsonObject>& employees, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dayGridView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_grid = new DayGrid(bookings, employees);
    if (m_grid->unassigned() > 0) {
        m_unassigned = new QLabel(QString::number(m_grid->unassigned()) +
                                      QStringLiteral(" appointment(s) without an employee"),
                                  this);
        m_unassigned->setObjectName(QStringLiteral("unassigned"));
        m_unassigned->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(tokens::warning).name()));
        column->addWidget(m_unassigned);
    }
    QStringList names;
    for (const QJsonObject& e : employees)
        names << e.value(QLatin1String("name")).toString();
    auto* namesRow = new NamesRow(names, this);
    column->addWidget(namesRow);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dayGridScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setWidget(m_grid);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
    namesRow->rightInset = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
    column->addWidget(m_scroll, 1);
}

}  // namespace tavimo
