#pragma once
// The bookings of one day as a grid: one column per employee, one 64 px row per hour, each booking a block
// placed at its start and as tall as it lasts. The body is one painted widget (in a scroll area under the
// row of names); tooltips come from hit-testing the blocks. A busy day has thousands of blocks: each
// column keeps its blocks ordered by top, so a paint or a hit-test looks only at those that can reach the
// rect in question, and a block's look (its tinted box and its cut text) is made once and reused.

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QScrollArea;

namespace tavimo {

class DayGrid : public QWidget {
public:
    static constexpr int hourHeight = 64;
    static constexpr int timeColumn = 76;  // "12:00 AM" and its 8 px on the right

    // One booking's block in its column: top and height in pixels from the column's top.
    struct Block {
        qint64 bookingId = -1;
        int column = -1;
        qreal top = 0;
        qreal height = 0;
        QColor colour;
        QString text;
        QString tooltip;
    };

    DayGrid(const QList<QJsonObject>& bookings, const QList<QJsonObject>& employees, QWidget* parent = nullptr);

    // A booking's block for a grid starting at `firstHour` (column not set); none without a readable start.
    static std::optional<Block> block(const QJsonObject& booking, int firstHour);

    int firstHour() const { return m_first; }
    int lastHour() const { return m_last; }
    int unassigned() const { return m_unassigned; }
    int columns() const { return int(m_employeeIds.size()); }
    const QList<Block>& blocks() const { return m_blocks; }
    // A block's box in this widget at its current width; empty for a booking not drawn.
    QRectF blockRect(qint64 bookingId) const;
    QRectF columnRect(int column) const;
    // The left edge of `column` of `columns` in a grid `width` wide: whole pixels, so every line is sharp.
    static int columnLeft(int column, int columns, int width);
    // The tooltip of the topmost block at `point`; empty where there is none.
    QString tooltipAt(const QPointF& point) const;
    QStringList hourLabels() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

private:
    // The blocks of `column` that can meet the rows from `top` to `bottom`, in list order.
    QList<int> blocksBetween(int column, qreal top, qreal bottom) const;
    QRectF blockBox(const Block& block, const QRectF& column) const;
    const QPixmap& boxPixmap(const QSize& size, const QColor& colour, const QColor& background, qreal ratio) const;
    const QStaticText& cutText(int index, int width, const QFont& font) const;

    QList<qint64> m_employeeIds;
    QList<Block> m_blocks;  // in list order: later ones over earlier ones
    QList<QList<int>> m_byTop;  // per column, its blocks' indexes ordered by top
    QList<qreal> m_tallest;     // per column, its tallest block
    // Made on first paint at a width: each block's text cut to its box, and the boxes' look by size and colour.
    mutable QList<QStaticText> m_texts;
    mutable QList<int> m_textWidths;
    mutable QHash<quint64, QPixmap> m_boxes;  // by width, height and colour
    mutable QColor m_boxesBackground;
    mutable qreal m_boxesRatio = 0;
    int m_first = 9;
    int m_last = 20;
    int m_unassigned = 0;
};

// The grid with what stays above it: the amber count of bookings without an employee and the names.
class DayGridView : public QWidget {
public:
    DayGridView(const QList<QJsonObject>& bookings, const QList<QJsonObject>& employees, QWidget* parent = nullptr);
    DayGrid* grid() const { return m_grid; }
    QLabel* unassignedLabel() const { return m_unassigned; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    DayGrid* m_grid;
    QLabel* m_unassigned = nullptr;
    QScrollArea* m_scroll;
};

}  // namespace tavimo
