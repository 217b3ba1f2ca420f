#pragma once
// One way to make a PDF: the invoice, the report, the payslip and the poster all go through here.
//
// A document is a page frame (a header and a footer block drawn on every page) around a flow of blocks
// (text, pictures, tables, spaces). The writer is A4 at 72 dpi, so one device unit is one PDF point and
// every size below is in points. Rendering is two passes over the same writer: the first lays the flow out
// onto pages (so the page count is known), the second paints them, so a footer can say "Page 2 of 3".
// Rendering touches no widget and no pixmap: it may run on a worker thread (see renderPdfAsync).
//
//     PdfDocument doc({.title = "Staff performance", .orientation = QPageLayout::Landscape,
//                      .margins = {28, 28, 28, 28}}, theme);
//     doc.setFooter(PdfBlock::custom(20, [](QPainter& p, const PdfContext& c, QRectF r) { ... }));
//     doc.add(PdfTable::make(...));
//     QByteArray bytes = doc.render();
//
// The information dictionary carries the title and the author (Qt's writer has no author setter: the
// author is added as an incremental update of the finished file, see withPdfAuthor).

#include "platform/plugins.h"

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QPageLayout>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QPainter;
class QPaintDevice;
class QPagedPaintDevice;
class QTransform;

namespace tavimo {

// Families for the scripts the project's fonts lack (Indian scripts above all), tried in this order.
QStringList pdfScriptFallbacks();

// The text theme of a document: the family of its regular (and italic) faces and of its bold faces.
struct PdfTheme {
    QString regular;
    QString bold;
    QStringList fallbacks = pdfScriptFallbacks();
};

// The project's own text theme from the registered application fonts (no file is read).
PdfTheme projectPdfTheme();

struct PdfTextStyle {
    qreal size = 10;  // points
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
    qreal letterSpacing = 0;  // points between letters
    Qt::Alignment align = Qt::AlignLeft;
};

// What a block sees while it is measured and painted.
class PdfContext {
public:
    PdfContext(const PdfTheme& theme, QPaintDevice* device) : m_theme(theme), m_device(device) {}
    QFont font(const PdfTextStyle& style) const;
    // The measures of font(style) on the device (made once per style: a document paints its few styles on
    // thousands of pages).
    const QFontMetricsF& metrics(const PdfTextStyle& style) const;
    // Height of a text wrapped into `width` (words, then anywhere: a word wider than the column wraps
    // inside it, it is never cut off).
    qreal textHeight(const QString& text, const PdfTextStyle& style, qreal width) const;
    // Width of the text on one line.
    qreal textWidth(const QString& text, const PdfTextStyle& style) const;
    // Paints the text wrapped into `box` (aligned within it as the style says); gives the height used.
    qreal drawText(QPainter& painter, const QRectF& box, const QString& text, const PdfTextStyle& style) const;
    QPaintDevice* device() const { return m_device; }
    const PdfTheme& theme() const { return m_theme; }

    int page = 0;       // 1-based while painting; 0 while laying out
    int pageCount = 0;  // known while painting

private:
    // A font and its measures for one style's face (size, weight, slant and spacing; colour and alignment
    // do not change the face).
    struct Face {
        int index;  // in m_faces
        qreal size;
        bool bold;
        bool italic;
        qreal letterSpacing;
        QFont font;
        QFontMetricsF metrics;
    };
    const Face& face(const PdfTextStyle& style) const;
    qreal advance(const QString& text, const Face& face) const;

    PdfTheme m_theme;
    QPaintDevice* m_device;
    // Faces stay where they are when more are made (std::deque), so references to them hold.
    mutable std::deque<Face> m_faces;
    // One-line widths of the texts measured so far by face: a header and a footer measure the same texts
    // on every page.
    mutable QHash<QPair<int, QString>, qreal> m_widths;
    // Their glyphs by face, for a PDF writer: none while a text was drawn once only; an empty run when it
    // cannot be drawn as one run.
    mutable QHash<QPair<int, QString>, std::optional<QGlyphRun>> m_runs;
};

// The glyphs of a text on one line as a painter shapes it for `device`, placed from x 0 on a baseline at
// y 0; none when the text does not come out as one run of one face from left to right. Drawn with
// QPainter::drawGlyphRun at pdfTextPosition(p) on a PDF writer, they make the same page as the text drawn
// at p (the writer is given glyphs and their places either way) without shaping the text again.
std::optional<QGlyphRun> pdfShapedLine(const QString& text, const QFont& font, QPaintDevice* device);
QPointF pdfTextPosition(QPointF at);

// One piece of the flow. A block is never split across pages, except a table, which breaks between rows.
class PdfBlock {
public:
    virtual ~PdfBlock() = default;
    virtual qreal height(const PdfContext& context, qreal width) const = 0;
    virtual void paint(QPainter& painter, const PdfContext& context, const QRectF& box) const = 0;

