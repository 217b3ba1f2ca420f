/*
 * Draws a pannable, zoomable map from square tiles and turns mouse, wheel and pinch input into
 * moves of one view, m_centre (in world fractions) and m_zoom. Painting drives the loading:
 * paintEvent works out which tiles are in view and asks tile() for each, which answers from memory
 * or lets fetch() read the disk cache or start a request. A finished request fills m_tiles or
 * m_failed and asks for another paint, which picks the result up. Endpoints and the disk cache are
 * shared by all maps of the program; the tiles in memory belong to one widget.
 */
#include "widgets/tile_map.h"

#include "config/tavimo_config.h"
#include "platform/network.h"
#include "platform/reduce_motion.h"
#include "theme/tavimo_theme.h"
#include "widgets/icons.h"
#include "widgets/image_bytes.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QNetworkAccessManager>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtMath>

namespace tavimo {
namespace {

std::optional<MapEndpoints>& overrideEndpoints() {
    static std::optional<MapEndpoints> value;
    return value;
}

QString& cacheDirectory() {
    static QString dir;
    return dir;
}

// The tiles' disk cache, used by hand rather than set on the program's network manager: the REST
// client's answers (customers, bills) must never be written to disk.
QPointer<QNetworkDiskCache>& diskCacheSlot() {
    static QPointer<QNetworkDiskCache> cache;
    return cache;
}

// Opens the cache on first use and again whenever the slot has become empty: the application
// object owns it, and the QPointer goes null when that is destroyed or setCacheDirectory() deletes
// it. Null, when no folder is known, means the map works from memory and network alone.
QNetworkDiskCache* diskCache() {
    QPointer<QNetworkDiskCache>& cache = diskCacheSlot();
    if (!cache) {
        QString dir = cacheDirectory();
        if (dir.isEmpty())
            dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (dir.isEmpty())
            return nullptr;
        cache = new QNetworkDiskCache(QCoreApplication::instance());
        cache->setCacheDirectory(QDir(dir).filePath(QStringLiteral("map-tiles")));
        cache->setMaximumCacheSize(64ll * 1024 * 1024);
    }
    return cache;
}

constexpr qint64 fadeMs = 100;
constexpr qint64 retryMs = 30000;
constexpr int tileCacheDays = 7;
const QColor background = QColor::fromRgba(0xFFE0E0E0);
const QColor pinColour = QColor::fromRgba(0xFFE8205E);

}  // namespace

MapEndpoints MapEndpoints::defaults() { return {TavimoConfig::mapTileUrl, TavimoConfig::placeSearchUrl}; }
MapEndpoints MapEndpoints::current() { return overrideEndpoints().value_or(defaults()); }
void MapEndpoints::setCurrent(std::optional<MapEndpoints> endpoints) { overrideEndpoints() = std::move(endpoints); }

bool MapEndpoints::allowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") &&
           (url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback());
}

QString MapEndpoints::credit() const {
    const QUrl url(tileTemplate);
    const bool local = url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback();
    return local ? QStringLiteral("Demo map") : QStringLiteral("\u00A9 OpenStreetMap contributors");
}

QUrl MapEndpoints::tileUrl(const QString& tileTemplate, int z, int x, int y) {
    QString text = tileTemplate;
    text.replace(QLatin1String("{z}"), QString::number(z))
        .replace(QLatin1String("{x}"), QString::number(x))
        .replace(QLatin1String("{y}"), QString::number(y));
    const QUrl url(text, QUrl::StrictMode);
    return allowed(url) ? url : QUrl();
}

namespace mercator {
QPointF project(const GeoPoint& point) {
    // At the poles the logarithm below would run to infinity. This latitude is where y reaches 0
    // or 1, which makes the world square; the equator gives log(1) = 0 and so y = 0.5. Longitude
    // is not wrapped, so 190 gives an x just over 1.
    const double lat = qBound(-85.05112878, point.latitude, 85.05112878);
    const double s = std::sin(qDegreesToRadians(lat));
    return QPointF((point.longitude + 180.0) / 360.0, 0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI));
}
GeoPoint unproject(const QPointF& world) {
    double x = world.x() - std::floor(world.x());  // the world repeats across
    const double lon = x * 360.0 - 180.0;
    const double n = M_PI * (1 - 2 * world.y());
    return GeoPoint{qRadiansToDegrees(std::atan(std::sinh(n))), lon};
}
}  // namespace mercator

