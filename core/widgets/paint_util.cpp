#include "widgets/paint_util.h"

#include <QHash>
#include <QPaintDevice>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>
#include <QtMath>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace tavimo::paint {
namespace {

// One box pass of radius r along rows (horizontal) of a premultiplied ARGB32 image.
void boxPass(const quint32* src, quint32* dst, int w, int h, int r, bool horizontal) {
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    const int step = horizontal ? 1 : w;
    const int window = 2 * r + 1;
    for (int line = 0; line < lines; ++line) {
        const int base = horizontal ? line * w : line;
        int sum[4] = {0, 0, 0, 0};
        auto add = [&sum](quint32 px, int sign) {
            sum[0] += sign * int((px >> 24) & 0xff);
            sum[1] += sign * int((px >> 16) & 0xff);
            sum[2] += sign * int((px >> 8) & 0xff);
            sum[3] += sign * int(px & 0xff);
        };
        auto at = [&](int i) -> quint32 { return (i < 0 || i >= len) ? 0u : src[base + i * step]; };
        for (int i = -r; i <= r; ++i)
            add(at(i), 1);
        for (int i = 0; i < len; ++i) {
            dst[base + i * step] = (quint32(sum[0] / window) << 24) | (quint32(sum[1] / window) << 16) |
                                   (quint32(sum[2] / window) << 8) | quint32(sum[3] / window);
            add(at(i + r + 1), 1);
            add(at(i - r), -1);
        }
    }
}

// Three boxes of this radius approximate a Gaussian of `sigma`.
int boxRadius(qreal sigma) { return qMax(1, qRound((qSqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)); }

// The widest run [first, last] around `middle` of columns equal to column `middle` in every row.
std::pair<int, int> sameColumns(const QImage& image, int middle) {
    int first = 0;
    int last = image.width() - 1;
    for (int y = 0; y < image.height() && first <= last; ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
        int from = middle;
        while (from > first && row[from - 1] == row[middle])
            --from;
        int to = middle;
        while (to < last && row[to + 1] == row[middle])
            ++to;
        first = from;
        last = to;
    }
    return {first, last};
}

// The widest run [first, last] around `middle` of rows equal to row `middle`.
std::pair<int, int> sameRows(const QImage& image, int middle) {
    const auto bytes = size_t(image.bytesPerLine());
    auto same = [&](int y) { return std::memcmp(image.constScanLine(y), image.constScanLine(middle), bytes) == 0; };
    int first = middle;
    int last = middle;
    while (first > 0 && same(first - 1))
        --first;
    while (last + 1 < image.height() && same(last + 1))
        ++last;
    return {first, last};
}

// A box's shadow with the straight middle of the box shortened before the blur. The blur is local (a
// pixel depends on the pixels within three box radii) and the same everywhere, and the box's rounded
// corners rasterise the same when moved by whole device pixels, so the shadow of the whole box is this
// picture with column `midX` repeated `cutX` more times (row `midY`, `cutY` times): pixel for pixel what
// blurring the whole box gives, without a window-sized picture to blur, cache and keep.
struct ShortShadow {
    QImage image;  // device pixels, no pixel ratio of its own
    int midX = 0;
    int midY = 0;
    int cutX = 0;
    int cutY = 0;
};

// The filled box in a picture with `margin` around it, in device pixels.
QImage paintedBox(const QSizeF& box, qreal margin, qreal radius, const QColor& colour, qreal dpr) {
    const QSizeF logical(box.width() + 2 * margin, box.height() + 2 * margin);
    QImage image((logical * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(dpr, dpr);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(margin, margin), box), radius, radius);
    p.fillPath(path, colour);
    return image;
}

// Whole logical pixels a side of `length` can lose from its straight middle and still keep more than
// `keep` alike device columns; 0 when that saves little or does not come to whole device pixels.
int shortening(qreal length, qreal radius, int keep, qreal dpr) {
    const qreal spare = length - (2 * radius + (keep + 4) / dpr + 2);
    if (spare * dpr < 32)
        return 0;
    const int logical = qFloor(spare);
    const qreal device = logical * dpr;
    return qAbs(device - qRound(device)) < 1e-9 ? logical : 0;
}

// The blurred short box and where its middle column and row are; `middle` false when the short box
// does not have the straight middle it should (then only the whole box gives its shadow).
struct ShortPicture {
    QImage image;
    int midX = 0;
    int midY = 0;
    bool middle = true;
};

ShortPicture shortPicture(const QSizeF& box, bool shorterX, bool shorterY, qreal radius, const QColor& colour,
                          qreal sigma, qreal margin, qreal dpr) {
    const int reach = 3 * boxRadius(sigma * dpr);
    const int keep = 2 * reach + 1;
    ShortPicture out;
    out.image = paintedBox(box, margin, radius, colour, dpr);
    if (shorterX) {
        const auto [left, right] = sameColumns(out.image, out.image.width() / 2);
        out.middle = out.middle && right - left + 1 >= keep;
        out.midX = left + reach;
    }
    if (shorterY) {
        const auto [top, bottom] = sameRows(out.image, out.image.height() / 2);
        out.middle = out.middle && bottom - top + 1 >= keep;
        out.midY = top + reach;
    }
    blurImage(out.image, sigma * dpr);
    return out;
}

// The whole shadow as one picture (for a painter that does not map it onto whole device pixels).
QImage wholeShadow(const ShortShadow& shadow) {
    if (shadow.cutX == 0 && shadow.cutY == 0)
        return shadow.image;
    const QImage& small = shadow.image;
    QImage image(small.width() + shadow.cutX, small.height() + shadow.cutY, small.format());
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const int sy = y <= shadow.midY ? y : (y <= shadow.midY + shadow.cutY ? shadow.midY : y - shadow.cutY);
        const auto* src = reinterpret_cast<const quint32*>(small.constScanLine(sy));
        auto* dst = reinterpret_cast<quint32*>(image.scanLine(y));
        if (shadow.cutX == 0) {
            std::memcpy(dst, src, size_t(w) * 4);
            continue;
        }
        std::memcpy(dst, src, size_t(shadow.midX + 1) * 4);
        std::fill(dst + shadow.midX + 1, dst + shadow.midX + 1 + shadow.cutX, src[shadow.midX]);
        std::memcpy(dst + shadow.midX + 1 + shadow.cutX, src + shadow.midX + 1,
                    size_t(w - shadow.midX - 1 - shadow.cutX) * 4);
    }
    return image;
}

// Whether `at` (in the painter's coordinates) lands on a whole device pixel with nothing but a move and
// the pixel ratio in between, so the shadow can be drawn in pieces that meet without a seam.
bool onDevicePixels(const QPainter& painter, const QPointF& at, qreal dpr) {
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || qAbs(t.m11() - dpr) > 1e-9 || qAbs(t.m22() - dpr) > 1e-9)
        return false;
    const QPointF device = t.map(at);
    return qAbs(device.x() - qRound(device.x())) < 1e-6 && qAbs(device.y() - qRound(device.y())) < 1e-6;
}

