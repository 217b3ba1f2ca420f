// Draws the brand pictures under assets/brand from the mark drawn in code. Run by hand when the mark
// changes (the pictures are committed; the build never runs this):
//
//     cmake --build <build> --target tavimo_brand_tool
//     <build>/tools/brand/tavimo_brand_tool assets/brand
//
// It also draws the demo salon's logo (assets/brand/demo/, built into the local service), with the fonts of
// assets/fonts beside the output folder.

#include "widgets/brand_mark.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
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

QString family(const QDir& fonts, const char* file) {
    const int id = QFontDatabase::addApplicationFont(fonts.filePath(QLatin1String(file)));
    return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
}

// "Glow & Grace Salon": a plum disc with its initials and name, on white as an uploaded logo is.
bool saveDemoLogo(const QDir& dir, const QDir& fonts) {
    const QString title = family(fonts, "Sora-Bold.ttf"), body = family(fonts, "PlusJakartaSans-SemiBold.ttf");
    if (title.isEmpty() || body.isEmpty()) {
        std::fprintf(stderr, "cannot read the fonts in %s\n", qPrintable(fonts.absolutePath()));
        return false;
    }
    constexpr int side = 512;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(side / 2.0, side / 2.0);
        QRadialGradient plum(centre - QPointF(60, 80), 300);
        plum.setColorAt(0, QColor(0xB0, 0x52, 0x8C));
        plum.setColorAt(1, QColor(0x73, 0x2B, 0x58));
        p.setPen(Qt::NoPen);
        p.setBrush(plum);
        p.drawEllipse(centre, 240, 240);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 120), 4));
        p.drawEllipse(centre, 212, 212);

        auto centred = [&](const QString& text, const QFont& font, qreal baseline, const QColor& colour) {
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);  // the glyphs' own overlapping strokes stay filled
            path.addText(0, 0, font, text);
            const QRectF box = path.boundingRect();
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawPath(path.translated(centre.x() - box.center().x(), baseline));
        };
        QFont initials(title);
        initials.setPixelSize(150);
        centred(QStringLiteral("G&G"), initials, 290, Qt::white);
        QFont name(body);
        name.setPixelSize(30);
        name.setLetterSpacing(QFont::AbsoluteSpacing, 5);
        centred(QStringLiteral("GLOW & GRACE"), name, 352, QColor(0xF6, 0xD2, 0x8B));

        // A four-pointed sparkle above the right of the initials.
        QPainterPath sparkle;
        const QPointF s(352, 142);
        const qreal r = 26, w = 6;
        sparkle.moveTo(s + QPointF(0, -r));
        sparkle.quadTo(s + QPointF(w, -w), s + QPointF(r, 0));
        sparkle.quadTo(s + QPointF(w, w), s + QPointF(0, r));
        sparkle.quadTo(s + QPointF(-w, w), s + QPointF(-r, 0));
        sparkle.quadTo(s + QPointF(-w, -w), s + QPointF(0, -r));
        p.setBrush(QColor(0xF6, 0xD2, 0x8B));
        p.drawPath(sparkle);
    }
    if (!QDir().mkpath(dir.absolutePath()))
        return false;
    const QString path = dir.filePath(QStringLiteral("glow-grace-logo.png"));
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
    ok = saveDemoLogo(QDir(dir.filePath(QStringLiteral("demo"))), QDir(dir.filePath(QStringLiteral("../fonts")))) && ok;
    return ok ? 0 : 1;
}
