/*
 * Turns text into a grid of modules once, then paints that grid at any size without encoding
 * again.
 */
#include "widgets/qr_code.h"

#include <QPainter>
#include <QPainterPath>
#include <qrcodegen.hpp>

namespace tavimo {

std::optional<QrCode> QrCode::encode(const QString& text) {
    try {
        const QByteArray utf8 = text.toUtf8();
        const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(utf8.constData(), qrcodegen::QrCode::Ecc::MEDIUM);
        QrCode result;
        result.m_size = code.getSize();
        result.m_modules.reserve(result.m_size * result.m_size);
        // Row by row, the order module() relies on when it reads y * m_size + x.
        for (int y = 0; y < result.m_size; ++y)
            for (int x = 0; x < result.m_size; ++x)
                result.m_modules << code.getModule(x, y);
        return result;
    } catch (const std::exception&) {
        return std::nullopt;  // qrcodegen::data_too_long
    }
}

void QrCode::paint(QPainter& painter, const QRectF& box, const QColor& color) const {
    // A default-made code has no modules, and the cell size below divides by their number.
    if (m_size == 0)
        return;
    const qreal side = qMin(box.width(), box.height());
    const qreal cell = side / m_size;
    // A box of 210 × 300 with 21 modules gives cells of 10 and a square that starts 45 below the
    // box's top.
    const QPointF origin(box.center().x() - side / 2, box.center().y() - side / 2);
    // One path of all dark modules: a PDF gets one fill instead of hundreds of rectangles, and touching
    // modules leave no hairline seams between them.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int y = 0; y < m_size; ++y) {
        int x = 0;
        while (x < m_size) {
            if (!module(x, y)) {
                ++x;
                continue;
            }
            // end stops one past the dark run: dark, dark, light, dark gives one rectangle two
            // cells wide and another of one.
            int end = x;
            while (end < m_size && module(end, y))
                ++end;
            path.addRect(QRectF(origin.x() + x * cell, origin.y() + y * cell, (end - x) * cell, cell));
            x = end;
        }
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
    painter.restore();
}

}  // namespace tavimo
