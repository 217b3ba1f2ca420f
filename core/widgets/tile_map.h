#pragma once
// A small raster-tile map: 256-pixel Web Mercator tiles from a tile server, kept in memory and in a disk
// cache, drawn under pan and zoom with a pin and the tile credit. Only https addresses are fetched (plain
// http only to this machine, for tests).

#include <QCache>
#include <QHash>
#include <QMetaType>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <cmath>
#include <optional>

class QNetworkReply;
class QNetworkDiskCache;
class QTimer;
class QVariantAnimation;

namespace tavimo {

struct GeoPoint {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// Where the tiles and the place search come from: the build's settings, replaceable for tests.
struct MapEndpoints {
    QString tileTemplate;  // with {z}, {x} and {y}
    QString placeSearch;   // the search address; the query goes after it
    static MapEndpoints defaults();
    static MapEndpoints current();
    static void setCurrent(std::optional<MapEndpoints> endpoints);  // nothing: back to the defaults
    // https, or http to a loopback host.
    static bool allowed(const QUrl& url);
    // The map's credit line: the demo tiles that the local service draws for itself name no map maker.
    QString credit() const;
    // The tile's address, or an empty one when the template is not allowed.
    static QUrl tileUrl(const QString& tileTemplate, int z, int x, int y);
};

// Spherical Web Mercator in world fractions: x and y run 0–1 across the world (y from the north).
namespace mercator {
QPointF project(const GeoPoint& point);
GeoPoint unproject(const QPointF& world);
inline double worldSize(double zoom) { return 256.0 * std::exp2(zoom); }
}  // namespace mercator

class TileMap : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxTileZoom = 19;  // deeper views scale up the level-19 tiles
    static constexpr double minZoom = 0;
    static constexpr double maxZoom = 22;

    explicit TileMap(QWidget* parent = nullptr);
    ~TileMap() override;

    void setView(const GeoPoint& centre, double zoom);
    GeoPoint centre() const { return mercator::unproject(m_centre); }
    double zoom() const { return m_zoom; }
    void setPin(std::optional<GeoPoint> pin);
    std::optional<GeoPoint> pin() const { return m_pin; }

    GeoPoint pointAt(const QPointF& position) const;
    QPointF positionOf(const GeoPoint& point) const;

    // Counts for tests and for the failure note.
    int tilesShown() const { return m_tilesShown; }
    int tileFailures() const { return m_failures; }
    bool tilesFailing() const { return m_failing; }

    static QString userAgent();
    // Where tiles are kept on disk; the app's cache folder unless set (tests use a temporary one).
    static void setCacheDirectory(const QString& directory);

    QSize sizeHint() const override { return QSize(760, 400); }

signals:
    // A click that was no drag, at that point of the map. The map does not move.
    void clicked(double latitude, double longitude);
    void tileFinished();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool event(QEvent*) override;

private:
    struct Tile {
        QPixmap pixmap;
        qint64 arrivedMs = 0;
    };
    static quint64 key(int z, int x, int y) { return (quint64(z) << 48) | (quint64(x) << 24) | quint64(y); }
    const Tile* tile(int z, int x, int y);  // from memory, else asks for it and gives null
    void fetch(int z, int x, int y);
    void arrived(quint64 k, const QByteArray& bytes, bool fresh);
    void zoomAround(double zoom, const QPointF& anchor);
    void panBy(const QPointF& delta);
    void stopFling();

    QPointF m_centre{0.5, 0.5};
    double m_zoom = 2;
    std::optional<GeoPoint> m_pin;
    QCache<quint64, Tile> m_tiles{128};  // 256 KiB each: a few screens' worth
    QHash<quint64, QPointer<QNetworkReply>> m_pending;
    QHash<quint64, qint64> m_failed;  // when the tile last failed; asked again after a while
    int m_tilesShown = 0;
    int m_failures = 0;
    bool m_failing = false;

    QPointF m_pressPos;
    QPointF m_lastPos;
    QPointF m_velocity;  // logical pixels per ms of the last drag moves
    qint64 m_lastMoveMs = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    QTimer* m_fade;
    QVariantAnimation* m_fling;
};

}  // namespace tavimo

Q_DECLARE_METATYPE(tavimo::GeoPoint)
