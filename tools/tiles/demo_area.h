#pragma once
// A small hand-written sketch of the demo salon's part of Bengaluru, and a rough outline of South India
// around it, for the offline map. Every coordinate here was written by hand for the demo; nothing comes
// from a map service. The shapes are only good enough for a branch pin to land in a believable place.

#include <QList>
#include <QPointF>
#include <QString>

namespace tavimo::tiles {

// A point as (longitude, latitude) in degrees: x east, y north.
using LonLat = QPointF;

enum class RoadKind { Highway, Main, Street };

struct Road {
    QString name;  // empty: no label
    RoadKind kind;
    QList<LonLat> path;
};

struct Area {  // a filled shape with a name: lake, park
    QString name;
    QList<LonLat> outline;
};

struct Label {
    QString text;
    LonLat at;
    int fromZoom;  // shown from this zoom level on
    int toZoom;    // … up to this one
    bool city;     // a dot beside it, bolder text
};

struct DemoArea {
    QList<QList<LonLat>> land;  // land outlines over the sea (the peninsula, the island)
    QList<Area> water;
    QList<Area> parks;
    QList<Road> roads;
    QList<Label> labels;
};

const DemoArea& demoArea();

// Which tiles the tool draws: the demo area close up, both branches closer still, and South India for the
// location picker's first view.
struct TileRange {
    int zoom;
    double south, west, north, east;
};
QList<TileRange> tileRanges();

}  // namespace tavimo::tiles
