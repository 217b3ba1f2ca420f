#pragma once
// The plain widget the dashboard's charts paint on: a plot rectangle inside fixed room for the axis labels
// (so charts side by side line up), the mapping of categories and values to pixels, the value labels left
// of the plot with optional grid lines, the category labels each centred under its category, and bars
// with rounded corners. A chart that draws more (lines, a ring) works it out in layoutPlot() and paints it
// in paintPlot().
//
// Every rectangle, line and path is worked out once after a change of size or data, on the first paint or
// query after it; a paint with nothing changed only draws what is already there.

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QMargins>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tavimo {

class ChartCanvas : public QWidget {
public:
    struct Bar {
        int at = 0;
        qreal value = 0;
        QColor colour;
    };
    struct Label {
        qreal at = 0;
        QString text;
    };
    struct Tick {
        qreal value = 0;
        QString text;
    };
    // Points: category 0 on the plot's left edge and the last on its right (a line through the days).
    // Bands: equal bands across the plot, each category in the middle of its own (bars).
    enum class Categories { Points, Bands };
    static constexpr qreal barRadius = 3;

    explicit ChartCanvas(QMargins reserve, QWidget* parent = nullptr);

    void setCategories(int count, Categories placement);
    // The values from the plot's bottom edge to its top (an empty or upside-down range reads as 0 to 1).
    void setValueRange(qreal bottom, qreal top);
    // Labels left of the plot at their values, and a grid line across it at each when `grid`. A label that
    // would overlap a category label is left out.
    void setValueAxis(QList<Tick> ticks, bool grid, const QColor& labelColour, const QColor& gridColour);
    // Category labels, each centred under its category (moved in from the widget's edge to be whole).
    void setLabels(QList<Label> labels, const QColor& colour);
    // Bars from 0 up to their value, `width` px wide (narrower when a category's room is).
    void setBars(QList<Bar> bars, qreal width);

    // The plot, in the widget's coordinates.
    QRectF plot() const;
    // Where value `value` of category `at` is drawn (values outside the range land outside the plot).
    QPointF position(qreal at, qreal value) const;
    // Where each bar, category label and value label is painted, in the widget's coordinates.
    QList<QRectF> barRects() const;
    QList<QRectF> labelRects() const;
    QList<QRectF> valueLabelRects() const;
    const QList<Label>& labels() const { return m_labels; }
    static QFont labelFont();

protected:
    // Works out what the chart paints beyond the axes and bars, from plot() and position().
    virtual void layoutPlot() {}
    // Paints it, over the grid and under the bars and labels.
    virtual void paintPlot(QPainter&) const {}
    // The data changed: the geometry is worked out again before the next paint.
    void invalidate();

    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ensureLayout() const;
    void layout();

    QMargins m_reserve;
    int m_count = 0;
    Categories m_placement = Categories::Bands;
    qreal m_bottom = 0;
    qreal m_top = 1;
    QList<Tick> m_ticks;
    bool m_grid = false;
    QColor m_tickColour;
    QColor m_gridColour;
    QList<Label> m_labels;
    QColor m_labelColour;
    QList<Bar> m_bars;
    qreal m_barWidth = 10;

    bool m_dirty = true;
    QRectF m_plot;
    QList<QRectF> m_barRects;
    QList<QRectF> m_labelRects;
    QList<QRectF> m_tickRects;  // the value labels painted: none over a category label
    QStringList m_tickTexts;
    QList<QLineF> m_gridLines;
};

}  // namespace tavimo