// Draws the shadow at `at` in nine pieces: the repeated column and row stretched, the rest as it is.
void drawInPieces(QPainter& painter, const ShortShadow& shadow, const QPointF& at, qreal dpr) {
    struct Span {
        int from;    // in the short picture
        int length;  // in the short picture
        int to;      // in the whole shadow
        int drawn;   // in the whole shadow
    };
    auto spans = [](int size, int mid, int cut) {
        QList<Span> out;
        if (cut == 0)
            return QList<Span>{{0, size, 0, size}};
        out.append({0, mid + 1, 0, mid + 1});
        out.append({mid, 1, mid + 1, cut});
        out.append({mid + 1, size - mid - 1, mid + 1 + cut, size - mid - 1});
        return out;
    };
    const QList<Span> columns = spans(shadow.image.width(), shadow.midX, shadow.cutX);
    const QList<Span> rows = spans(shadow.image.height(), shadow.midY, shadow.cutY);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const Span& row : rows)
        for (const Span& column : columns) {
            if (column.length <= 0 || row.length <= 0)
                continue;
            const QRectF target(at.x() + column.to / dpr, at.y() + row.to / dpr, column.drawn / dpr, row.drawn / dpr);
            painter.drawImage(target, shadow.image, QRectF(column.from, row.from, column.length, row.length));
        }
    painter.restore();
}

}  // namespace

void blurImage(QImage& image, qreal sigma) {
    if (sigma <= 0.3 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const int r = boxRadius(sigma);
    std::vector<quint32> tmp(size_t(w) * size_t(h));
    auto* px = reinterpret_cast<quint32*>(image.bits());
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(px, tmp.data(), w, h, r, true);
        boxPass(tmp.data(), px, w, h, r, false);
    }
}

void drawBlurredPath(QPainter& painter, const QPainterPath& path, const QColor& colour, qreal sigma,
                     const QPen* stroke) {
    if (path.isEmpty() || colour.alpha() == 0)
        return;
    const QTransform dt = painter.deviceTransform();
    const qreal scale = qSqrt(qAbs(dt.determinant()));
    const qreal sigmaPx = sigma * scale;
    QPainterPath shape = path;
    if (stroke) {
        QPainterPathStroker stroker(*stroke);
        shape = stroker.createStroke(path);
    }
    const QPainterPath devicePath = dt.map(shape);
    const qreal margin = qCeil(3 * sigmaPx) + 2;
    const QRect bounds = devicePath.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect();
    if (bounds.width() <= 0 || bounds.height() <= 0 || bounds.width() > 8000 || bounds.height() > 8000)
        return;
    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-bounds.topLeft());
        p.fillPath(devicePath, colour);
    }
    blurImage(image, sigmaPx);
    painter.save();
    // Draw in device pixels: undo the whole device transform for this one picture.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.resetTransform();
    image.setDevicePixelRatio(dpr);
    painter.drawImage(QPointF(bounds.topLeft()) / dpr, image);
    painter.restore();
}

