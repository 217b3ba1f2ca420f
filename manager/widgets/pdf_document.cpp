/*
 * Flows a list of blocks down A4 pages and paints them through QPainter, either into a PDF held in
 * memory or onto a printer. Layout and painting are two passes of paintPages: the first measures
 * the blocks and records placements page by page, the second paints those placements, so headers
 * and footers can show the page count from page one. Both passes share one PdfContext, which
 * caches fonts, text widths and shaped glyphs for the device at hand. Splittable blocks keep their
 * prepared rows between the passes, so the same block must not be rendered by two runs at once.
 * After rendering, an author is added by appending an update to the finished bytes.
 */
#include "manager/widgets/pdf_document.h"

#include "platform/off_thread.h"
#include "widgets/qr_code.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace tavimo {

// Tried in this order after the theme's own family, so a script the theme font lacks is drawn from
// the first family here that has its glyphs.
QStringList pdfScriptFallbacks() {
    // Noto (Linux) covers every Indian script with one family per script; Nirmala UI is the Windows one.
    return {QStringLiteral("Noto Sans Devanagari"), QStringLiteral("Noto Sans Bengali"),
            QStringLiteral("Noto Sans Tamil"),      QStringLiteral("Noto Sans Telugu"),
            QStringLiteral("Noto Sans Kannada"),    QStringLiteral("Noto Sans Malayalam"),
            QStringLiteral("Noto Sans Gujarati"),   QStringLiteral("Noto Sans Gurmukhi"),
            QStringLiteral("Noto Sans Oriya"),      QStringLiteral("Nirmala UI"),
            QStringLiteral("Noto Sans"),            QStringLiteral("DejaVu Sans")};
}

// Both slots name one family; the bold cut comes from the weight that face() sets on the font.
PdfTheme projectPdfTheme() {
    return {QStringLiteral("Plus Jakarta Sans"), QStringLiteral("Plus Jakarta Sans")};
}

// ---- shaped text --------------------------------------------------------------------------------------

// The glyphs of a text on one line as the painter would shape it for `device`, placed from x 0 on a
// baseline at y 0; none when the text does not come out as one run of one face from left to right (it is
// then drawn as text).
std::optional<QGlyphRun> pdfShapedLine(const QString& text, const QFont& font, QPaintDevice* device) {
    QTextLayout layout(text, font, device);
    // The glyph runs are read after endLayout, when a layout without its cache may have thrown the
    // shaping away.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid())
        return std::nullopt;
    // Wide enough that no line breaks for lack of room, so a second line can come only from a
    // break in the text itself.
    line.setLineWidth(1e6);
    line.setPosition(QPointF(0, 0));
    const bool whole = line.textLength() == text.size() && !layout.createLine().isValid();
    layout.endLayout();
    if (!whole)
        return std::nullopt;
    const QList<QGlyphRun> runs = line.glyphRuns();
    // Two runs mean that a second face was needed, for example a fallback for another script.
    // Flags mark right-to-left text or decorations such as an underline.
    if (runs.size() != 1 || runs[0].flags() != QGlyphRun::GlyphRunFlags())
        return std::nullopt;
    QGlyphRun run = runs[0];
    QList<QPointF> positions = run.positions();
    if (positions.isEmpty() || positions.size() != run.glyphIndexes().size())
        return std::nullopt;
    // The layout puts the baseline some way below y 0. The glyphs are moved to y 0, which is right
    // only if they share one baseline; a text with a raised or lowered mark is refused, since
    // flattening it would misplace the mark.
    const qreal baseline = positions[0].y();
    for (QPointF& at : positions) {
        if (at.y() != baseline)
            return std::nullopt;
        at.setY(0);
    }
    run.setPositions(positions);
    return run;
}

// Glyph runs pass through this so that they land exactly where drawText puts the same text. For
// example, 10.99 * 64 = 703.36 is cut to 703, giving 10.984375.
QPointF pdfTextPosition(QPointF at) {
    // The painter keeps a text's position in 1/64 of a unit, the rest cut off.
    return {qreal(int(at.x() * 64)) / 64, qreal(int(at.y() * 64)) / 64};
}

// ---- context ------------------------------------------------------------------------------------------

QFont PdfContext::font(const PdfTextStyle& style) const {
    return face(style).font;
}

const QFontMetricsF& PdfContext::metrics(const PdfTextStyle& style) const {
    return face(style).metrics;
}

