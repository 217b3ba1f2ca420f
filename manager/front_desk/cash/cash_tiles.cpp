/*
 * Arranges tiles in a wrapping grid of equal cells. The widest tile sets the least cell width,
 * that width sets the column count, and one routine then either measures the rows or also moves
 * the tiles, so measured and drawn heights agree.
 */
#include "manager/front_desk/cash/cash_tiles.h"

#include "widgets/stat_tile.h"

#include <QWidget>
#include <QWidgetItem>

namespace tavimo::cash {

TileLayout::TileLayout(QWidget* parent) : PlacingLayout(parent) { setSpacing(16); }

void TileLayout::addTile(StatTile* tile) {
    m_tiles << tile;
    addWidget(tile);
}

QLayoutItem* TileLayout::takeAt(int index) {
    QLayoutItem* item = PlacingLayout::takeAt(index);
    // The pointer must leave the list with the item, or the width calculation would go on asking a
    // tile that is no longer in the layout.
    if (item)
        m_tiles.removeOne(dynamic_cast<StatTile*>(item->widget()));
    return item;
}

int TileLayout::least() const {
    // Squeezed further, a tile's label broke inside its words ("Expecte / d at clo...").
    int out = 140;
    for (const StatTile* tile : m_tiles)
        out = qMax(out, tile->wholeWidth());
    return out;
}

int TileLayout::columnsAt(int width) const {
    const int shown = int(items().size());
    if (shown == 0)
        return 1;
    // One spacing is added to both sides because n tiles have n - 1 gaps: 500 px with 140 px tiles
    // gives 516 / 156, so 3 columns.
    return qBound(1, (width + spacing()) / (least() + spacing()), shown);
}

QSize TileLayout::sizeHint() const {
    const int width = geometry().width() > 0 ? geometry().width() : least() * int(qMax<qsizetype>(1, items().size()));
    return QSize(width, heightForWidth(width));
}

QSize TileLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    const int width = least() + m.left() + m.right();
    return QSize(width, heightForWidth(geometry().width() > 0 ? geometry().width() : width));
}

int TileLayout::place(const QRect& rect, bool apply) const {
    if (items().isEmpty())
        return 0;
    const int columns = columnsAt(rect.width());
    const int width = qMax(1, (rect.width() - spacing() * (columns - 1)) / columns);
    // Every tile as tall as the tallest at this width.
    int height = 0;
    for (QLayoutItem* item : items())
        height = qMax(height, item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height());
    // Rounds up, so 5 tiles in 3 columns take (5 + 2) / 3 = 2 rows.
    const int rows = (int(items().size()) + columns - 1) / columns;
    if (apply)
        for (int i = 0; i < items().size(); ++i)
            items()[i]->setGeometry(QRect(rect.x() + (i % columns) * (width + spacing()),
                                          rect.y() + (i / columns) * (height + spacing()), width, height));
    return rows * height + (rows - 1) * spacing();
}

}  // namespace tavimo::cash