TileMap::TileMap(QWidget* parent)
    : QWidget(parent), m_fade(new QTimer(this)), m_fling(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("map"));
    setAccessibleName(QStringLiteral("Map"));
    setMinimumSize(200, 160);
    setCursor(Qt::CrossCursor);
    setMouseTracking(false);
    m_fade->setSingleShot(true);
    m_fade->setInterval(16);
    connect(m_fade, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_fling->setEasingCurve(QEasingCurve::OutCubic);
    m_fling->setDuration(600);
    // The animated value is the whole distance glided so far, while panBy() wants a step. The
    // "done" property holds what was already applied: values 10 and then 16 pan by 10 and then by
    // 6.
    connect(m_fling, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const QPointF step = v.toPointF() - m_fling->property("done").toPointF();
        m_fling->setProperty("done", v.toPointF());
        panBy(step);
    });
}

TileMap::~TileMap() {
    for (const QPointer<QNetworkReply>& reply : std::as_const(m_pending))
        if (reply) {
            // abort() emits finished at once, and that handler removes entries from m_pending and
            // touches the widget. Disconnecting first keeps it from running during this loop and
            // on a half-destroyed object.
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
}

QString TileMap::userAgent() {
    return QStringLiteral("TavimoTileMap/1.1 (%1)").arg(QUrl(TavimoConfig::productUrl).host());
}

void TileMap::setCacheDirectory(const QString& directory) {
    cacheDirectory() = directory;
    delete diskCacheSlot().data();  // the next tile opens the new folder
}

void TileMap::setView(const GeoPoint& centre, double zoom) {
    stopFling();
    m_centre = mercator::project(centre);
    m_zoom = qBound(minZoom, zoom, maxZoom);
    update();
}

void TileMap::setPin(std::optional<GeoPoint> pin) {
    m_pin = pin;
    update();
}

GeoPoint TileMap::pointAt(const QPointF& position) const {
    const double size = mercator::worldSize(m_zoom);
    const QPointF world = m_centre + (position - QPointF(width() / 2.0, height() / 2.0)) / size;
    return mercator::unproject(QPointF(world.x(), qBound(0.0, world.y(), 1.0)));
}

QPointF TileMap::positionOf(const GeoPoint& point) const {
    const double size = mercator::worldSize(m_zoom);
    QPointF d = mercator::project(point) - m_centre;
    // With the centre at x = 0.98 and the point at 0.02, d.x is -0.96; rounding takes off -1 and
    // leaves 0.04, a short way to the right instead of nearly a world to the left.
    d.setX(d.x() - std::round(d.x()));  // the nearest copy of the world
    return QPointF(width() / 2.0, height() / 2.0) + d * size;
}

// Called from paintEvent for each tile in view. The pointer belongs to m_tiles and may dangle
// after the next insert, which can evict, so it must be used at once and not kept. A tile that
// fetch() has just read from disk also gives null here and is drawn in the following paint.
const TileMap::Tile* TileMap::tile(int z, int x, int y) {
    const quint64 k = key(z, x, y);
    if (const Tile* t = m_tiles.object(k))
        return t;
    if (m_pending.contains(k))
        return nullptr;
    // A tile that failed is asked for again only when the map is drawn after a pause, never on a timer.
    const auto failed = m_failed.constFind(k);
    if (failed != m_failed.cend() && QDateTime::currentMSecsSinceEpoch() - *failed < retryMs)
        return nullptr;
    fetch(z, x, y);
    return nullptr;
}

void TileMap::fetch(int z, int x, int y) {
    const quint64 k = key(z, x, y);
    const QUrl url = MapEndpoints::tileUrl(MapEndpoints::current().tileTemplate, z, x, y);
    if (url.isEmpty()) {
        // Recorded like a failed download, so that repeated paints leave the tile alone for
        // retryMs. m_failing is set in time for the paint now running, which draws its note after
        // the tiles.
        m_failed.insert(k, QDateTime::currentMSecsSinceEpoch());
        ++m_failures;
        m_failing = true;
        return;
    }
    if (QNetworkDiskCache* cache = diskCache()) {
        const QNetworkCacheMetaData meta = cache->metaData(url);
        if (meta.isValid() && meta.expirationDate() > QDateTime::currentDateTimeUtc()) {
            if (QIODevice* device = cache->data(url)) {
                const QByteArray bytes = device->readAll();
                delete device;
                const QPixmap pixmap = QPixmap::fromImage(pictureFromBytes(bytes));
                if (!pixmap.isNull()) {
                    m_tiles.insert(k, new Tile{pixmap, 0});  // from disk: no fade
                    ++m_tilesShown;
                    m_failing = false;
                    // fetch() runs inside a paint, through tile(), and that paint still gets null
                    // for this tile. The zero timer asks for the next paint once this one is over.
                    QTimer::singleShot(0, this, qOverload<>(&QWidget::update));
                    return;
                }
            }
        }
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(20000);
    followSecureRedirectsOnly(request);
    QNetworkReply* reply = networkManager().get(request);
    followSecureRedirectsOnly(reply);
    m_pending.insert(k, reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, k, url] {
        reply->deleteLater();
        m_pending.remove(k);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->error() == QNetworkReply::NoError && status == 200 ? reply->readAll() : QByteArray();
        const QPixmap pixmap = bytes.isEmpty() ? QPixmap() : QPixmap::fromImage(pictureFromBytes(bytes));
        if (pixmap.isNull()) {
            m_failed.insert(k, QDateTime::currentMSecsSinceEpoch());
            ++m_failures;
            m_failing = true;
        } else {
            m_failed.remove(k);
            m_tiles.insert(k, new Tile{pixmap, QDateTime::currentMSecsSinceEpoch()});
            ++m_tilesShown;
            m_failing = false;
            if (QNetworkDiskCache* cache = diskCache()) {
                QNetworkCacheMetaData meta;
                meta.setUrl(url);
                meta.setSaveToDisk(true);
                meta.setLastModified(QDateTime::currentDateTimeUtc());
                meta.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(tileCacheDays));
                meta.setRawHeaders({{QByteArray("Content-Type"), QByteArray("image/png")}});
                if (QIODevice* device = cache->prepare(meta)) {
                    device->write(bytes);
                    cache->insert(device);
                }
            }
        }
        update();
        emit tileFinished();
    });
}

