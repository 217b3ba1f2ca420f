/*
 * Turns a glyph name into a coloured pixmap through two caches: parsed SVG renderers by file name,
 * and finished pixmaps by everything that affects their look. icon() and paint() both go through
 * pixmap(), which looks up the file only when its cache has no match. All calls share one static
 * state without a lock, and since it holds QPixmaps it belongs on the GUI thread.
 */
#include "widgets/icons.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

namespace tavimo {
namespace {

struct IconState {
    QString directory;
    QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;  // file name → renderer (null: no such file)
    QHash<QString, QPixmap> pixmaps;
};

// Created on first use, so it does not depend on the order in which static objects are
// initialised.
IconState& state() {
    static IconState s;
    return s;
}

// The renderer of a glyph file, or null when the file is missing or not a readable SVG.
QSvgRenderer* renderer(const QString& fileName) {
    // A miss is cached as null too, so an absent file is looked for once. A file added later is
    // seen only after clearCache. The returned pointer belongs to the cache and must not be kept
    // past a clear.
    IconState& s = state();
    auto it = s.renderers.find(fileName);
    if (it == s.renderers.end()) {
        std::shared_ptr<QSvgRenderer> r;
        const QString path = QDir(s.directory).filePath(fileName);
        if (!s.directory.isEmpty() && QFile::exists(path)) {
            r = std::make_shared<QSvgRenderer>(path);
            if (!r->isValid())
                r.reset();
        }
        it = s.renderers.insert(fileName, r);
    }
    return it->get();
}

QSvgRenderer* glyph(const QString& name, bool filled) {
    // A name with a slash or backslash could point outside the icon folder, so it counts as
    // unknown.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return nullptr;
    // A missing filled file falls back to the outlined one.
    if (filled)
        if (QSvgRenderer* r = renderer(name + QStringLiteral("-fill.svg")))
            return r;
    return renderer(name + QStringLiteral(".svg"));
}

constexpr int kMaxCached = 2000;

}  // namespace

void Icons::setDirectory(const QString& directory) {
    // Both caches hold results from the old folder, including the misses, so they have to go with
    // it.
    state().directory = directory;
    clearCache();
}

QString Icons::directory() { return state().directory; }

bool Icons::exists(const QString& name) { return glyph(name, false) != nullptr; }

void Icons::clearCache() {
    state().renderers.clear();
    state().pixmaps.clear();
}

QPixmap Icons::pixmap(const QString& name, const QColor& colour, int size, bool filled, qreal dpr) {
    // The limits bound the picture at 1024 × 8 = 8192 pixels a side, and are applied before the
    // key is built so that equal results share an entry.
    size = qBound(0, size, 1024);
    dpr = qBound(1.0, dpr, 8.0);
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(name)
                            .arg(int(filled))
                            .arg(colour.rgba(), 8, 16)
                            .arg(size)
                            .arg(dpr);
    IconState& s = state();
    if (auto it = s.pixmaps.constFind(key); it != s.pixmaps.constEnd())
        return *it;

    // Size 20 at ratio 2 gives 40 pixels, shown as 20 once the ratio is set below. Size 0 still
    // gives one transparent pixel, so the image is never null for that reason.
    const int px = qMax(1, qRound(size * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size > 0) {
        if (QSvgRenderer* r = glyph(name, filled)) {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            r->render(&p, QRectF(0, 0, px, px));
            // SourceIn keeps the glyph's coverage and replaces its colour, so the colours inside
            // the SVG do not matter, only its alpha.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), colour);
        }
    }
    QPixmap pm = QPixmap::fromImage(std::move(image));
    pm.setDevicePixelRatio(dpr);
    // The whole cache is dropped rather than its oldest entries; pixmaps already handed out are
    // copies and stay valid.
    if (s.pixmaps.size() >= kMaxCached)
        s.pixmaps.clear();
    s.pixmaps.insert(key, pm);
    return pm;
}

QIcon Icons::icon(const QString& name, const QColor& colour, int size, bool filled) {
    QIcon icon;
    // Scales the colour's own alpha, so a half-transparent colour fades to 0.19.
    QColor faded = colour;
    faded.setAlphaF(colour.alphaF() * 0.38f);
    for (qreal dpr : {1.0, 2.0}) {
        icon.addPixmap(pixmap(name, colour, size, filled, dpr), QIcon::Normal);
        icon.addPixmap(pixmap(name, faded, size, filled, dpr), QIcon::Disabled);
    }
    return icon;
}

void Icons::paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour, bool filled) {
    // In a 40 × 30 rect the glyph is 30 × 30 with 5 free on the left and right.
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The cached size is a whole number, while the target keeps the exact side, so 20.4 draws the
    // 20 picture slightly stretched.
    const QPixmap pm = pixmap(name, colour, qRound(side), filled, dpr);
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawPixmap(target, pm, QRectF(0, 0, pm.width(), pm.height()));
}

}  // namespace tavimo
