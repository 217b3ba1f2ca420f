#pragma once
// Material Symbols glyphs (outlined, and the filled variant for selected states) drawn in one colour at a
// size. The SVGs live in <dataDir>/assets/icons as name.svg and name-fill.svg; adding a glyph is a matter of
// dropping its two files there. Pictures are cached per name, style, colour, size and pixel ratio.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace tavimo {

class Icons {
public:
    // The folder the glyphs are read from; the app sets <dataDir>/assets/icons at start. Clears the cache.
    static void setDirectory(const QString& directory);
    static QString directory();

    // True when the glyph's file is there (the filled one, or the outlined one that stands in for it).
    static bool exists(const QString& name);

    // The glyph at size × size logical pixels for the given device pixel ratio. A name without a file
    // gives a transparent picture of that size.
    static QPixmap pixmap(const QString& name, const QColor& colour, int size, bool filled = false,
                          qreal devicePixelRatio = 1.0);
    // A QIcon for buttons and menus: the colour when active, a faded one when disabled.
    static QIcon icon(const QString& name, const QColor& colour, int size = 20, bool filled = false);
    // Draws the glyph into `rect` (square glyphs, centred) at the painter's pixel ratio.
    static void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour,
                      bool filled = false);

    static void clearCache();
};

}  // namespace tavimo