void TileMap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    p.setClipPath(clip);
    p.fillRect(rect(), background);

    // The nearest whole level is drawn and stretched. Zoom 3.4 uses level 3 with scale 2^0.4,
    // about 1.32, and tiles 338 pixels wide; zoom 22 uses level 19 with scale 8 and tiles of 2048
    // pixels.
    const int level = qBound(0, int(std::round(m_zoom)), maxTileZoom);
    const double scale = std::exp2(m_zoom - level);
    const double side = 256 * scale;  // a tile on screen
    const int count = 1 << level;
    // From here on positions are in unscaled pixels of this level. At zoom 2, centred, a widget of
    // 760 by 400 has its top left at (132, 312), so columns 0 to 3 and rows 1 to 2 are in view.
    const QPointF topLeft = m_centre * (256.0 * count) - QPointF(width() / 2.0, height() / 2.0) / scale;
    const int x0 = int(std::floor(topLeft.x() / 256)), x1 = int(std::floor((topLeft.x() + width() / scale) / 256));
    const int y0 = qMax(0, int(std::floor(topLeft.y() / 256)));
    const int y1 = qMin(count - 1, int(std::floor((topLeft.y() + height() / scale) / 256)));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool fades = !ReduceMotion::enabled();
    bool fading = false;
    p.setRenderHint(QPainter::SmoothPixmapTransform, std::abs(scale - 1) > 1e-6);
    for (int ty = y0; ty <= y1; ++ty) {
        for (int tx = x0; tx <= x1 && tx - x0 < 64; ++tx) {
            // The remainder keeps its sign in C++, hence the second step: column -1 of 4 becomes
            // 3. The target below still uses tx, so the repeated tile lands left of the world's
            // edge.
            const int wx = ((tx % count) + count) % count;
            const QRectF target((tx * 256 - topLeft.x()) * scale, (ty * 256 - topLeft.y()) * scale, side, side);
            const Tile* t = tile(level, wx, ty);
            qreal opacity = 1;
            if (t && t->arrivedMs && fades)
                opacity = qBound<qreal>(0, qreal(now - t->arrivedMs) / fadeMs, 1);
            if (!t || opacity < 1) {
                // Until the tile is there, a coarser one already in memory stands in for it.
                for (int up = 1; up <= 4 && level - up >= 0; ++up) {
                    // Going up a level halves both indices. For column 13 and up = 2 the ancestor
                    // is column 3, each descendant covers 64 of its 256 pixels, and 13 & 3 = 1
                    // picks the part starting at 64.
                    const Tile* parent = m_tiles.object(key(level - up, wx >> up, ty >> up));
                    if (!parent)
                        continue;
                    const double part = 256.0 / (1 << up);
                    const QRectF source((wx & ((1 << up) - 1)) * part, (ty & ((1 << up) - 1)) * part, part, part);
                    p.drawPixmap(target, parent->pixmap, source);
                    break;
                }
            }
            if (!t)
                continue;
            if (opacity < 1)
                fading = true;
            p.setOpacity(opacity);
            p.drawPixmap(target, t->pixmap, QRectF(t->pixmap.rect()));
            p.setOpacity(1);
        }
    }
    if (fading && !m_fade->isActive())
        m_fade->start();

    if (m_pin) {
        const QPointF at = positionOf(*m_pin);
        Icons::paint(p, QRectF(at.x() - 22, at.y() - 44, 44, 44), QStringLiteral("location_on"), pinColour, true);
    }

    // The tile credit, bottom right.
    QFont small = ThemeData::font(TextRole::LabelSmall);
    p.setFont(small);
    const QString credit = MapEndpoints::current().credit();
    const QFontMetricsF fm(small);
    const QRectF box(width() - fm.horizontalAdvance(credit) - 16 - 6, height() - fm.height() - 6 - 6,
                     fm.horizontalAdvance(credit) + 16, fm.height() + 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 210));
    p.drawRoundedRect(box, 6, 6);
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawText(box, Qt::AlignCenter, credit);

    if (m_failing) {
        const QString note = QStringLiteral("Map tiles could not be loaded.");
        const QRectF noteBox(8, 8, fm.horizontalAdvance(note) + 16, fm.height() + 8);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawRoundedRect(noteBox, 6, 6);
        p.setPen(QColor(0x33, 0x33, 0x33));
        p.drawText(noteBox, Qt::AlignCenter, note);
    }
}

