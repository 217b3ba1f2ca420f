// Draws the program's Windows icon from the brand mark: one .ico file holding seven sizes, each painted
// at its own size (sharper than scaling one picture down). Run by the build:
//
//     make_app_icon <output.ico>
//
// The small images are 32-bit DIBs with an AND mask, the 256-pixel one is PNG, as Windows expects.

#include "widgets/brand_mark.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <cstdio>

using namespace tavimo;

namespace {

constexpr int kSizes[] = {16, 20, 24, 32, 40, 48, 256};

QImage paintMark(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Small sizes keep less room around the tile so that it stays legible.
    const qreal pad = size >= 48 ? size * 0.06 : 0.0;
    paintTavimoMark(p, QRectF(pad, pad, size - 2 * pad, size - 2 * pad), MarkStyle::Light);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

void put16(QByteArray& out, quint16 v) {
    const quint16 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void put32(QByteArray& out, quint32 v) {
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

// A BITMAPINFOHEADER image: the colour rows bottom-up in BGRA, then the 1-bit transparency mask.
QByteArray dibImage(const QImage& image) {
    const int size = image.width();
    const int maskStride = ((size + 31) / 32) * 4;
    QByteArray out;
    put32(out, 40);
    put32(out, quint32(size));
    put32(out, quint32(size * 2));  // colour and mask rows together
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, quint32(size * size * 4 + maskStride * size));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            out.append(char(qBlue(row[x])));
            out.append(char(qGreen(row[x])));
            out.append(char(qRed(row[x])));
            out.append(char(qAlpha(row[x])));
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        QByteArray mask(maskStride, '\0');
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            if (qAlpha(row[x]) == 0) {
                mask[x / 8] = char(mask[x / 8] | (0x80 >> (x % 8)));
            }
        }
        out.append(mask);
    }
    return out;
}

QByteArray pngImage(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output.ico>\n", argv[0]);
        return 2;
    }
    constexpr int count = int(std::size(kSizes));
    QList<QByteArray> images;
    for (int size : kSizes) {
        const QImage image = paintMark(size);
        images.append(size >= 256 ? pngImage(image) : dibImage(image));
    }
    QByteArray ico;
    put16(ico, 0);
    put16(ico, 1);  // icon
    put16(ico, count);
    quint32 offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i) {
        const int size = kSizes[i];
        ico.append(char(size >= 256 ? 0 : size));  // 0 means 256
        ico.append(char(size >= 256 ? 0 : size));
        ico.append(char(0));
        ico.append(char(0));
        put16(ico, 1);
        put16(ico, 32);
        put32(ico, quint32(images[i].size()));
        put32(ico, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray& image : images) {
        ico.append(image);
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(ico) != ico.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