bool drawBoxShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour, qreal blurRadius,
                   QPointF offset, bool onlyIfMade) {
    if (rect.isEmpty() || colour.alpha() == 0)
        return true;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal sigma = sigmaForBlur(blurRadius);
    const qreal margin = qCeil(3 * sigma) + 1;
    const qreal r = qMin(radius, qMin(rect.width(), rect.height()) / 2);
    const int keep = 2 * (3 * boxRadius(sigma * dpr)) + 1;
    const int shorterX = shortening(rect.width(), r, keep, dpr);
    const int shorterY = shortening(rect.height(), r, keep, dpr);
    // Boxes that differ only in the length of their straight middle share one short picture.
    const QSizeF box(rect.width() - shorterX, rect.height() - shorterY);
    auto keyOf = [&](const QSizeF& size) {
        return QStringLiteral("%1x%2|%3|%4|%5|%6|%7%8")
            .arg(size.width())
            .arg(size.height())
            .arg(r)
            .arg(blurRadius)
            .arg(colour.rgba(), 8, 16)
            .arg(dpr)
            .arg(shorterX > 0 ? 'x' : '-')
            .arg(shorterY > 0 ? 'y' : '-');
    };
    static QHash<QString, ShortPicture> cache;
    auto remember = [](const QString& key, ShortPicture picture) {
        if (cache.size() > 200)
            cache.clear();
        return cache.insert(key, std::move(picture));
    };
    auto it = cache.find(keyOf(box));
    if (it == cache.end() && onlyIfMade)
        return false;
    if (it == cache.end())
        it = remember(keyOf(box), shortPicture(box, shorterX > 0, shorterY > 0, r, colour, sigma, margin, dpr));
    ShortShadow shadow{it->image, it->midX, it->midY, qRound(shorterX * dpr), qRound(shorterY * dpr)};
    if (!it->middle) {
        // Not the shape expected of a rounded box: blur the whole box.
        const QString whole = keyOf(rect.size()) + QStringLiteral("|whole");
        auto found = cache.find(whole);
        if (found == cache.end() && onlyIfMade)
            return false;
        if (found == cache.end())
            found = remember(whole, shortPicture(rect.size(), false, false, r, colour, sigma, margin, dpr));
        shadow = ShortShadow{found->image};
    }
    const QPointF at = rect.topLeft() + offset - QPointF(margin, margin);
    if ((shadow.cutX == 0 && shadow.cutY == 0) || !onDevicePixels(painter, at, dpr)) {
        QImage image = wholeShadow(shadow);
        image.setDevicePixelRatio(dpr);
        painter.drawImage(at, image);
        return true;
    }
    drawInPieces(painter, shadow, at, dpr);
    return true;
}

QStringList wrapLines(const QString& text, const QFont& font, qreal width, int maxLines) {
    QStringList out;
    if (text.isEmpty() || maxLines <= 0 || width <= 0)
        return out;
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (out.size() == maxLines - 1) {
            // The last line that fits takes the rest of the text, cut with an ellipsis.
            const QString rest = text.mid(line.textStart()).simplified();
            out << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

void drawLines(QPainter& painter, const QStringList& lines, const QFont& font, QPointF topLeft, qreal width,
               Qt::Alignment align, const QColor& colour, const QColor& shadow, qreal shadowBlur,
               QPointF shadowOffset) {
    const QFontMetricsF fm(font);
    painter.save();
    painter.setFont(font);
    qreal y = topLeft.y();
    for (const QString& line : lines) {
        qreal x = topLeft.x();
        const qreal w = fm.horizontalAdvance(line);
        if (align & Qt::AlignHCenter)
            x += (width - w) / 2;
        else if (align & Qt::AlignRight)
            x += width - w;
        const QPointF base(x, y + fm.ascent());
        if (shadow.isValid() && shadow.alpha() > 0) {
            QPainterPath path;
            path.addText(base + shadowOffset, font, line);
            drawBlurredPath(painter, path, shadow, sigmaForBlur(shadowBlur));
        }
        painter.setPen(colour);
        painter.drawText(base, line);
        y += fm.lineSpacing();
    }
    painter.restore();
}

qreal cubicBezier(qreal x1, qreal y1, qreal x2, qreal y2, qreal x) {
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    auto bez = [](qreal a, qreal b, qreal t) {
        const qreal u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    // Solve x(t) = x by bisection: monotone for control x in [0, 1].
    qreal lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (bez(x1, x2, t) < x)
            lo = t;
        else
            hi = t;
    }
    return bez(y1, y2, t);
}

void fillRounded(QWidget* widget, const QColor& colour, qreal radius) {
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(widget->rect()), radius, radius);
}

}  // namespace tavimo::paint