void TileMap::panBy(const QPointF& delta) {
    // Dragging right moves the centre west. x wraps and y is clamped, so the centre stays on the
    // world however far one pans.
    m_centre -= delta / mercator::worldSize(m_zoom);
    m_centre.setX(m_centre.x() - std::floor(m_centre.x()));
    m_centre.setY(qBound(0.0, m_centre.y(), 1.0));
    update();
}

// Keeps the place under the anchor still. Going from zoom 2 to 3 with the anchor 100 pixels right
// of the middle, the centre moves right by 100/1024 - 100/2048, about 0.049 of the world. Near the
// top and bottom the clamp on y wins and the place may shift.
void TileMap::zoomAround(double zoom, const QPointF& anchor) {
    zoom = qBound(minZoom, zoom, maxZoom);
    if (!std::isfinite(zoom) || zoom == m_zoom)
        return;
    const QPointF offset = anchor - QPointF(width() / 2.0, height() / 2.0);
    const QPointF world = m_centre + offset / mercator::worldSize(m_zoom);
    m_zoom = zoom;
    m_centre = world - offset / mercator::worldSize(m_zoom);
    m_centre.setX(m_centre.x() - std::floor(m_centre.x()));
    m_centre.setY(qBound(0.0, m_centre.y(), 1.0));
    update();
}

void TileMap::stopFling() { m_fling->stop(); }

void TileMap::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    stopFling();
    m_pressed = true;
    m_dragging = false;
    m_pressPos = m_lastPos = e->position();
    m_velocity = {};
    m_lastMoveMs = QDateTime::currentMSecsSinceEpoch();
}

void TileMap::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressed)
        return;
    // Small shakes of the hand stay a click. m_lastPos is still the press position when the limit
    // is passed, so the first pan covers the whole way and the map catches up with the pointer.
    if (!m_dragging && (e->position() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!m_dragging) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QPointF delta = e->position() - m_lastPos;
    if (now > m_lastMoveMs)
        m_velocity = delta / double(now - m_lastMoveMs);
    m_lastMoveMs = now;
    m_lastPos = e->position();
    panBy(delta);
}

void TileMap::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (!m_dragging) {
        const GeoPoint at = pointAt(e->position());
        emit clicked(at.latitude, at.longitude);
        return;
    }
    m_dragging = false;
    setCursor(Qt::CrossCursor);
    // A fling: a drag let go while still moving glides on and slows down.
    const qint64 idle = QDateTime::currentMSecsSinceEpoch() - m_lastMoveMs;
    const double speed = std::hypot(m_velocity.x(), m_velocity.y());
    if (!ReduceMotion::enabled() && idle < 80 && speed > 0.3) {
        m_fling->setProperty("done", QPointF());
        m_fling->setStartValue(QPointF());
        // A velocity of 1 pixel per ms glides 250 pixels in all. "done" has to be zero before
        // start(), or the first step would take back the distance of the previous fling.
        m_fling->setEndValue(m_velocity * 250);
        m_fling->start();
    }
}

void TileMap::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        zoomAround(std::floor(m_zoom + 1e-9) + 1, e->position());
}

void TileMap::wheelEvent(QWheelEvent* e) {
    const double steps = !e->pixelDelta().isNull() ? e->pixelDelta().y() / 100.0 : e->angleDelta().y() / 120.0;
    zoomAround(m_zoom + steps * 0.5, e->position());
    e->accept();
}

bool TileMap::event(QEvent* e) {
    if (e->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        // The value is a relative change of scale: 0.1 adds log2(1.1), about 0.14, to the zoom. At
        // -1 or below the logarithm has no finite value.
        if (g->gestureType() == Qt::ZoomNativeGesture && g->value() > -1) {
            zoomAround(m_zoom + std::log2(1 + g->value()), mapFromGlobal(g->globalPosition()));
            return true;
        }
    }
    return QWidget::event(e);
}

}  // namespace tavimo
