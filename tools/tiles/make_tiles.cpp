// Draws the offline map tiles of the demo salon's area from the hand-written sketch in demo_area.cpp, so
// that the location picker works against the local service with no traffic beyond this machine. The build
// runs it into data/tiles/{z}/{x}/{y}.png (the tiles are not committed); "land.png" stands in for every
// tile that was not drawn. The same sketch gives the same pictures on every run.
//
//     tavimo_tiles_tool <output folder> <fonts folder>

#include "tools/tiles/demo_area.h"
#include "widgets/tile_map.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSet>
#include <QtMath>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace tavimo;
using namespace tavimo::tiles;

namespace {

// Also the fill of the lakes, which are painted over the land.
const QColor kSea(0xAA, 0xD0, 0xE0);
const QColor kLand(0xF3, 0xEF, 0xE8);
const QColor kPark(0xCD, 0xE8, 0xC4);
const QColor kWaterText(0x3F, 0x72, 0x8F);
const QColor kParkText(0x3E, 0x6B, 0x35);
const QColor kText(0x4A, 0x40, 0x52);
const QColor kRoadText(0x45, 0x45, 0x45);
const QColor kHalo(255, 255, 255, 220);

// How one kind of road looks: a coloured fill over a slightly wider casing that shows as its edge.
// The line appears from fromZoom and its name from labelZoom.
struct RoadStyle {
    QColor fill, casing;
    double width14;  // fill width at zoom 14
    double growth;   // doubling per zoom level
    int fromZoom, labelZoom;
};
RoadStyle styleOf(RoadKind kind) {
    switch (kind) {
    case RoadKind::Highway:
        return {QColor(0xF9, 0xD9, 0x8B), QColor(0xD4, 0xA6, 0x4A), 5.0, 0.6, 9, 13};
    case RoadKind::Main:
        return {QColor(0xFF, 0xFF, 0xFF), QColor(0xC9, 0xBF, 0xB2), 4.0, 0.6, 11, 14};
    case RoadKind::Street:
        // Leaves the switch for the return below it, so the function also ends in a return for a
        // value outside the enum.
        break;
    }
    return {QColor(0xFF, 0xFF, 0xFF), QColor(0xDD, 0xD6, 0xCC), 1.6, 0.7, 14, 16};
}

// Makes fonts of one family in pixel sizes, so that text measures the same whatever the resolution
// of the screen or image.
struct Fonts {
    QString family;
    QFont font(int pixels, QFont::Weight weight, bool italic = false) const {
        QFont f(family);
        f.setPixelSize(pixels);
        f.setWeight(weight);
        f.setItalic(italic);
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    }
};

// Draws one 256-pixel tile. All geometry is projected into the pixel coordinates of the whole
// world at this zoom, and the painter is shifted so that the tile's own part lands in the image.
// Neighbouring tiles compute the same positions, so a road or name that crosses an edge continues
// in the next picture.
class TilePainter {
public:
    // The world is 256 · 2^z pixels wide, for example 4,194,304 at zoom 14, and project() gives
    // positions as fractions of it.
    TilePainter(const Fonts& fonts, int z, int x, int y) : m_fonts(fonts), m_z(z), m_scale(256.0 * std::exp2(z)) {
        m_origin = QPointF(x * 256.0, y * 256.0);
    }

    QImage draw() const {
        QImage image(256, 256, QImage::Format_RGB32);
        // The sea is the background; land is laid over it, and lakes are later cut into the land
        // in the same colour.
        image.fill(kSea);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(-m_origin);
        const DemoArea& area = demoArea();
        p.setPen(Qt::NoPen);
        p.setBrush(kLand);
        for (const QList<LonLat>& land : area.land)
            p.drawPolygon(polygon(land));
        if (m_z >= 11) {
            p.setBrush(kPark);
            for (const Area& park : area.parks)
                p.drawPolygon(polygon(park.outline));
            p.setBrush(kSea);
            for (const Area& water : area.water)
                p.drawPolygon(polygon(water.outline));
        }
        // Larger roads come later and so lie on top where they cross smaller ones.
        for (RoadKind kind : {RoadKind::Street, RoadKind::Main, RoadKind::Highway})
            drawRoads(p, kind);
        if (m_z >= 14) {
            for (const Area& park : area.parks)
                centredText(p, park.name, centroid(park.outline), m_fonts.font(11, QFont::Medium, true), kParkText);
            for (const Area& water : area.water)
                centredText(p, water.name, centroid(water.outline), m_fonts.font(12, QFont::Medium, true), kWaterText);
        }
        // A separate pass after all the lines, so that no road is drawn across a name.
        for (RoadKind kind : {RoadKind::Street, RoadKind::Main, RoadKind::Highway})
            for (const Road& road : area.roads)
                if (road.kind == kind && m_z >= styleOf(kind).labelZoom)
                    roadLabel(p, road);
        for (const Label& label : area.labels)
            if (m_z >= label.fromZoom && m_z <= label.toZoom)
                placeLabel(p, label);
        return image;
    }

private:
    QPointF at(const LonLat& point) const {
        // The sketch stores longitude first and GeoPoint takes latitude first, hence the swap.
        return mercator::project(GeoPoint{point.y(), point.x()}) * m_scale;
    }
    QPolygonF polygon(const QList<LonLat>& points) const {
        QPolygonF shape;
        for (const LonLat& point : points)
            shape << at(point);
        return shape;
    }
    QPointF centroid(const QList<LonLat>& points) const {
        QPointF sum;
        for (const LonLat& point : points)
            sum += at(point);
        // The mean of the corners, not the centre of the surface. The lower bound of 1 avoids a
        // division by zero for an empty outline.
        return sum / qMax<qsizetype>(1, points.size());
    }

