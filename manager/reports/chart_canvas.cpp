#include "manager/reports/chart_canvas.h"

#include "theme/tavimo_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tavimo {
namespace {
// The gap between the plot's bottom edge and its category labels, and between a value label and the plot.
constexpr qreal kLabelGap = 4;
constexpr qreal kTickGap = 6;
}  // namespace

ChartCanvas::ChartCanvas(QMargins reserve, QWidget* parent) : QWidget(parent), m_reserve(reserve) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
}

QFont ChartCanvas::labelFont() { return ThemeData::font(TextRole::LabelSmall); }

void ChartCanvas::setCategories(int count, Categories placement) {
    m_count = std::max(0, count);
    m_placement = placement;
    invalidate();
}

void ChartCanvas::setValueRange(qreal bottom, qreal top) {
    const bool usable = std::isfinite(bottom) && std::isfinite(top) && top > bottom;
    m_bottom = usable ? bottom : 0;
    m_top = usable ? top : 1;
    invalidate();
}

void ChartCanvas::setValueAxis(QList<Tick> ticks, bool grid, const QColor& labelColour, const QColor& gridColour) {
    m_ticks = std::move(ticks);
    m_grid = grid;
    m_tickColour = labelColour;
    m_gridColour = gridColour;
    invalidate();
}

void ChartCanvas::setLabels(QList<Label> labels, const QColor& colour) {
    m_labels = std::move(labels);
    m_labelColour = colour;
    invalidate();
}

void ChartCanvas::setBars(QList<Bar> bars, qreal width) {
    m_bars = std::move(bars);
    m_barWidth = width;
    invalidate();
}

void ChartCanvas::invalidate() {
    m_dirty = true;
    update();
}

QRectF ChartCanvas::plot() const {
    ensureLayout();
    return m_plot;
}

QPointF ChartCanvas::position(qreal at, qreal value) const {
    const QRectF p = QRectF(rect()).marginsRemoved(QMarginsF(m_reserve));
    qreal share = 0;
    if (m_placement == Categories::Bands)
        share = (at + 0.5) / std::max(1, m_count);
    else
        share = at / std::max(1, m_count - 1);
    // Clamped far outside the plot: a value a thousand plots high still maps to a finite pixel.
    const qreal up = std::clamp((value - m_bottom) / (m_top - m_bottom), -1000.0, 1000.0);
    return {p.left() + share * p.width(), p.bottom() - up * p.height()};
}

QList<QRectF> ChartCanvas::barRects() const {
    ensureLayout();
    return m_barRects;
}

QList<QRectF> ChartCanvas::labelRects() const {
    ensureLayout();
    return m_labelRects;
}

QList<QRectF> ChartCanvas::valueLabelRects() const {
    ensureLayout();
    return m_tickRects;
}

void ChartCanvas::ensureLayout() const {
    // The geometry is a cache of what the data and size give; working it out changes nothing one sees.
    if (m_dirty)
        const_cast<ChartCanvas*>(this)->layout();
}

void ChartCanvas::layout() {
    m_dirty = false;
    m_barRects.clear();
    m_labelRects.clear();
    m_tickRects.clear();
    m_tickTexts.clear();
    m_gridLines.clear();
    m_plot = QRectF(rect()).marginsRemoved(QMarginsF(m_reserve));
    if (m_plot.width() <= 0 || m_plot.height() <= 0) {
        m_plot = QRectF();  // too small to draw in: nothing is laid out, nothing painted
        return;
    }
    const QFontMetricsF metrics(labelFont());

    for (const Label& label : m_labels) {
        const qreal x = position(label.at, 0).x();
        const qreal width = metrics.horizontalAdvance(label.text) + 2;
        // Centred under its category, but whole: the last day of a line sits on the plot's right edge,
        // and half its label would stand outside the widget.
        const qreal left = std::max(0.0, std::min(x - width / 2, qreal(this->width()) - width));
        m_labelRects << QRectF(left, m_plot.bottom() + kLabelGap, width, metrics.height());
    }

    for (const Tick& tick : m_ticks) {
        const qreal y = position(0, tick.value).y();
        if (m_grid) {
            const qreal crisp = std::floor(y) + 0.5;  // a 1 px line on a pixel row, not smeared over two
            m_gridLines << QLineF(m_plot.left(), crisp, m_plot.right(), crisp);
        }
        const qreal width = metrics.horizontalAdvance(tick.text) + 2;
        const QRectF at(m_plot.left() - kTickGap - width, y - metrics.height() / 2, width, metrics.height());
        // A value label at the plot's foot (the money chart's 0) would stand on the first day's label;
        // its grid line still marks the value.
        if (std::any_of(m_labelRects.begin(), m_labelRects.end(), [&](const QRectF& r) { return r.intersects(at); }))
            continue;
        m_tickRects << at;
        m_tickTexts << tick.text;
    }

    if (!m_bars.isEmpty()) {
        const int spaces = m_placement == Categories::Bands ? m_count : m_count - 1;
        const qreal room = m_plot.width() / std::max(1, spaces);
        const qreal width = std::min(m_barWidth, room * 0.9);
        const qreal base = std::clamp(position(0, 0).y(), m_plot.top(), m_plot.bottom());
        for (const Bar& bar : m_bars) {
            const QPointF top = position(bar.at, bar.value);
            // A bar ends at the plot's edge; one of 0 or less is no bar at all.
            const qreal y = std::clamp(top.y(), m_plot.top(), base);
            m_barRects << QRectF(QPointF(top.x() - width / 2, y), QPointF(top.x() + width / 2, base));
        }
    }
    layoutPlot();
}

void ChartCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_dirty = true;
}

void ChartCanvas::paintEvent(QPaintEvent*) {
    ensureLayout();
    if (m_plot.isEmpty())
        return;
    QPainter painter(this);
    if (!m_gridLines.isEmpty()) {
        painter.setPen(QPen(m_gridColour, 1));
        painter.drawLines(m_gridLines);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    paintPlot(painter);

    painter.setPen(Qt::NoPen);
    for (int i = 0; i < int(m_barRects.size()); ++i) {
        const QRectF r = m_barRects.at(i);
        if (r.height() <= 0)
            continue;
        const qreal radius = std::min({barRadius, r.width() / 2, r.height() / 2});
        painter.setBrush(m_bars.at(i).colour);
        painter.drawRoundedRect(r, radius, radius);
    }

    painter.setFont(labelFont());
    painter.setPen(m_tickColour);
    for (int i = 0; i < int(m_tickRects.size()); ++i)
        painter.drawText(m_tickRects.at(i), Qt::AlignRight | Qt::AlignVCenter, m_tickTexts.at(i));
    painter.setPen(m_labelColour);
    for (int i = 0; i < int(m_labelRects.size()); ++i)
        painter.drawText(m_labelRects.at(i), Qt::AlignCenter, m_labels.at(i).text);
}

}  // namespace tavimo