// Finds the font for a style, or builds it on first use. Colour and alignment are not compared
// because they do not change the font. The caches fill from const methods, so one context must not
// be used by two threads at a time.
const PdfContext::Face& PdfContext::face(const PdfTextStyle& style) const {
    for (const Face& known : m_faces)
        if (known.size == style.size && known.bold == style.bold && known.italic == style.italic &&
            known.letterSpacing == style.letterSpacing)
            return known;
    // Example for the size below: 12 points on a 600 dpi printer become 12 * 72 / 600 = 1.44,
    // which is 12 pixels there. Text therefore measures the same in page units on both kinds of
    // device, and the painter's scale brings it to its true size.
    QFont font;
    font.setFamilies(QStringList{style.bold ? m_theme.bold : m_theme.regular} + m_theme.fallbacks);
    // One unit is one point: at the writer's 72 dpi a point is a device pixel; on a printer of more dots the
    // painter is scaled up by as much, so the font is asked that much smaller.
    font.setPointSizeF(style.size * PdfDocument::resolution / qMax(1, m_device->logicalDpiY()));
    font.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(style.italic);
    font.setHintingPreference(QFont::PreferNoHinting);  // layout in true outline widths, as the PDF shows them
    font.setKerning(true);
    if (style.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    // The index is the face's place in the list, counted before it is added. It stands for the
    // whole style in the keys of the width and glyph caches.
    m_faces.push_back(Face{int(m_faces.size()), style.size, style.bold, style.italic, style.letterSpacing,
                           font, QFontMetricsF(font, m_device)});
    return m_faces.back();
}

// Width of the text on a single line, without wrapping. It is returned by value, so emptying the
// full cache leaves no caller with a dead reference.
qreal PdfContext::advance(const QString& text, const Face& face) const {
    const QPair<int, QString> key(face.index, text);
    if (const auto it = m_widths.constFind(key); it != m_widths.constEnd())
        return *it;
    if (m_widths.size() >= 512)  // the texts of a header and a footer, not every text a document measures
        m_widths.clear();
    return *m_widths.insert(key, face.metrics.horizontalAdvance(text));
}

namespace {

// The layout stays alive next to the height because the lines read from it later refer back into
// it.
struct WrappedText {
    std::unique_ptr<QTextLayout> layout;
    qreal height = 0;
};

// Breaks a text into lines for a column and stacks them by the font's line spacing. drawText and
// textHeight both use it, so a wrapped text is painted with the same breaks it was measured with.
WrappedText wrap(const QString& text, const QFont& font, QPaintDevice* device, qreal width) {
    WrappedText result;
    QString shown = text;
    // The layout breaks at a line separator within one text. One character replaces one, so
    // positions in the text stay the same.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    result.layout = std::make_unique<QTextLayout>(shown, font, device);
    QTextOption option;
    // Breaks between words where it can, and inside a word that is wider than the column by
    // itself.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    result.layout->setTextOption(option);
    const QFontMetricsF metrics(font, device);
    result.layout->beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = result.layout->createLine();
        if (!line.isValid())
            break;
        // A column of zero or negative width counts as 1 unit; drawText uses the same floor when
        // it tests whether a text fits on one line.
        line.setLineWidth(qMax<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        // The step is the font's spacing, not the line's own height, so a line with taller
        // fallback glyphs does not push the next one down. Three lines at a spacing of 14 give 42.
        y += metrics.lineSpacing();
    }
    result.layout->endLayout();
    result.height = qMax(y, metrics.height());
    return result;
}

}  // namespace

namespace {

// Whether a text could be one line only if it is narrow enough (no break of its own, no tab stops).
bool plainLine(const QString& text) {
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    return true;
}

}  // namespace

// Takes the cached width first and wraps only when the text has a newline or is wider than the
// column, since a layout costs much more than a lookup.
qreal PdfContext::textHeight(const QString& text, const PdfTextStyle& style, qreal width) const {
    const Face& f = face(style);
    if (!text.contains(QLatin1Char('\n')) && advance(text, f) <= width)
        return f.metrics.height();
    return wrap(text, f.font, m_device, width).height;
}

qreal PdfContext::textWidth(const QString& text, const PdfTextStyle& style) const {
    return advance(text, face(style));
}

// Draws the text in the box by the style's alignment and returns the height the text takes, which
// can differ from the box's. Nothing is clipped to the box here. The painter's pen and font are
// restored on both paths.
qreal PdfContext::drawText(QPainter& painter, const QRectF& box, const QString& text, const PdfTextStyle& style) const {
    const Face& f = face(style);
    const QFontMetricsF& metrics = f.metrics;
    // A text that fits on one line is not laid out (a layout shapes it once more than painting does): it is
    // placed as its one laid-out line would be.
    if (plainLine(text) && advance(text, f) <= qMax<qreal>(box.width(), 1)) {
        // Trailing blanks are dropped so that right-aligned and centred text lines up by its
        // visible end.
        QString piece = text;
        while (!piece.isEmpty() && piece.back().isSpace())
            piece.chop(1);
        // The same height that wrap() gives for a single line, so vertical alignment agrees on
        // both paths.
        const qreal height = qMax(metrics.lineSpacing(), metrics.height());
        qreal top = box.top();
        if (style.align & Qt::AlignVCenter)
            top += (box.height() - height) / 2;
        else if (style.align & Qt::AlignBottom)
            top += box.height() - height;
        qreal x = box.left();
        // Right wins if both bits are set. With a box 200 wide and a text of 50, right adds 150
        // and centred adds 75.
        if (style.align & (Qt::AlignRight | Qt::AlignHCenter)) {
            const qreal w = advance(piece, f);
            x += style.align & Qt::AlignRight ? box.width() - w : (box.width() - w) / 2;
        }
        painter.save();
        painter.setPen(style.color);
        painter.setFont(f.font);
        const QPointF at(x, top + metrics.ascent());
        // A header's and a footer's texts come again on every page: from their second time on a PDF writer,
        // their glyphs are drawn as shaped the first time.
        const std::optional<QGlyphRun>* glyphs = nullptr;
        // An entry in m_runs goes through stages: no entry means not seen yet, an empty optional
        // means seen once, an empty glyph run means shaping was tried and refused, and a run with
        // glyphs is ready to draw. Colour is not part of the key, as the glyphs take the painter's
        // current pen.
        if (painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf) {
            const QPair<int, QString> key(f.index, piece);
            auto it = m_runs.find(key);
            if (it == m_runs.end()) {
                // Emptying the cache also forgets which texts were seen once, so they start again
                // from their first time. It happens before the insert and before glyphs is set, so
                // no pointer into the cache is left hanging.
                if (m_runs.size() >= 512)
                    m_runs.clear();
                m_runs.insert(key, std::nullopt);  // seen once: a text shown once is not worth a layout
            } else {
                // A refused text is stored as an empty run, not as an empty optional, so shaping
                // is not tried again on every page.
                if (!*it)
                    *it = pdfShapedLine(piece, f.font, m_device).value_or(QGlyphRun());
                glyphs = &*it;
            }
        }
        // The first time, and for texts that could not be shaped, this falls through to plain
        // drawText.
        if (glyphs && *glyphs && !(*glyphs)->glyphIndexes().isEmpty())
            painter.drawGlyphRun(pdfTextPosition(at), **glyphs);
        else
            painter.drawText(at, piece);
        painter.restore();
        return height;
    }
    WrappedText wrapped = wrap(text, f.font, m_device, box.width());
    painter.save();
    painter.setPen(style.color);
    painter.setFont(f.font);
    // A text 42 high in a box of 100 starts 29 down when centred and 58 down at the bottom. A text
    // taller than its box gets a negative offset and starts above it.
    qreal top = box.top();
    if (style.align & Qt::AlignVCenter)
        top += (box.height() - wrapped.height) / 2;
    else if (style.align & Qt::AlignBottom)
        top += box.height() - wrapped.height;
    // Each line as one run of text (not glyph by glyph), so readers copy and search it as words.
    const QString all = wrapped.layout->text();
    // The pieces are cut from the layout's text because the line positions refer to it.
    for (int i = 0; i < wrapped.layout->lineCount(); ++i) {
        const QTextLine line = wrapped.layout->lineAt(i);
        QString piece = all.mid(line.textStart(), line.textLength());
        // This also takes off a line separator that ended the line, which should not be drawn or
        // counted in the width.
        while (!piece.isEmpty() && piece.back().isSpace())
            piece.chop(1);
        // Measured directly, not through the width cache, so the many lines of long texts do not
        // push out the repeated header and footer texts.
        const qreal w = metrics.horizontalAdvance(piece);
        qreal x = box.left();
        if (style.align & Qt::AlignRight)
            x += box.width() - w;
        else if (style.align & Qt::AlignHCenter)
            x += (box.width() - w) / 2;
        // drawText expects the baseline, hence the ascent added to the line's top.
        painter.drawText(QPointF(x, top + line.y() + metrics.ascent()), piece);
    }
    painter.restore();
    return wrapped.height;
}

// ---- simple blocks ------------------------------------------------------------------------------------

namespace {

// A block made of two functions. The measure must be set, as it is called unchecked; the painter
// may be empty, which leaves a blank gap. Save and restore keep a painter function's pen, clip or
// transform from leaking into the next block.
class CustomBlock : public PdfBlock {
public:
    CustomBlock(Measure measure, Painter painter) : m_measure(std::move(measure)), m_painter(std::move(painter)) {}
    qreal height(const PdfContext& context, qreal width) const override { return m_measure(context, width); }
    void paint(QPainter& painter, const PdfContext& context, const QRectF& box) const override {
        if (m_painter) {
            painter.save();
            m_painter(painter, context, box);
            painter.restore();
        }
    }

private:
    Measure m_measure;
    Painter m_painter;
};

// Places a size at the top of the box, moved sideways only. In a box 500 wide, a size of 100
// starts at 400 for right, 200 for centre and 0 otherwise.
QRectF aligned(const QRectF& box, QSizeF size, Qt::Alignment align) {
    qreal x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() - size.width();
    else if (align & Qt::AlignHCenter)
        x = box.center().x() - size.width() / 2;
    return QRectF(QPointF(x, box.top()), size);
}

}  // namespace

std::shared_ptr<PdfBlock> PdfBlock::custom(qreal height, Painter paint) {
    return std::make_shared<CustomBlock>([height](const PdfContext&, qreal) { return height; }, std::move(paint));
}

std::shared_ptr<PdfBlock> PdfBlock::custom(Measure height, Painter paint) {
    return std::make_shared<CustomBlock>(std::move(height), std::move(paint));
}

// Both functions hold their own copies of text and style, so measuring and painting agree and the
// block does not depend on the caller's variables.
std::shared_ptr<PdfBlock> PdfBlock::text(QString text, PdfTextStyle style) {
    return custom([text, style](const PdfContext& c, qreal width) { return c.textHeight(text, style, width); },
                  [text, style](QPainter& p, const PdfContext& c, const QRectF& box) { c.drawText(p, box, text, style); });
}

std::shared_ptr<PdfBlock> PdfBlock::space(qreal height) {
    return custom(height, {});
}

std::shared_ptr<PdfBlock> PdfBlock::rule(qreal thickness, QColor color) {
    return custom(thickness, [color](QPainter& p, const PdfContext&, const QRectF& box) { p.fillRect(box, color); });
}

// The block is as tall as the given size whatever the column's width; nothing is shrunk to fit a
// narrower column.
std::shared_ptr<PdfBlock> PdfBlock::picture(QImage image, QSizeF size, bool cover, qreal radius, Qt::Alignment align) {
    return custom(size.height(), [image, size, cover, radius, align](QPainter& p, const PdfContext&, const QRectF& box) {
        drawPdfPicture(p, aligned(box, size, align), image, cover, radius);
    });
}

// Encoded once, when the block is built, not at each paint. If the text cannot be encoded, the
// block still takes its height but paints nothing.
std::shared_ptr<PdfBlock> PdfBlock::qrCode(QString text, qreal side, QColor color, Qt::Alignment align) {
    const std::optional<QrCode> code = QrCode::encode(text);
    return custom(side, [code, side, color, align](QPainter& p, const PdfContext&, const QRectF& box) {
        if (code)
            code->paint(p, aligned(box, QSizeF(side, side), align), color);
    });
}

// With cover the picture fills the box and its overhang is cropped evenly; without it the whole
// picture is fitted inside and centred. A null image or an empty box draws nothing.
void drawPdfPicture(QPainter& painter, const QRectF& box, const QImage& image, bool cover, qreal radius) {
    if (image.isNull() || box.isEmpty())
        return;
    const QSizeF source = image.size();
    QRectF target = box;
    QRectF from(QPointF(0, 0), source);
    if (cover) {
        // The largest part of the image with the box's proportions. For a box of 200 x 100 and an
        // image of 400 x 400 it is 400 x 200, starting 100 pixels down.
        const QSizeF crop = box.size().scaled(source, Qt::KeepAspectRatio);
        from = QRectF(QPointF((source.width() - crop.width()) / 2, (source.height() - crop.height()) / 2), crop);
    } else {
        const QSizeF fitted = source.scaled(box.size(), Qt::KeepAspectRatio);
        target = QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    }
    // At most 300 dpi of the target (points are 1/72 inch).
    const QSize most = (target.size() * 300.0 / 72.0).toSize().expandedTo(QSize(1, 1));
    // Rounded outwards to whole pixels, so a partly covered edge is kept.
    QImage piece = image.copy(from.toAlignedRect());
    // Images are scaled down, not up. A target of 200 x 100 points allows 833 x 417 pixels: a 400
    // x 200 crop stays as it is, a 4000 x 2000 one is reduced.
    if (piece.width() > most.width() || piece.height() > most.height())
        piece = piece.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    drawClippedImage(painter, box, target, piece, radius);
}

void drawClippedImage(QPainter& painter, const QRectF& box, const QRectF& target, const QImage& image, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The corners are those of the box, not of the fitted picture. Intersecting keeps the clip
    // already set by paintPages; replacing it would let a picture run into the footer.
    if (radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        painter.setClipPath(clip, Qt::IntersectClip);
    }
    painter.drawImage(target, image);
    painter.restore();
}

// ---- splittable blocks --------------------------------------------------------------------------------

qreal PdfSplittable::height(const PdfContext& context, qreal width) const {
    // Measuring has to prepare the rows first, which changes the block, hence the cast. The object
    // itself must therefore not be const.
    auto* self = const_cast<PdfSplittable*>(this);
    self->prepare(context, width);
    qreal total = headHeight();
    for (int i = 0; i < rowCount(); ++i)
        total += rowHeight(i);
    return total;
}

// Paints the head and rows as one piece without preparing them; the first pass of paintPages has
// already done that by calling height or prepare.
void PdfSplittable::paint(QPainter& painter, const PdfContext& context, const QRectF& box) const {
    paintRows(painter, context, box, 0, rowCount());
}

// ---- document -----------------------------------------------------------------------------------------

PdfDocument::PdfDocument(PdfSetup setup, PdfTheme theme) : m_setup(std::move(setup)), m_theme(std::move(theme)) {}

// A null block is dropped here, so paintPages can rely on every item that is not a fill having a
// block.
PdfDocument& PdfDocument::add(std::shared_ptr<PdfBlock> block) {
    if (block)
        m_items.append({std::move(block), false});
    return *this;
}

PdfDocument& PdfDocument::addFill() {
    m_items.append({nullptr, true});
    return *this;
}

// In points, the unit of the whole layout: 595 x 842 upright, swapped for landscape.
QSizeF PdfDocument::pageSize() const {
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    return m_setup.orientation == QPageLayout::Landscape ? a4.transposed() : a4;
}

namespace {

// Where one block (or a run of a splittable block's rows) goes on a page.
struct Placement {
    int item = 0;
    qreal top = 0;
    qreal height = 0;
    // Half open: first 0 and last 3 mean rows 0 to 2. Equal values mean a head without rows.
    int first = 0, last = 0;  // rows of a splittable block
};

struct LaidOutPage {
    QList<Placement> placements;
    // -1 means no fill on this page; 0 means that all its content sits at the foot.
    int fillAt = -1;  // placements from this index on sit at the foot of the page
};

}  // namespace

// Positions are worked out in page points, and onPaper alone maps them to the device. The job may
// be null. Cancelling is reported by throwing PdfCancelled, and device failures by
// std::runtime_error.
void PdfDocument::paintPages(QPagedPaintDevice& device, const QTransform& onPaper, PdfJob* job) const {
    const auto cancelled = [job] { return job && job->cancelled(); };
    const QSizeF page = pageSize();
    const QMarginsF m = m_setup.margins;
    const qreal width = page.width() - m.left() - m.right();
    PdfContext context(m_theme, &device);
    const qreal headerHeight = m_header ? m_header->height(context, width) : 0;
    const qreal footerHeight = m_footer ? m_footer->height(context, width) : 0;
    const qreal top = m.top() + headerHeight;
    const qreal bottom = page.height() - m.bottom() - footerHeight;
    const qreal room = bottom - top;

    // Pass 1: the flow onto pages.
    if (job)
        job->report(0, 0);
    // Starts with one page, so a document without blocks still gets a page with its header and
    // footer.
    QList<LaidOutPage> pages(1);
    qreal y = top;
    bool fillPending = false;
    // Once a fill has been met, the pages that follow have all of their content at the foot too.
    const auto newPage = [&] {
        pages.append(LaidOutPage{});
        y = top;
        if (fillPending)
            pages.last().fillAt = 0;
    };
    for (int i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        // Everything placed after this point on the page moves down. A later fill on the same page
        // replaces this index.
        if (item.fill) {
            pages.last().fillAt = int(pages.last().placements.size());
            fillPending = true;
            continue;
        }
        if (auto* split = dynamic_cast<PdfSplittable*>(item.block.get())) {
            split->prepare(context, width);
            const qreal head = split->headHeight();
            int row = 0;
            const int rows = split->rowCount();
            // Never a head alone at the foot of a page.
            if (rows > 0 && y + head + split->rowHeight(0) > bottom && y > top)
                newPage();
            // One turn per page. The second condition lets a block without rows run once, so that
            // its head is still placed.
            while (row < rows || (rows == 0 && row == 0)) {
                if (cancelled())
                    throw PdfCancelled();
                Placement placement{int(i), y, head, row, row};
                // Each part begins with the head again, and its height counts towards the room.
                // With bottom 700, y 600, a head of 20 and rows of 30, two rows reach 680; a third
                // would reach 710 and goes to the next page.
                qreal used = head;
                while (row < rows) {
                    const qreal h = split->rowHeight(row);
                    // A row taller than a whole page still goes somewhere: alone on its page.
                    if (y + used + h > bottom && placement.last > placement.first)
                        break;
                    used += h;
                    ++row;
                    placement.last = row;
                }
                placement.height = used;
                pages.last().placements.append(placement);
                y += used;
                if (rows == 0)
                    break;
                if (row < rows)
                    newPage();
            }
            continue;
        }
        const qreal h = item.block->height(context, width);
        // A block that would not fit even on an empty page stays where it is, since moving it
        // gains nothing; the clip in pass 2 cuts it at the footer. At the top of a page there is
        // no move either, which avoids an empty page.
        if (y + h > bottom && y > top && h <= room)
            newPage();
        pages.last().placements.append(Placement{int(i), y, h, 0, 0});
        y += h;
    }

    // Pass 2: paint.
    QPainter painter;
    // Painting starts only after the layout is complete, so a cancel during pass 1 leaves the
    // device without a begun page.
    if (!painter.begin(&device))
        throw std::runtime_error("The PDF writer could not start.");
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setWorldTransform(onPaper);
    // Known only now. Headers, footers and blocks were measured before it, so a height must not
    // depend on the page number or count.
    context.pageCount = int(pages.size());
    for (int p = 0; p < pages.size(); ++p) {
        if (cancelled()) {
            painter.end();
            throw PdfCancelled();
        }
        // begin() has already opened the first page.
        if (p > 0 && !device.newPage())
            throw std::runtime_error("The PDF writer could not add a page.");
        painter.setWorldTransform(onPaper);  // the same on every page, whatever the device does at a new one
        context.page = p + 1;
        if (job)
            job->report(context.page, context.pageCount);
        const LaidOutPage& laid = pages[p];
        qreal shift = 0;
        // The gap left under the last placement. With bottom 700 and an end at 640, everything
        // from fillAt on moves down by 60. A fill with nothing after it shifts nothing, and
        // content that reaches past the bottom is not pulled up.
        if (laid.fillAt >= 0 && laid.fillAt < laid.placements.size()) {
            const Placement& lastOne = laid.placements.last();
            shift = qMax<qreal>(0, bottom - (lastOne.top + lastOne.height));
        }
        if (m_header)
            m_header->paint(painter, context, QRectF(m.left(), m.top(), width, headerHeight));
        for (int k = 0; k < laid.placements.size(); ++k) {
            const Placement& placed = laid.placements[k];
            const QRectF box(m.left(), placed.top + (k >= laid.fillAt && laid.fillAt >= 0 ? shift : 0), width,
                             placed.height);
            const std::shared_ptr<PdfBlock>& block = m_items[placed.item].block;
            painter.save();
            // The clip spans the page's full width, so blocks may paint into the side margins. The
            // extra half unit spares the edge of a line lying right at the bottom. The restore
            // below removes the clip before the footer is painted.
            painter.setClipRect(QRectF(0, top, page.width(), room + 0.5));  // nothing runs into the footer
            if (auto* split = dynamic_cast<PdfSplittable*>(block.get()))
                split->paintRows(painter, context, box, placed.first, placed.last);
            else
                block->paint(painter, context, box);
            painter.restore();
        }
        if (m_footer)
            m_footer->paint(painter, context, QRectF(m.left(), bottom, width, footerHeight));
    }
    // Ending the painter completes the output, so a failure to write may show only here.
    if (!painter.end())
        throw std::runtime_error("The PDF writer could not finish the file.");
}

// The writer works in a scope of its own and is destroyed before the buffer is read. An empty
// author leaves the bytes as the writer made them.
QByteArray PdfDocument::render(PdfJob* job) const {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // One device unit is one point at this resolution, which is why paintPages gets an
        // identity transform below.
        writer.setResolution(resolution);
        writer.setTitle(m_setup.title);
        writer.setCreator(QStringLiteral("Tavimo"));
        // The writer gets no margins because paintPages applies the document's own; margins here
        // would shift the page a second time.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), m_setup.orientation, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point));
        paintPages(writer, QTransform(), job);
    }
    const QByteArray bytes = buffer.data();
    if (bytes.isEmpty())
        throw std::runtime_error("The PDF writer produced no file.");
    return m_setup.author.isEmpty() ? bytes : withPdfAuthor(bytes, m_setup.author);
}

