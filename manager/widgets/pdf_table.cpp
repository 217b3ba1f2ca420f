/*
 * Lays out and paints a table that can run over several pages. Rows are collected first; prepare()
 * then measures every cell, settles the column widths and derives from them the height of the head
 * and of each row. paintRows() draws the head and a given range of rows from what prepare() left
 * in the members, so prepare() has to run after the last row is added and before any painting.
 * Cells showing the same text in the same face share one entry, measured once and, on a PDF
 * engine, shaped when first painted.
 */
#include "manager/widgets/pdf_table.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <algorithm>
#include <numeric>

namespace tavimo {

PdfTable::PdfTable(QList<PdfColumn> columns, PdfTableStyle style) : m_columns(std::move(columns)), m_style(style) {}

// A short row is filled up with empty cells, because layout and painting index the cells by
// column. Cells beyond the last column are kept but neither measured nor drawn. A row added after
// prepare() has no height until prepare() runs again.
void PdfTable::addRow(QStringList cells, bool bold, std::optional<QColor> background) {
    while (cells.size() < m_columns.size())
        cells.append(QString());
    m_rows.push_back(Row{std::move(cells), bold, background});
}

// A row can only add bold: with a bold body style every row is bold. prepare() picks its metrics
// by the same rule, so the measured face is the painted one.
PdfTextStyle PdfTable::rowStyle(const Row& row) const {
    PdfTextStyle style = m_style.body;
    style.bold = style.bold || row.bold;
    return style;
}

namespace {

// Width of the longest unbreakable run of a text (what a column can shrink to without breaking a word).
qreal longestWord(const QString& text, const QFontMetricsF& metrics) {
    // Only whitespace ends a word here, so a hyphenated term counts whole. An empty or blank text
    // gives 0.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    qreal widest = 0;
    for (const QString& word : text.split(blanks, Qt::SkipEmptyParts))
        widest = qMax(widest, metrics.horizontalAdvance(word));
    return widest;
}

}  // namespace

void PdfTable::prepare(const PdfContext& context, qreal width) {
    const int columns = int(m_columns.size());
    const size_t rows = m_rows.size();
    const qreal pad = m_style.padding;
    const qreal padY = m_style.paddingY >= 0 ? m_style.paddingY : m_style.padding;
    const QFontMetricsF& headMetrics = context.metrics(m_style.header);
    PdfTextStyle boldBody = m_style.body;
    boldBody.bold = true;
    const QFontMetricsF& bodyMetrics = context.metrics(m_style.body);
    const QFontMetricsF& boldMetrics = context.metrics(boldBody);

    // One-line widths of every cell, and each column's widest. A report repeats its texts (dates, amounts,
    // statuses, the same figure in several columns): each distinct text is shaped once per face, not once
    // per cell, since painting shapes it again anyway.
    m_oneLine.assign(rows * size_t(columns), 0.f);
    QList<qreal> natural(columns, 0);
    for (int c = 0; c < columns; ++c)
        natural[c] = headMetrics.horizontalAdvance(m_columns[c].title);
    // Two maps, because the same text has other widths and glyphs in bold, but both index the one
    // m_texts list. "Total" in a plain row and in a bold row makes two entries with one use each.
    QHash<QString, int> bodyTexts, boldTexts;  // index in m_texts
    // The cell count is the upper limit of distinct texts; the cap of 1,048,576 keeps a very long
    // table from reserving a huge hash up front.
    bodyTexts.reserve(qsizetype(qMin<size_t>(rows * size_t(columns), 1 << 20)));
    std::vector<float> widths;  // of m_texts
    m_texts.clear();
    m_textAt.assign(rows * size_t(columns), -1);
    for (size_t r = 0; r < rows; ++r) {
        const Row& row = m_rows[r];
        const bool bold = row.bold || m_style.body.bold;
        const QFontMetricsF& metrics = bold ? boldMetrics : bodyMetrics;
        QHash<QString, int>& known = bold ? boldTexts : bodyTexts;
        for (int c = 0; c < columns; ++c) {
            const QString& text = row.cells[c];
            const size_t cell = r * size_t(columns) + size_t(c);
            float w = 0.f;
            if (!text.isEmpty()) {
                auto it = known.constFind(text);
                if (it == known.constEnd()) {
                    it = known.insert(text, int(m_texts.size()));
                    m_texts.emplace_back();
                    widths.push_back(float(metrics.horizontalAdvance(text)));
                }
                // paintRow() reads this count: only a text with more than one use is worth keeping
                // as glyphs.
                ++m_texts[size_t(*it)].uses;
                m_textAt[cell] = *it;
                w = widths[size_t(*it)];
            }
            m_oneLine[cell] = w;
            natural[c] = qMax(natural[c], qreal(w));
        }
    }
    // From here on the widths include the padding on both sides; the room for text is the width
    // less 2 * pad.
    for (qreal& n : natural)
        n += 2 * pad;

    // The widths.
    m_widths = natural;
    const qreal weights = std::accumulate(m_columns.begin(), m_columns.end(), 0.0,
                                          [](qreal sum, const PdfColumn& col) { return sum + col.weight; });
    // One positive weight switches the whole table to shares, whatever the contents. Weights 1, 1
    // and 2 over 400 points give 100, 100 and 200. A column left at 0 then gets no width, so set
    // weights on all columns or on none.
    if (weights > 0) {
        for (int c = 0; c < columns; ++c)
            m_widths[c] = width * m_columns[c].weight / weights;
    } else {
        const qreal need = std::accumulate(natural.begin(), natural.end(), 0.0);
        // Natural widths of 100 and 200 in 450 points become 150 and 300. Testing need > 0 also
        // keeps a table without columns from dividing by zero.
        if (need <= width && need > 0) {
            for (int c = 0; c < columns; ++c)
                m_widths[c] = natural[c] * width / need;
        } else if (need > width) {
            // Shrink text columns first (to their longest word), then numeric ones, then all alike.
            qreal over = need - width;
            QList<qreal> least(columns, 0);
            for (int c = 0; c < columns; ++c) {
                qreal word = headMetrics.horizontalAdvance(QStringLiteral("W"));
                for (size_t r = 0; r < rows; ++r) {
                    const Row& row = m_rows[r];
                    const QFontMetricsF& metrics = row.bold || m_style.body.bold ? boldMetrics : bodyMetrics;
                    // A word is no wider than its line, so a cell whose whole line is within the
                    // widest word so far cannot raise it and need not be split.
                    if (m_oneLine[r * size_t(columns) + size_t(c)] > word)
                        word = qMax(word, longestWord(row.cells[c], metrics));
                }
                // Capped at the natural width, so the slack computed below cannot be negative.
                least[c] = qMin(natural[c], word + 2 * pad);
            }
            // Each pass takes from its columns in proportion to what they can spare. With 300
            // points for text columns of 200 and 160 (least 80 and 100) and a numeric one of 60,
            // 120 is missing and the text columns can spare 120 + 60. They give up 80 and 40,
            // ending at 120 each, and the numeric column stays at 60.
            for (const bool numericPass : {false, true}) {
                qreal slack = 0;
                for (int c = 0; c < columns; ++c)
                    if (m_columns[c].numeric == numericPass)
                        slack += m_widths[c] - least[c];
                if (slack <= 0 || over <= 0)
                    continue;
                const qreal take = qMin(over, slack);
                for (int c = 0; c < columns; ++c)
                    if (m_columns[c].numeric == numericPass)
                        m_widths[c] -= (m_widths[c] - least[c]) * take / slack;
                over -= take;
            }
            // Even the least widths do not fit: all columns are scaled by one factor so that they
            // add up to width again, and words may now break inside their cells.
            if (over > 0) {
                const qreal now = std::accumulate(m_widths.begin(), m_widths.end(), 0.0);
                for (qreal& w : m_widths)
                    w *= width / now;
            }
        }
    }

    // Heights: one line unless a cell needs more.
    const auto rowHeightOf = [&](const QStringList& cells, const PdfTextStyle& style, const QFontMetricsF& metrics,
                                 const float* oneLine) {
        qreal h = metrics.height();
        for (int c = 0; c < columns; ++c) {
            const qreal inner = m_widths[c] - 2 * pad;
            const qreal w = oneLine ? qreal(oneLine[c]) : metrics.horizontalAdvance(cells[c]);
            // The 0.01 absorbs rounding, since padding is added to the widths and taken off again.
            // paintRow() tests with the same tolerance, so a cell measured as one line is also
            // painted as one.
            if (w > inner + 0.01 || cells[c].contains(QLatin1Char('\n')))
                h = qMax(h, context.textHeight(cells[c], style, inner));
        }
        return h + 2 * padY;
    };
    QStringList titles;
    for (const PdfColumn& col : m_columns)
        titles << col.title;
    m_headHeight = rowHeightOf(titles, m_style.header, headMetrics, nullptr);
    m_heights.resize(rows);
    for (size_t r = 0; r < rows; ++r) {
        const Row& row = m_rows[r];
        const bool bold = row.bold || m_style.body.bold;
        m_heights[r] = rowHeightOf(row.cells, rowStyle(row), bold ? boldMetrics : bodyMetrics,
                                   &m_oneLine[r * size_t(columns)]);
    }
}

// Draws one row, head or body, at the height prepare() fixed. A null oneLine (the head) makes it
// measure the texts itself, and a null textAt turns the shared glyphs off.
void PdfTable::paintRow(QPainter& painter, const PdfContext& context, qreal left, qreal top, qreal height,
                        const QStringList& cells, const PdfTextStyle& style,
                        const QList<Qt::Alignment>& aligns, const std::optional<QColor>& background,
                        const std::vector<float>* oneLine, const int* textAt, qreal topRadius) const {
    const qreal pad = m_style.padding;
    const qreal padY = m_style.paddingY >= 0 ? m_style.paddingY : m_style.padding;
    const QFont font = context.font(style);
    const QFontMetricsF& metrics = context.metrics(style);
    const qreal lineHeight = metrics.height();
    const qreal ascent = metrics.ascent();
    qreal x = left;
    if (background && background->alpha() > 0) {
        const qreal total = std::accumulate(m_widths.begin(), m_widths.end(), 0.0);
        const QRectF band(x, top, total, height);
        if (topRadius > 0) {
            // Rounded at the top only: a rounded rectangle whose lower corners lie below the band, cut off.
            QPainterPath shape;
            // For a band 20 high with radius 6 the shape is 26 high, so its lower curves begin at
            // 20, right where the clip ends.
            shape.addRoundedRect(band.adjusted(0, 0, 0, topRadius), topRadius, topRadius);
            QPainterPath clip;
            clip.addRect(band);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(shape.intersected(clip), *background);
            painter.restore();
        } else {
            painter.fillRect(band, *background);
        }
    }
    painter.setFont(font);
    painter.setPen(style.color);
    const bool pdf = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf;
    for (int c = 0; c < m_columns.size(); ++c) {
        const QString& text = cells[c];
        const QRectF inner(x + pad, top + padY, m_widths[c] - 2 * pad, height - 2 * padY);
        // Advanced before the test for empty text, so a skipped cell still takes up its column.
        x += m_widths[c];
        if (text.isEmpty())
            continue;
        const qreal w = oneLine ? qreal((*oneLine)[size_t(c)]) : metrics.horizontalAdvance(text);
        const Qt::Alignment align = aligns[c];
        if (w <= inner.width() + 0.01 && !text.contains(QLatin1Char('\n'))) {
            qreal textLeft = inner.left();
            // A 30 point text in 50 points of room starts 20 in when right-aligned and 10 in when
            // centred.
            if (align & Qt::AlignRight)
                textLeft = inner.right() - w;
            else if (align & Qt::AlignHCenter)
                textLeft = inner.center().x() - w / 2;
            qreal lineTop = inner.top();
            if (m_style.vertical & Qt::AlignVCenter)
                lineTop += (inner.height() - lineHeight) / 2;
            if (pdf && textAt && textAt[c] >= 0 && m_texts[size_t(textAt[c])].uses > 1) {
                const Text& shown = m_texts[size_t(textAt[c])];
                // The flag is set even when no run came back, so a text that cannot be one run is
                // tried once and then goes to drawText() for each of its cells. This fills the
                // entry from a const method, so one table must not be painted on two threads at
                // once.
                if (!shown.shaped) {
                    shown.glyphs = pdfShapedLine(text, font, context.device());
                    shown.shaped = true;
                }
                if (shown.glyphs) {
                    painter.drawGlyphRun(pdfTextPosition(QPointF(textLeft, lineTop + ascent)), *shown.glyphs);
                    continue;
                }
            }
            painter.drawText(QPointF(textLeft, lineTop + ascent), text);
        } else {
            PdfTextStyle cell = style;
            // Horizontal alignment comes from the column and vertical from the table; the
            // alignment in the row's own style is not used.
            cell.align = (align & Qt::AlignHorizontal_Mask) | (m_style.vertical & Qt::AlignVertical_Mask);
            context.drawText(painter, inner, text, cell);
            // Set again so that the following cells do not depend on the font and pen drawText()
            // leaves behind.
            painter.setFont(font);
            painter.setPen(style.color);
        }
    }
}

void PdfTable::paintRows(QPainter& painter, const PdfContext& context, const QRectF& box, int first, int last) const {
    painter.save();
    const qreal left = box.left();
    const int columns = int(m_columns.size());
    QList<Qt::Alignment> headAligns, bodyAligns;
    QStringList titles;
    for (const PdfColumn& col : m_columns) {
        titles << col.title;
        headAligns << col.headerAlign;
        bodyAligns << col.align;
    }
    qreal y = box.top();
    // The y of every horizontal edge, from the top of the head down. Lines are drawn after all the
    // rows, since the next row's background would cover the lower half of a line centred on their
    // shared edge.
    QList<qreal> lines{y};
    paintRow(painter, context, left, y, m_headHeight, titles, m_style.header, headAligns,
             m_style.headerBackground, nullptr, nullptr, m_style.headerRadius);
    y += m_headHeight;
    lines << y;
    std::vector<float> oneLine(static_cast<size_t>(columns));
    for (int r = first; r < last; ++r) {
        const Row& row = m_rows[size_t(r)];
        std::optional<QColor> background = row.background;
        // r counts from the start of the table, not of the page, so the stripes carry on across a
        // page break. A row's own background wins, even a transparent one, which leaves the row
        // unshaded.
        if (!background && r % 2 == 1 && m_style.zebra.alpha() > 0)
            background = m_style.zebra;
        std::copy_n(m_oneLine.begin() + ptrdiff_t(size_t(r) * size_t(columns)), columns, oneLine.begin());
        paintRow(painter, context, left, y, m_heights[size_t(r)], row.cells, rowStyle(row), bodyAligns,
                 background, &oneLine, &m_textAt[size_t(r) * size_t(columns)], 0);
        y += m_heights[size_t(r)];
        lines << y;
    }
    const qreal total = std::accumulate(m_widths.begin(), m_widths.end(), 0.0);
    if (m_style.rowLinesOnly) {
        // Lines between the rows (the header's lower edge among them) and a firmer one under the last row.
        painter.setBrush(Qt::NoBrush);
        if (m_style.gridWidth > 0) {
            painter.setPen(QPen(m_style.grid, m_style.gridWidth, Qt::SolidLine, Qt::FlatCap));
            // The first and last edges are left out. A head with three rows has five edges: 1, 2
            // and 3 are drawn here, and 4 is left to the bottom line.
            for (qsizetype i = 1; i + 1 < lines.size(); ++i)
                painter.drawLine(QPointF(left, lines[i]), QPointF(left + total, lines[i]));
        }
        // Two edges mean the head stands alone, so there is no last row to underline.
        if (m_style.bottomWidth > 0 && lines.size() > 2) {
            painter.setPen(QPen(m_style.grid, m_style.bottomWidth, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(QPointF(left, lines.last()), QPointF(left + total, lines.last()));
        }
    } else if (m_style.gridWidth > 0) {
        // The grid once for the whole run of rows: a line at every row and column edge.
        QPen pen(m_style.grid, m_style.gridWidth);
        // Square caps run half the pen's width past each end, which fills the outer corners of the
        // grid where the lines meet.
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        for (const qreal line : lines)
            painter.drawLine(QPointF(left, line), QPointF(left + total, line));
        qreal x = left;
        painter.drawLine(QPointF(x, lines.first()), QPointF(x, lines.last()));
        for (const qreal w : m_widths) {
            x += w;
            painter.drawLine(QPointF(x, lines.first()), QPointF(x, lines.last()));
        }
    }
    painter.restore();
}

}  // namespace tavimo
