#pragma once
// The register's statistic tiles as a grid: equal width and equal height, 16 px apart, as many to a row as
// fit with every tile whole (no word of a label broken, the value at full size); the rest wrap onto the
// next row. It reports its height for a width, so the page's scrolling column grows to show every row.

#include "widgets/placing_layout.h"

#include <QList>

namespace tavimo {

class StatTile;

namespace cash {

class TileLayout : public PlacingLayout {
public:
    explicit TileLayout(QWidget* parent = nullptr);

    void addTile(StatTile* tile);
    // How many tiles a row holds at this width.
    int columnsAt(int width) const;

    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    QSize sizeHint() const override;
    QSize minimumSize() const override;

protected:
    int place(const QRect& rect, bool apply) const override;

private:
    int least() const;  // the narrowest a tile may be

    QList<StatTile*> m_tiles;
};

}  // namespace cash
}  // namespace tavimo