// Returns false when the caller's callback stops the job, when painting fails or when the paper
// has no size. An empty callback prints all pages.
bool PdfDocument::print(QPagedPaintDevice& printer, const std::function<bool(int, int)>& page) const {
    // The printer's page is the document's (A4, no margins, so the document's own margins are the paper's;
    // the print dialog sets the printer to its full page); a printer that keeps its own paper gets the page
    // scaled to fit it and centred.
    const QPageLayout layout(QPageSize(QPageSize::A4), m_setup.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    if (!printer.setPageLayout(layout))
        printer.setPageOrientation(m_setup.orientation);
    const QRectF paper = printer.pageLayout().fullRectPixels(printer.logicalDpiX());
    const QSizeF points = pageSize();
    // The smaller ratio keeps the whole page on the paper. Letter at 600 dpi is 5100 x 6600
    // pixels: 6600 / 842 = 7.84 is less than 5100 / 595 = 8.57, so the page is about 4664 wide and
    // starts 218 pixels in.
    const qreal scale = qMin(paper.width() / points.width(), paper.height() / points.height());
    // Written as a negation so that a scale that is not a number is refused too.
    if (!(scale > 0))
        return false;
    QTransform onPaper;
    // Translate comes before scale so that the offset stays in device pixels; the other way round
    // it would be multiplied by the scale.
    onPaper.translate((paper.width() - points.width() * scale) / 2, (paper.height() - points.height() * scale) / 2);
    onPaper.scale(scale, scale);
    // The job's progress and its stop, asked of the caller's callback.
    PdfJob job;
    // The layout's report of page 0 is not passed on to the callback. The direct connection runs
    // the callback at once, not queued until painting is over. Cancelling is checked before each
    // page, so the page just reported is still painted.
    QObject::connect(&job, &PdfJob::progressed, &job, [&job, &page](int n, int count) {
        if (n > 0 && page && !page(n, count))
            job.cancel();
    }, Qt::DirectConnection);
    try {
        paintPages(printer, onPaper, &job);
    } catch (const PdfCancelled&) {
        return false;  // the print dialog aborts the printer's job
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

QCoro::Task<QByteArray> renderPdfAsync(PdfDocument document, std::shared_ptr<PdfJob> job) {
    // The lambda shares ownership of the document and the job, so both last as long as the work
    // does. Copies of a document still share their blocks, so the caller must not render another
    // copy meanwhile. A null job is accepted.
    auto shared = std::make_shared<PdfDocument>(std::move(document));
    auto rendering = offThread([shared, job] { return shared->render(job.get()); });
    co_return co_await std::move(rendering);
}

// ---- information dictionary ---------------------------------------------------------------------------

namespace {

// A PDF text string: UTF-16BE with its byte-order mark, in a literal string with ( ) \ and CR escaped.
QByteArray pdfString(const QString& text) {
    QByteArray raw("\xFE\xFF", 2);
    for (const QChar c : text) {
        raw.append(char(c.unicode() >> 8));
        raw.append(char(c.unicode() & 0xFF));
    }
    QByteArray out("(");
    // Escaping works on bytes, not characters, as a reader looks for brackets byte by byte. The
    // character "(" is 00 28 and becomes 00 5C 28; half of an unrelated character may need it just
    // as well. A bare CR would be read as a line feed.
    for (const char c : raw) {
        if (c == '(' || c == ')' || c == '\\')
            out.append('\\').append(c);
        else if (c == '\r')
            out.append("\\r");
        else
            out.append(c);
    }
    return out.append(')');
}

// The end of the dictionary that opens at `from` ("<<"): the index just past its ">>", or -1. Strings are
// skipped, so a ">>" inside a title does not end it.
qsizetype dictionaryEnd(const QByteArray& pdf, qsizetype from) {
    int depth = 0;
    for (qsizetype i = from; i + 1 < pdf.size(); ++i) {
        const char c = pdf[i];
        if (c == '(') {
            // Brackets may nest unescaped inside a string, so they are counted; a backslash takes
            // the next byte with it.
            int parens = 1;
            for (++i; i < pdf.size() && parens > 0; ++i) {
                if (pdf[i] == '\\')
                    ++i;
                else if (pdf[i] == '(')
                    ++parens;
                else if (pdf[i] == ')')
                    --parens;
            }
            // The inner loop stops one past the closing bracket; stepping back lets the outer
            // loop's increment land on that byte instead of skipping it.
            --i;
        } else if (c == '<' && pdf[i + 1] == '<') {
            ++depth;
            ++i;
        } else if (c == '>' && pdf[i + 1] == '>') {
            --depth;
            ++i;
            if (depth == 0)
                return i + 1;
        } else if (c == '<') {
            // A hex string. It is skipped up to its own ">" so that this one is not paired with
            // the first of a following ">>".
            while (i < pdf.size() && pdf[i] != '>')
                ++i;
        }
    }
    return -1;
}

}  // namespace

// Adds the author as an incremental update: the original bytes stay in front untouched, and a new
// version of the information object, a cross-reference section for it and a trailer are appended.
// If any part it relies on is not found, the file is returned as it came.
QByteArray withPdfAuthor(const QByteArray& pdf, const QString& author) {
    // The last occurrences belong to the newest trailer, the one a reader starts from.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    if (startxref < 0 || trailerAt < 0 || trailerAt > startxref)
        return pdf;
    const QString tail = QString::fromLatin1(pdf.mid(trailerAt, pdf.size() - trailerAt));
    const auto number = [&tail](const QString& pattern) {
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(tail);
        return match.hasMatch() ? match.captured(1) : QString();
    };
    const QString size = number(QStringLiteral("/Size\\s+(\\d+)"));
    const QString info = number(QStringLiteral("/Info\\s+(\\d+\\s+\\d+)\\s+R"));
    const QString root = number(QStringLiteral("/Root\\s+(\\d+\\s+\\d+)\\s+R"));
    const QString previous = number(QStringLiteral("startxref\\s+(\\d+)"));
    if (size.isEmpty() || info.isEmpty() || root.isEmpty() || previous.isEmpty())
        return pdf;
    const QStringList infoRef = info.split(QRegularExpression(QStringLiteral("\\s+")));
    // The leading newline keeps object 1 from matching inside "11 0 obj".
    const QByteArray objectStart = "\n" + infoRef[0].toLatin1() + " " + infoRef[1].toLatin1() + " obj";
    const qsizetype objectAt = pdf.indexOf(objectStart);
    if (objectAt < 0)
        return pdf;
    const qsizetype open = pdf.indexOf("<<", objectAt);
    const qsizetype close = open < 0 ? -1 : dictionaryEnd(pdf, open);
    if (close < 0)
        return pdf;
    // The old entries, less any author they had, with ours added.
    QByteArray entries = pdf.mid(open + 2, close - 2 - (open + 2));
    QString kept = QString::fromLatin1(entries);  // Latin-1 keeps every byte as it was
    // Two /Author keys in one dictionary would leave it to the reader which one counts.
    kept.remove(QRegularExpression(QStringLiteral("/Author\\s*\\((?:[^()\\\\]|\\\\.)*\\)")));
    entries = kept.toLatin1();

    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out.append('\n');
    // The byte offset of the new object, written into the table below. It must be taken after the
    // newline is added and before the object is.
    const qsizetype at = out.size();
    out.append(infoRef[0].toLatin1() + " " + infoRef[1].toLatin1() + " obj\n<<");
    out.append(entries.trimmed().prepend('\n'));
    out.append("\n/Author " + pdfString(author) + "\n>>\nendobj\n");
    const qsizetype xref = out.size();
    out.append("xref\n" + infoRef[0].toLatin1() + " 1\n");
    // A table entry is exactly 20 bytes, as readers may seek by that size: 10 digits of offset, a
    // space, 5 digits of generation and 4 closing characters. Offset 15234 gives "0000015234 00000
    // n ".
    out.append(QByteArray::number(at).rightJustified(10, '0') + " " +
               QByteArray::number(infoRef[1].toInt()).rightJustified(5, '0') + " n \n");
    // Size stays the same because an existing object number is reused. Prev leads to the old
    // table, where a reader finds all the other objects.
    out.append("trailer\n<<\n/Size " + size.toLatin1() + "\n/Info " + info.toLatin1() + " R\n/Root " +
               root.toLatin1() + " R\n/Prev " + previous.toLatin1() + "\n>>\nstartxref\n" +
               QByteArray::number(xref) + "\n%%EOF\n");
    return out;
}

}  // namespace tavimo
