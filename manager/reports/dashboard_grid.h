#pragma once
// A row of statistic tiles sharing the width equally, 16 px apart, all as tall as the tallest.

#include <QList>
#include <QWidget>

namespace tavimo {

class StatTile;

class TileGrid : public QWidget {
public:
    explicit TileGrid(const QList<StatTile*>& tiles, QWidget* parent = nullptr);
    const QList<StatTile*>& tiles() const { return m_tiles; }

private:
    QList<StatTile*> m_tiles;
};

}  // namespace tavimo
