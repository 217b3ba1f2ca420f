#pragma once
// A QR code's modules, and how to paint them (on screen and into PDFs alike).

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace tavimo {

class QrCode {
public:
    // The code of the text at medium error correction; nothing when the text is too long for a QR code.
    static std::optional<QrCode> encode(const QString& text);

    int size() const { return m_size; }  // modules per side
    bool module(int x, int y) const { return m_modules[y * m_size + x]; }
    // Paints the dark modules in `color` into the square of `box` (centred); draws no background and no
    // quiet zone (leave room around it).
    void paint(QPainter& painter, const QRectF& box, const QColor& color) const;

private:
    int m_size = 0;
    QList<bool> m_modules;
};

}  // namespace tavimo
