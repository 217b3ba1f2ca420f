// Draws the brand pictures under assets/brand from the mark drawn in code. Run by hand when the mark
// changes (the pictures are committed; the build never runs this):
//
//     cmake --build <build> --target tavimo_brand_tool
//     <build>/tools/brand/tavimo_brand_tool assets/brand

#include "widgets/brand_mark.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

using namespace tavimo;

namespace {

bool save(const QDir& dir, const QString& name, int size, MarkStyle style, qreal inset) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal pad = size * inset;
        paintTavimoMark(p, QRectF(pad, pad, size - 2 * pad, size - 2 * pad), style);
    }
    const QString path = dir.filePath(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = save(dir, QStringLiteral("mark.png"), 512, MarkStyle::Light, 0);
    ok = save(dir, QStringLiteral("mark_dark.png"), 512, MarkStyle::Dark, 0) && ok;
    ok = save(dir, QStringLiteral("mark_white.png"), 512, MarkStyle::White, 0) && ok;
    // The product icon keeps a little room around the tile, as icons on desktops and in documents do.
    ok = save(dir, QStringLiteral("tavimo-icon.png"), 512, MarkStyle::Light, 0.06) && ok;
    return ok ? 0 : 1;
}
