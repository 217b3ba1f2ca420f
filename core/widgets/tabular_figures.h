#pragma once
// Figures of equal width, for columns of numbers: the font's own tabular digits (its OpenType "tnum"
// glyphs), which Qt 6.4 cannot ask for through QFont. The text is set glyph by glyph from the font's
// substitution table; a font without tabular digits gets every digit on the widest digit's advance.
//
//     TabularFigures figures(painter.font());
//     painter.drawGlyphRun(QPointF(right - figures.width(text), baseline), figures.run(text));

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>

namespace tavimo {

class TabularFigures {
public:
    explicit TabularFigures(const QFont& font);

    // True when the font has tabular digits of its own.
    bool native() const { return m_native; }
    // `text` set with tabular digits, its first glyph's origin at (0, 0) on the baseline.
    QGlyphRun run(const QString& text) const;
    qreal width(const QString& text) const;

private:
    QList<quint32> glyphs(const QString& text) const;
    QList<QPointF> positions(const QList<quint32>& glyphs, const QString& text, qreal* width) const;

    QRawFont m_raw;
    bool m_native = false;
    qreal m_widestDigit = 0;
};

}  // namespace tavimo
