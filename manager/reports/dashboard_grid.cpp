#include "manager/reports/dashboard_grid.h"

#include "widgets/stat_tile.h"

#include <QHBoxLayout>

namespace tavimo {

TileGrid::TileGrid(const QList<StatTile*>& tiles, QWidget* parent) : QWidget(parent), m_tiles(tiles) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    for (StatTile* tile : tiles) {
        // Equal stretch and an ignored preferred width: the row is shared equally whatever the texts; the
        // layout stretches every tile to the row's height, which the tallest sets.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(tile, 1);
    }
}

}  // namespace tavimo
