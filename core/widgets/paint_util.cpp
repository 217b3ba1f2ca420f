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

// `image` without the `count` columns (rows) that follow column (row) `after`.
QImage withoutColumns(const QImage& image, int after, int count) {
    QImage out(image.width() - count, image.height(), image.format());
    const int tail = image.width() - after - 1 - count;
    for (int y = 0; y < image.height(); ++y) {
        const auto* src = reinterpret_cast<const quint32*>(image.constScanLine(y));
        auto* dst = reinterpret_cast<quint32*>(out.scanLine(y));
        std::memcpy(dst, src, size_t(after + 1) * 4);
        std::memcpy(dst + after + 1, src + after + 1 + count, size_t(tail) * 4);
    }
    return out;
}

QImage withoutRows(const QImage& image, int after, int count) {
    QImage out(image.width(), image.height() - count, image.format());
    const auto bytes = size_t(image.bytesPerLine());
    for (int y = 0; y < out.height(); ++y)
        std::memcpy(out.scanLine(y), image.constScanLine(y <= after ? y : y + count), bytes);
    return out;
}

// Blurs the picture of a filled box in place. The blur is local (a pixel depends on the pixels within
// three box radii) and the same everywhere, so across a box's straight middle, where rows (and columns)
// are all alike, the blurred rows are all alike too: the blur runs on the picture with that middle cut down
// to what the blur reaches, and the result is stretched back, pixel for pixel what blurring the whole picture
// gives, at a fraction of the work on a window-sized card.
void blurBox(QImage& image, qreal sigma) {
    if (sigma <= 0.3 || image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) {
        blurImage(image, sigma);
        return;
    }
    const int reach = 3 * boxRadius(sigma);
    const int keep = 2 * reach + 1;  // a run this wide still has one middle column after the blur
    const auto [left, right] = sameColumns(image, image.width() / 2);
    const auto [top, bottom] = sameRows(image, image.height() / 2);
    const int columnCut = qMax(0, right - left + 1 - keep);
    const int rowCut = qMax(0, bottom - top + 1 - keep);
    if (columnCut < 32 && rowCut < 32) {
        blurImage(image, sigma);
        return;
    }
    // Cut after the first `keep` alike columns (rows), blur, then repeat the one middle column (row).
    QImage small = image;
    if (columnCut > 0)
        small = withoutColumns(small, left + keep - 1, columnCut);
    if (rowCut > 0)
        small = withoutRows(small, top + keep - 1, rowCut);
    blurImage(small, sigma);
    const int midX = left + reach;  // the middle column of the small picture: full columns [midX, midX + cut]
    const int midY = top + reach;
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const int sy = y <= midY ? y : (y <= midY + rowCut ? midY : y - rowCut);
        const auto* src = reinterpret_cast<const quint32*>(small.constScanLine(sy));
        auto* dst = reinterpret_cast<quint32*>(image.scanLine(y));
        if (columnCut == 0) {
            std::memcpy(dst, src, size_t(w) * 4);
            continue;
        }
        std::memcpy(dst, src, size_t(midX + 1) * 4);
        std::fill(dst + midX + 1, dst + midX + 1 + columnCut, src[midX]);
        std::memcpy(dst + midX + 1 + columnCut, src + midX + 1, size_t(w - midX - 1 - columnCut) * 4);
    }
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

void drawBoxShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour, qreal blurRadius,
                   QPointF offset) {
    if (rect.isEmpty() || colour.alpha() == 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal sigma = sigmaForBlur(blurRadius);
    const qreal margin = qCeil(3 * sigma) + 1;
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(radius)
                            .arg(blurRadius)
                            .arg(colour.rgba(), 8, 16)
                            .arg(dpr);
    static QHash<QString, QImage> cache;
    auto it = cache.find(key);
    if (it == cache.end()) {
        const QSizeF logical(rect.width() + 2 * margin, rect.height() + 2 * margin);
        QImage image((logical * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            QPainterPath box;
            const qreal r = qMin(radius, qMin(rect.width(), rect.height()) / 2);
            box.addRoundedRect(QRectF(margin, margin, rect.width(), rect.height()), r, r);
            p.fillPath(box, colour);
        }
        blurBox(image, sigma * dpr);
        image.setDevicePixelRatio(dpr);
        if (cache.size() > 200)
            cache.clear();
        it = cache.insert(key, image);
    }
    painter.drawImage(rect.topLeft() + offset - QPointF(margin, margin), *it);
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
