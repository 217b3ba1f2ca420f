#include "widgets/box_cache.h"

#include <QCache>
#include <QCoreApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QThread>
#include <QtMath>

namespace tavimo::paint {
namespace {

// A page's boxes come in a handful of sizes per theme; a budget in KiB bounds what resizes leave behind.
constexpr int kBudgetKiB = 6 * 1024;
// Where a box starts between device pixels, in steps this fine: much finer than the rasteriser's 1/64 of
// a pixel, so the picture's edges fall where the box's own would.
constexpr qreal kPhaseSteps = 1024;

QCache<QByteArray, QImage>& cache() {
    static QCache<QByteArray, QImage> pictures(kBudgetKiB);
    return pictures;
}

bool usable(const QColor& colour) { return colour.isValid() && colour.alpha() > 0; }

void drawDirect(QPainter& painter, const QRectF& rect, const Box& box) {
    painter.save();
    painter.setPen(usable(box.border) ? QPen(box.border, box.borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(usable(box.fill) ? QBrush(box.fill) : QBrush(Qt::NoBrush));
    if (box.ellipse)
        painter.drawEllipse(rect);
    else
        painter.drawRoundedRect(rect, box.radius, box.radius);
    painter.restore();
}

bool copyable(QPainter& painter) {
    static const QThread* ui = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    return QThread::currentThread() == ui && painter.testRenderHint(QPainter::Antialiasing) &&
           painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
           painter.deviceTransform().type() <= QTransform::TxScale;
}

}  // namespace

void drawBox(QPainter& painter, const QRectF& rect, const Box& box) {
    if (rect.isEmpty() || (!usable(box.fill) && !usable(box.border)))
        return;
    if (!copyable(painter)) {
        drawDirect(painter, rect, box);
        return;
    }
    const QTransform device = painter.deviceTransform();
    const qreal sx = device.m11(), sy = device.m22();
    // The antialiased edge reaches half the border and a pixel beyond the rectangle.
    const qreal reach = (usable(box.border) ? box.borderWidth / 2 : 0) + 1;
    const int marginX = qCeil(reach * qAbs(sx)), marginY = qCeil(reach * qAbs(sy));
    const QPointF start = device.map(rect.topLeft());
    const QPoint origin(qFloor(start.x()) - marginX, qFloor(start.y()) - marginY);
    const QPointF phase(std::round((start.x() - origin.x()) * kPhaseSteps) / kPhaseSteps,
                        std::round((start.y() - origin.y()) * kPhaseSteps) / kPhaseSteps);
    const QSize pixels(qCeil(phase.x() + rect.width() * qAbs(sx)) + marginX + 1,
                       qCeil(phase.y() + rect.height() * qAbs(sy)) + marginY + 1);
    if (sx <= 0 || sy <= 0 || pixels.width() * qint64(pixels.height()) > 4096 * 1024) {
        drawDirect(painter, rect, box);
        return;
    }

    QByteArray key;
    key.reserve(96);
    key.append(reinterpret_cast<const char*>(&sx), sizeof sx)
        .append(reinterpret_cast<const char*>(&sy), sizeof sy);
    const qreal numbers[] = {rect.width(), rect.height(), box.ellipse ? -1 : box.radius, box.borderWidth,
                             phase.x(), phase.y()};
    key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    const QRgba64 colours[] = {usable(box.fill) ? box.fill.rgba64() : QRgba64(),
                               usable(box.border) ? box.border.rgba64() : QRgba64()};
    key.append(reinterpret_cast<const char*>(colours), sizeof colours);

    QImage* picture = cache().object(key);
    if (!picture) {
        auto made = std::make_unique<QImage>(pixels, QImage::Format_ARGB32_Premultiplied);
        made->fill(Qt::transparent);
        {
            QPainter p(made.get());
            p.setRenderHints(painter.renderHints());
            p.translate(phase);
            p.scale(sx, sy);
            drawDirect(p, QRectF(QPointF(0, 0), rect.size()), box);
        }
        const int cost = qMax(1, int(made->sizeInBytes() / 1024));
        picture = made.get();
        if (!cache().insert(key, made.release(), cost)) {
            drawDirect(painter, rect, box);  // larger than the whole budget (insert has freed it)
            return;
        }
    }
    // Back to the painter's coordinates, covering whole device pixels: copied one to one.
    const QRectF target = device.inverted().mapRect(QRectF(QPointF(origin), QSizeF(picture->size())));
    painter.drawImage(target, *picture);
}

int boxCacheCount() { return cache().count(); }
void clearBoxCache() { cache().clear(); }

}  // namespace tavimo::paint
