#pragma once
// The one table of the PDFs (report, payslip, invoice): header rows repeated on every page the table runs
// onto, optional zebra rows, a grid (or lines between rows only), and text wrapped inside its column, never
// cut.
//
// Column widths: each column is as wide as its widest cell on one line. Spare width is shared in
// proportion to those widths; when the columns need more than there is, the text columns give it up
// (down to their longest word), numeric ones keep their figures on one line as long as they can.

#include "manager/widgets/pdf_document.h"

#include <QGlyphRun>
#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace tavimo {

struct PdfColumn {
    QString title;
    Qt::Alignment align = Qt::AlignLeft;          // body cells
    Qt::Alignment headerAlign = Qt::AlignHCenter;  // header cell
    bool numeric = false;                          // keeps its width before text columns give up theirs
    qreal weight = 0;  // > 0: a fixed share of the width instead of the width of the contents
};

struct PdfTableStyle {
    PdfTextStyle header{9, true, false, Qt::white};
    PdfTextStyle body{8.5};
    QColor headerBackground = Qt::transparent;
    QColor zebra = Qt::transparent;  // the second, fourth … body rows
    QColor grid = Qt::black;
    qreal gridWidth = 1;  // 0: no grid
    qreal padding = 5;    // inside every cell (left and right; above and below too unless paddingY says)
    Qt::Alignment vertical = Qt::AlignVCenter;
    qreal paddingY = -1;        // above and below the text of every cell; < 0: `padding`
    bool rowLinesOnly = false;  // lines between rows only (gridWidth), none at the sides or above the header
    qreal bottomWidth = 0;      // with rowLinesOnly: the line under the table (0: none)
    qreal headerRadius = 0;     // the header row's top corners
};

class PdfTable : public PdfSplittable {
public:
    PdfTable(QList<PdfColumn> columns, PdfTableStyle style);

    // A body row; `bold` sets it in the bold face (a totals row), `background` shades it.
    void addRow(QStringList cells, bool bold = false, std::optional<QColor> background = std::nullopt);
    void reserve(int rows) { m_rows.reserve(rows); }

    int rowCount() const override { return int(m_rows.size()); }
    void prepare(const PdfContext& context, qreal width) override;
    qreal rowHeight(int row) const override { return m_heights[size_t(row)]; }
    qreal headHeight() const override { return m_headHeight; }
    void paintRows(QPainter& painter, const PdfContext& context, const QRectF& box, int first,
                   int last) const override;

    // The widths prepare() chose (tests).
    const QList<qreal>& columnWidths() const { return m_widths; }

private:
    struct Row {
        QStringList cells;
        bool bold = false;
        std::optional<QColor> background;
    };
    void paintRow(QPainter& painter, const PdfContext& context, qreal left, qreal top, qreal height,
                  const QStringList& cells, const PdfTextStyle& style, const QList<Qt::Alignment>& aligns,
                  const std::optional<QColor>& background, const std::vector<float>* oneLine,
                  const int* textAt, qreal topRadius) const;
    PdfTextStyle rowStyle(const Row& row) const;

    QList<PdfColumn> m_columns;
    PdfTableStyle m_style;
    std::vector<Row> m_rows;
    // Laid out by prepare():
    QList<qreal> m_widths;
    qreal m_headHeight = 0;
    std::vector<qreal> m_heights;
    // One-line width of every body cell (row-major), or a negative number when it wraps.
    std::vector<float> m_oneLine;
    // The distinct texts of the body cells by face, and which one each cell shows (-1: empty). A text that
    // several cells show is shaped once and its glyphs drawn wherever it stands (on a PDF writer, which
    // takes a glyph run as it takes a shaped text).
    struct Text {
        int uses = 0;
        mutable bool shaped = false;
        mutable std::optional<QGlyphRun> glyphs;
    };
    std::vector<Text> m_texts;
    std::vector<int> m_textAt;
};

}  // namespace tavimo