    using Painter = std::function<void(QPainter&, const PdfContext&, const QRectF&)>;
    using Measure = std::function<qreal(const PdfContext&, qreal width)>;
    static std::shared_ptr<PdfBlock> custom(qreal height, Painter paint);
    static std::shared_ptr<PdfBlock> custom(Measure height, Painter paint);
    static std::shared_ptr<PdfBlock> text(QString text, PdfTextStyle style);
    static std::shared_ptr<PdfBlock> space(qreal height);
    // A line across the width, `thickness` high.
    static std::shared_ptr<PdfBlock> rule(qreal thickness, QColor color);
    // A picture `size` points large (aligned in the width as `align` says), filling the box (cropped)
    // when `cover`, else fitted whole; corners rounded by `radius`.
    static std::shared_ptr<PdfBlock> picture(QImage image, QSizeF size, bool cover = false, qreal radius = 0,
                                             Qt::Alignment align = Qt::AlignLeft);
    // A QR code of the text, `side` points square, dark modules in `color` on white.
    static std::shared_ptr<PdfBlock> qrCode(QString text, qreal side, QColor color = Qt::black,
                                            Qt::Alignment align = Qt::AlignLeft);
};

// Splits across pages between its rows (a table); see PdfTable.
class PdfSplittable : public PdfBlock {
public:
    // Rows of the block; each row is kept whole on one page.
    virtual int rowCount() const = 0;
    // Lays the rows out for a width; called once before rowHeight/paintRows.
    virtual void prepare(const PdfContext& context, qreal width) = 0;
    virtual qreal rowHeight(int row) const = 0;
    // Height of what heads every page the block runs onto (a table's header rows); 0 for none.
    virtual qreal headHeight() const = 0;
    // Paints the head at the top of `box` and rows [first, last) under it.
    virtual void paintRows(QPainter& painter, const PdfContext& context, const QRectF& box, int first,
                           int last) const = 0;

    qreal height(const PdfContext& context, qreal width) const override;
    void paint(QPainter& painter, const PdfContext& context, const QRectF& box) const override;
};

// Paints a picture into a box: cropped to fill it when `cover`, else fitted whole and centred; corners
// rounded by `radius`. The picture is first reduced to at most 300 dpi of the box, so a large photo does
// not go into the file at full size.
void drawPdfPicture(QPainter& painter, const QRectF& box, const QImage& image, bool cover, qreal radius = 0);
// Draws `image` into `target`, clipped to `box` with corners rounded by `radius`. The image is drawn as given
// (no copy), so one prepared picture drawn on many pages is embedded in a PDF once.
void drawClippedImage(QPainter& painter, const QRectF& box, const QRectF& target, const QImage& image, qreal radius);

struct PdfSetup {
    QString title;
    QString author = QStringLiteral("Tavimo");
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{36, 36, 36, 36};  // points
};

// Thrown by render when the job was cancelled.
class PdfCancelled : public std::runtime_error {
public:
    PdfCancelled() : std::runtime_error("The PDF was cancelled.") {}
};

// Progress and cancellation of one rendering, shared between the UI thread and the worker.
class PdfJob : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }
    // Called by the renderer (any thread); the signal reaches receivers in their own thread.
    void report(int page, int pageCount) { emit progressed(page, pageCount); }

signals:
    // page 0 while the flow is laid out, then 1 … pageCount while the pages are painted.
    void progressed(int page, int pageCount);

private:
    std::atomic<bool> m_cancelled{false};
};

// A document is also what the print dialog puts on paper: its pages drawn onto the printer with the same
// painting (print), or its PDF (pdf).
class PdfDocument : public PrintableDocument {
public:
    static constexpr int resolution = 72;  // dots per inch of the writer: one unit is one point

    PdfDocument(PdfSetup setup, PdfTheme theme);

    void setHeader(std::shared_ptr<PdfBlock> header) { m_header = std::move(header); }
    void setFooter(std::shared_ptr<PdfBlock> footer) { m_footer = std::move(footer); }
    PdfDocument& add(std::shared_ptr<PdfBlock> block);
    // A flexible space: what follows it sits at the foot of its page.
    PdfDocument& addFill();

    // The page's size in points (A4, turned as the setup says).
    QSizeF pageSize() const;
    // Renders the document; `job` (optional) gets progress and may cancel (PdfCancelled). Any failure of the
    // writer throws std::runtime_error.
    QByteArray render(PdfJob* job = nullptr) const;

    bool print(QPagedPaintDevice& printer, const std::function<bool(int page, int pageCount)>& page) const override;
    QByteArray pdf() const override { return render(); }

private:
    // Lays the flow out for `device` and paints every page, each drawn through `onPaper` (points to the
    // device's pixels). Throws PdfCancelled when the job is cancelled, std::runtime_error when the device fails.
    void paintPages(QPagedPaintDevice& device, const QTransform& onPaper, PdfJob* job) const;

    struct Item {
        std::shared_ptr<PdfBlock> block;
        bool fill = false;
    };
    PdfSetup m_setup;
    PdfTheme m_theme;
    std::shared_ptr<PdfBlock> m_header;
    std::shared_ptr<PdfBlock> m_footer;
    QList<Item> m_items;
};

// Renders on a worker thread; the UI thread stays free. The document is moved into the job.
QCoro::Task<QByteArray> renderPdfAsync(PdfDocument document, std::shared_ptr<PdfJob> job = {});

// The file with "/Author" in its information dictionary (appended as an incremental update, so nothing the
// writer wrote moves). Gives the bytes unchanged when they hold no PDF trailer it can read.
QByteArray withPdfAuthor(const QByteArray& pdf, const QString& author);

}  // namespace tavimo