    void drawRoads(QPainter& p, RoadKind kind) const {
        const RoadStyle style = styleOf(kind);
        if (m_z < style.fromZoom)
            return;
        // At zoom 14 a highway is 5 pixels wide, at zoom 16 it is 5 · 2^1.2, about 11.5, and at
        // zoom 9 only 0.625. The casing adds 18% of the width on each side but at least 0.6
        // pixels, so that thin roads keep a visible edge.
        const double width = style.width14 * std::exp2((m_z - 14) * style.growth);
        const double casing = width + 2 * qMax(0.6, width * 0.18);
        // All casings of the kind go down before any fill. Drawing road by road instead would
        // leave casing lines across the junctions.
        for (const bool fill : {false, true}) {
            QPen pen(fill ? style.fill : style.casing, fill ? width : casing, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            for (const Road& road : demoArea().roads)
                if (road.kind == kind)
                    p.drawPolyline(polygon(road.path));
        }
        p.setPen(Qt::NoPen);
    }

    // Text with a pale halo, so that it reads over roads and parks.
    static void haloText(QPainter& p, QPainterPath text, const QColor& colour) {
        text.setFillRule(Qt::WindingFill);  // glyphs drawn with overlapping strokes stay filled
        // Half of the 3-pixel stroke falls inside the letters, so the fill has to come second to
        // cover it; about 1.5 pixels remain visible around them.
        p.setPen(QPen(kHalo, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(text);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(text);
    }

    static void centredText(QPainter& p, const QString& text, const QPointF& centre, const QFont& font,
                            const QColor& colour) {
        const QFontMetricsF metrics(font);
        QPainterPath path;
        // addText() takes the left end of the baseline. With an ascent of 12 and a descent of 4
        // the baseline lies 4 pixels below the centre, so the text reaches 8 pixels above and 8
        // below it.
        path.addText(centre - QPointF(metrics.horizontalAdvance(text) / 2, -metrics.ascent() / 2 + metrics.descent() / 2),
                     font, text);
        haloText(p, path, colour);
    }

    // The name along the road's longest stretch, kept upright; none where the stretch is too short for it.
    void roadLabel(QPainter& p, const Road& road) const {
        if (road.name.isEmpty() || road.path.size() < 2)
            return;
        const QFont font = m_fonts.font(m_z >= 17 ? 13 : m_z >= 16 ? 12 : 11, QFont::Medium);
        const QFontMetricsF metrics(font);
        const double textWidth = metrics.horizontalAdvance(road.name);
        QPointF from, to;
        double longest = 0;
        for (qsizetype i = 1; i < road.path.size(); ++i) {
            const QPointF a = at(road.path[i - 1]), b = at(road.path[i]);
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            // Lengths are in pixels at this zoom. Of equal stretches the first one wins.
            if (length > longest)
                longest = length, from = a, to = b;
        }
        // Asks for 12 spare pixels at each end. Stretches double in length with each zoom level,
        // so a name left out here may fit on the next one.
        if (longest < textWidth + 24)
            return;
        double angle = qRadiansToDegrees(std::atan2(to.y() - from.y(), to.x() - from.x()));
        // A road drawn from right to left would carry its name upside down. Half a turn keeps the
        // slope: 170° becomes -10° and -135° becomes 45°.
        if (angle > 90)
            angle -= 180;
        else if (angle < -90)
            angle += 180;
        QPainterPath text;
        text.addText(QPointF(-textWidth / 2, (metrics.ascent() - metrics.descent()) / 2), font, road.name);
        QTransform place;
        // Qt applies the transform added last first: the text, centred on the origin, is turned
        // there and then moved to the middle of the stretch. Swapping the two calls would swing it
        // away from the road.
        place.translate((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        place.rotate(angle);
        haloText(p, place.map(text), kRoadText);
    }

    void placeLabel(QPainter& p, const Label& label) const {
        const QPointF point = at(label.at);
        if (!label.city) {
            // There is no field for seas; a label without a dot that ends at zoom 8 or lower
            // counts as one.
            const bool sea = label.toZoom <= 8;
            const QFont font = m_fonts.font(m_z >= 15 ? 15 : m_z >= 13 ? 13 : 12, sea ? QFont::Medium : QFont::DemiBold, sea);
            centredText(p, label.text, point, font, sea ? kWaterText : kText);
            return;
        }
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(kText);
        p.drawEllipse(point, 3.5, 3.5);
        const QFont font = m_fonts.font(m_z >= 9 ? 13 : 12, QFont::Bold);
        QPainterPath text;
        // Starts 7 pixels to the right of the point, clear of the dot and its white rim.
        text.addText(point + QPointF(7, QFontMetricsF(font).ascent() / 2 - 1), font, label.text);
        haloText(p, text, kText);
    }

    // Only a reference, so the Fonts object must outlive the painter.
    const Fonts& m_fonts;
    int m_z;
    double m_scale;
    QPointF m_origin;
};

struct TileKey {
    int z, x, y;
};

// Turns the geographic ranges into tile numbers, each tile listed once. Two threads would
// otherwise be able to write the same file.
QList<TileKey> tilesToDraw() {
    QList<TileKey> keys;
    QSet<quint64> seen;
    for (const TileRange& r : tileRanges()) {
        const int count = 1 << r.zoom;
        // Tile y grows southwards, so the north-west corner gives the smallest x and y and the
        // south-east corner the largest. At zoom 10, longitudes 77.58 and 77.69 fall at about
        // 732.67 and 732.98, which is the single column 732.
        const QPointF nw = mercator::project({r.north, r.west}) * count;
        const QPointF se = mercator::project({r.south, r.east}) * count;
        // Both ends are included, and the limits keep the numbers within 0 to count - 1 for ranges
        // that reach past the map's edge.
        for (int x = qMax(0, int(std::floor(nw.x()))); x <= qMin(count - 1, int(std::floor(se.x()))); ++x)
            for (int y = qMax(0, int(std::floor(nw.y()))); y <= qMin(count - 1, int(std::floor(se.y()))); ++y)
                if (!seen.contains((quint64(r.zoom) << 48) | (quint64(x) << 24) | quint64(y))) {
                    // Zoom, x and y are packed into one number with 24 bits each for x and y. Zoom
                    // 17 needs only 17 bits, so the parts cannot run into each other.
                    seen.insert((quint64(r.zoom) << 48) | (quint64(x) << 24) | quint64(y));
                    keys.append({r.zoom, x, y});
                }
    }
    return keys;
}

bool save(const QImage& image, const QString& path) {
    // QImage::save() does not create folders, so the {z}/{x} folder is made first.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before fonts are loaded or text is measured.
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output folder> <fonts folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QDir fonts(QString::fromLocal8Bit(argv[2]));
    Fonts faces;
    for (const char* name : {"PlusJakartaSans-Medium.ttf", "PlusJakartaSans-SemiBold.ttf", "PlusJakartaSans-Bold.ttf"}) {
        const int id = QFontDatabase::addApplicationFont(fonts.filePath(QLatin1String(name)));
        if (id < 0) {
            std::fprintf(stderr, "cannot read the font %s\n", qPrintable(fonts.filePath(QLatin1String(name))));
            return 1;
        }
        // Each file overwrites the name, so the last one's family is used for all text; the weight
        // is then chosen in Fonts::font().
        faces.family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    if (!QDir().mkpath(out.absolutePath())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // Zoom folders of an earlier run go first, so that a tile the sketch no longer covers is not served.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // Only folders named entirely in digits are removed; anything else in the output folder stays.
    for (const QString& name : out.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (digits.match(name).hasMatch())
            QDir(out.filePath(name)).removeRecursively();

    QImage land(256, 256, QImage::Format_RGB32);
    land.fill(kLand);
    bool ok = save(land, out.filePath(QStringLiteral("land.png")));
    // Each tile is drawn on its own, so a few threads share them out.
    const QList<TileKey> keys = tilesToDraw();
    // next++ is atomic and gives every thread a different index, so the tiles are shared out
    // without a lock. The list, the fonts and the output folder are only read by the threads.
    std::atomic<qsizetype> next{0};
    std::atomic<bool> allSaved{true};
    std::vector<std::thread> workers;
    // hardware_concurrency() may return 0 when the number is unknown; the bounds then still give
    // one worker, and never more than four.
    for (unsigned i = 0; i < qBound(1u, std::thread::hardware_concurrency(), 4u); ++i)
        workers.emplace_back([&] {
            for (qsizetype n = next++; n < keys.size(); n = next++) {
                const TileKey& k = keys[n];
                const QString path = out.filePath(QStringLiteral("%1/%2/%3.png").arg(k.z).arg(k.x).arg(k.y));
                // A failed tile is remembered for the exit code, and the remaining ones are still
                // drawn.
                if (!save(TilePainter(faces, k.z, k.x, k.y).draw(), path))
                    allSaved = false;
            }
        });
    // The workers use this function's locals by reference, and a std::thread destroyed while
    // joinable ends the program. allSaved is final only after the last join.
    for (std::thread& worker : workers)
        worker.join();
    ok = ok && allSaved;
    std::printf("drew %lld tiles into %s\n", static_cast<long long>(keys.size()), qPrintable(out.absolutePath()));
    return ok ? 0 : 1;
}
