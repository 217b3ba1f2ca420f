/*
 * Takes a picture's bytes through a size check, a decode on a worker thread and an interactive
 * crop, and hands back PNG bytes. showLogoCropper drives this: it opens the panel with a spinner,
 * waits for decodeForCrop and passes the result to setImage, which puts a viewport in the
 * spinner's place. Viewport and panel share one CropGeometry: mouse, wheel and pinch events change
 * it, painting reads it, and crop() turns it into the source square that cropToPng cuts. The small
 * preview is only for painting; the cut is made from the larger decoded image.
 */
#include "widgets/logo_crop.h"

#include "theme/theme_scope.h"
#include "widgets/brand.h"
#include "widgets/dialog_host.h"
#include "widgets/image_bytes.h"
#include "widgets/picker_frame.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace tavimo {

// Decodes at full size and applies no pixel limit, unlike the path through logoPictureSize and
// decodeForCrop. A failure throws with the reader's own message, or a fixed sentence when the
// reader gives none.
QImage decodeImage(const QByteArray& bytes) {
    PictureReader picture(bytes);
    QImageReader& reader = picture.reader();
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        const QString why = reader.errorString();
        throw ImageDecodeError((why.isEmpty() ? QStringLiteral("The picture could not be read.") : why).toStdString());
    }
    return image;
}

namespace {
constexpr int kDecodeSide = 2048;
const QString kUnreadable = QStringLiteral("The picture could not be read.");
}  // namespace

QSize logoPictureSize(const QByteArray& bytes) {
    PictureReader picture(bytes);
    QImageReader& reader = picture.reader();
    const QSize size = reader.canRead() ? reader.size() : QSize();
    if (!size.isValid() || size.isEmpty()) {
        const QString why = reader.errorString();
        throw ImageDecodeError((why.isEmpty() ? kUnreadable : why).toStdString());
    }
    // The cast comes before the multiplication because the product can exceed an int: 60000 ×
    // 60000 is 3.6 billion. Exactly 50 million pixels, such as 8000 × 6250, still passes.
    if (qint64(size.width()) * size.height() > maxLogoPixels)
        throw ImageDecodeError(QStringLiteral("This picture is too large (%1 × %2 pixels). Choose one of at most "
                                              "50 megapixels.")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .toStdString());
    return size;
}

// Painting scales the picture on every frame: the viewport paints from a copy no larger than the deepest
// zoom needs.
static QImage previewOf(const QImage& image) {
    // The shorter side is brought down to 960 pixels and the proportions are kept: 4000 × 3000
    // becomes 1280 × 960. A smaller picture is returned as it is, sharing its pixels with the
    // original.
    const qreal needed = CropGeometry::viewport * 3;
    const int shorter = qMin(image.width(), image.height());
    return shorter > needed ? image.scaled(image.size() * (needed / shorter), Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation)
                            : image;
}

// Reports failure through a null image instead of throwing; showLogoCropper tests for that once
// the worker is done. A 6000 × 4000 picture is read at 3072 × 2048. When the reader can't tell the
// size beforehand, the picture is decoded unscaled.
CropPicture decodeForCrop(const QByteArray& bytes) {
    PictureReader source(bytes);
    QImageReader& reader = source.reader();
    const QSize size = reader.size();
    const int shorter = qMin(size.width(), size.height());
    // Decoders that can (JPEG) decode straight at the reduced size; others scale after decoding.
    if (size.isValid() && shorter > kDecodeSide)
        reader.setScaledSize((QSizeF(size) * (qreal(kDecodeSide) / shorter)).toSize());
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    CropPicture picture;
    // The preview has to be made before the next line moves the image away.
    picture.preview = previewOf(image);
    picture.image = std::move(image);
    return picture;
}

// Starts at zoom 1 with the picture centred. For 1600 × 800, base is 320 / 800 = 0.4, the
// displayed size 640 × 320 and the offset (-160, 0). The lower limits of 1 keep an empty size from
// dividing by zero.
CropGeometry::CropGeometry(QSize imageSize) {
    const int shorter = qMax(1, qMin(imageSize.width(), imageSize.height()));
    base = viewport / shorter;
    cw = qMax(1, imageSize.width()) * base;
    ch = qMax(1, imageSize.height()) * base;
    offset = QPointF(-(cw - viewport) / 2, -(ch - viewport) / 2);
}

void CropGeometry::clamp() {
    // Zoom is bounded first because the offset limits depend on it. At zoom 2 a displayed width of
    // 640 becomes 1280, so x may run from -960 to 0.
    scale = qBound<qreal>(1, scale, maxZoom);
    offset.setX(qBound(viewport - cw * scale, offset.x(), 0.0));
    offset.setY(qBound(viewport - ch * scale, offset.y(), 0.0));
}

void CropGeometry::zoomBy(qreal factor, QPointF anchor) {
    // Written as a negation so that NaN is refused along with zero and negative factors.
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    // The zoom is limited before the offset is worked out, so zooming on at either limit doesn't
    // shift the picture. With offset (-160, 0), zoom 1, anchor (160, 160) and factor 2, the
    // content point is (320, 160) and the new offset (-480, -160). Near an edge the final clamp
    // may move the picture off the anchor, since covering the viewport comes first.
    const qreal next = qBound<qreal>(1, scale * factor, maxZoom);
    const QPointF content = (anchor - offset) / scale;  // the picture point under the anchor
    scale = next;
    offset = anchor - content * scale;
    clamp();
}

void CropGeometry::panBy(QPointF delta) {
    offset += delta;
    clamp();
}

// Undoes offset, zoom and base in turn. With base 0.4, zoom 2 and offset (-480, -160) it gives the
// square at (600, 200) with sides of 400. The pixels are those of the image whose size built the
// geometry, so cropToPng must get that same image.
QRectF CropGeometry::sourceSquare() const {
    return QRectF(-offset.x() / scale / base, -offset.y() / scale / base, viewport / scale / base,
                  viewport / scale / base);
}

QByteArray cropToPng(const QImage& image, const QRectF& square) {
    QImage out(CropGeometry::outputSide, CropGeometry::outputSide, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    {
        // The painter lives in its own block so that it has finished with the image before the
        // save. The output has no alpha channel, so transparent parts of the picture come out
        // white.
        QPainter p(&out);
        p.fillRect(QRect(0, 0, out.width(), out.height()), Qt::white);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, out.width(), out.height()), image, square);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!out.save(&buffer, "PNG"))
        return {};
    return png;
}

namespace {

// The viewport: the picture under pan and zoom, and over it the round mask.
class CropViewport : public QWidget {
public:
    // The geometry is held by reference, not copied: what is dragged and zoomed here is what the
    // panel later cuts.
    CropViewport(const QImage& preview, CropGeometry& geometry, QWidget* parent)
        : QWidget(parent), m_image(preview), m_geometry(geometry) {
        setFixedSize(int(CropGeometry::viewport), int(CropGeometry::viewport));
        setObjectName(QStringLiteral("cropViewport"));
        setAccessibleName(QStringLiteral("Logo picture"));
        setCursor(Qt::OpenHandCursor);
        setAttribute(Qt::WA_AcceptTouchEvents, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath clip;
        clip.addRoundedRect(box, 12, 12);
        p.setClipPath(clip);
        p.fillRect(box, Qt::white);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const CropGeometry& g = m_geometry;
        // The target rectangle comes from the geometry alone, so a preview of any resolution lands
        // in the same place as the full image would.
        p.drawImage(QRectF(g.offset, QSizeF(g.cw * g.scale, g.ch * g.scale)), m_image);
        // The round mask: dim outside the circle the apps show, then ring it.
        QPainterPath square;
        square.addRect(box);
        QPainterPath circle;
        circle.addEllipse(box.adjusted(2, 2, -2, -2));
        p.fillPath(square.subtracted(circle), QColor(0, 0, 0, qRound(255 * 0.45)));
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(circle);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        m_last = e->position();
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!m_dragging)
            return;
        // Each move pans by the distance since the last event. Movement beyond an edge is dropped
        // by the clamp, so dragging back takes effect at once.
        m_geometry.panBy(e->position() - m_last);
        m_last = e->position();
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
    }
    void wheelEvent(QWheelEvent* e) override {
        // One notch of a wheel counts as 50 logical pixels of scrolling; wheel up zooms in.
        const qreal d = !e->pixelDelta().isNull() ? -qreal(e->pixelDelta().y()) : -e->angleDelta().y() / 120.0 * 50;
        // The exponential makes equal steps up and down cancel out. One notch up gives d = -50 and
        // a factor of e^0.25, about 1.28.
        m_geometry.zoomBy(std::exp(-d / 200), e->position());
        update();
        e->accept();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::NativeGesture) {
            auto* g = static_cast<QNativeGestureEvent*>(e);
            if (g->gestureType() == Qt::ZoomNativeGesture) {
                // The gesture's value is a relative change, so 0.1 enlarges by a tenth. Its
                // position is in screen coordinates and must be mapped to the widget to serve as
                // the anchor.
                m_geometry.zoomBy(1 + g->value(), mapFromGlobal(g->globalPosition()));
                update();
                return true;
            }
        }
        return QWidget::event(e);
    }

private:
    QImage m_image;
    CropGeometry& m_geometry;
    QPointF m_last;
    bool m_dragging = false;
};

}  // namespace

LogoCropPanel::LogoCropPanel(QImage image, QWidget* parent) : LogoCropPanel(parent) { setImage(std::move(image)); }

LogoCropPanel::LogoCropPanel(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Crop your logo"));
    auto* frame = new PickerFrame(QStringLiteral("Crop your logo"), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    QVBoxLayout* body = frame->body();
    m_body = body;
    auto* hint = new QLabel(QStringLiteral("Drag to move, scroll or pinch to zoom. It is shown round in the apps."), frame);
    hint->setWordWrap(true);
    hint->setFont(ThemeData::font(TextRole::BodyMedium));
    hint->setProperty("tone", QStringLiteral("muted"));
    body->addWidget(hint);
    body->addSpacing(12);
    // Until the picture is decoded: a square of the viewport's size with a spinner in it.
    m_waiting = new QWidget(frame);
    m_waiting->setObjectName(QStringLiteral("cropWaiting"));
    m_waiting->setFixedSize(int(CropGeometry::viewport), int(CropGeometry::viewport));
    auto* waitingLayout = new QVBoxLayout(m_waiting);
    waitingLayout->addWidget(new TavimoSpinner(32, std::nullopt, m_waiting), 0, Qt::AlignCenter);
    body->addWidget(m_waiting, 0, Qt::AlignHCenter);
    m_error = new QLabel(frame);
    m_error->setObjectName(QStringLiteral("cropError"));
    m_error->setWordWrap(true);
    m_error->setFont(ThemeData::font(TextRole::BodySmall));
    m_error->setProperty("tone", QStringLiteral("error"));
    m_error->hide();
    body->addSpacing(8);
    body->addWidget(m_error);

    m_cancel = frame->addCancel();
    m_use = frame->addConfirm(QStringLiteral("Use this"));
    m_use->setEnabled(false);
    connect(m_use, &QPushButton::clicked, this, &LogoCropPanel::crop);
}

// Only the first non-null picture is taken; later calls do nothing. The geometry is built from the
// full image, not the preview, and before the viewport that refers to it.
void LogoCropPanel::setImage(QImage image, QImage preview) {
    if (image.isNull() || m_viewport)
        return;
    m_image = std::move(image);
    m_geometry = CropGeometry(m_image.size());
    m_viewport = new CropViewport(preview.isNull() ? previewOf(m_image) : preview, m_geometry,
                                  m_waiting->parentWidget());
    m_body->replaceWidget(m_waiting, m_viewport);
    // Replacing the widget in the layout neither hides nor deletes the old one, and deleteLater
    // waits for the event loop, so it is hidden at once.
    m_waiting->hide();
    m_waiting->deleteLater();
    m_waiting = nullptr;
    m_viewport->show();
    m_use->setEnabled(!m_busy);
}

// The busy flag and disabled buttons are undone only on failure. After success they stay, so a
// second call can't finish the dialog twice.
void LogoCropPanel::crop() {
    if (m_busy || m_image.isNull())
        return;
    m_busy = true;
    m_use->setEnabled(false);
    m_cancel->setEnabled(false);
    const QByteArray png = cropToPng(m_image, m_geometry.sourceSquare());
    if (png.isEmpty()) {
        // Nothing is lost: the owner can try again or cancel.
        m_busy = false;
        m_use->setEnabled(true);
        m_cancel->setEnabled(true);
        m_error->setText(QStringLiteral("The logo could not be made from this picture. Please try again."));
        m_error->show();
        return;
    }
    DialogHost::finish(this, png);
}

QCoro::Task<std::optional<QByteArray>> showLogoCropper(QWidget* context, QByteArray bytes) {
    logoPictureSize(bytes);  // throws before anything shows
    if (!context || !context->isVisible())
        co_return std::nullopt;
    auto* panel = new LogoCropPanel(context);
    // The dialog can close while the worker is still decoding; the guarded pointer tells
    // afterwards whether the panel still exists.
    QPointer<LogoCropPanel> shown = panel;
    DialogOptions options;
    options.escapeCloses = true;
    options.scrimCloses = false;
    options.width = int(CropGeometry::viewport);
    options.title = QStringLiteral("Crop your logo");
    QCoro::Task<std::optional<QByteArray>> answer = showDialog<QByteArray>(context, panel, options);
    // A photo of many megapixels takes long to decode and scale: a worker does it while the spinner turns.
    // A named future: GCC 12 destroys a temporary made inside a co_await expression twice.
    QFuture<CropPicture> decoding = QtConcurrent::run(decodeForCrop, bytes);
    CropPicture picture = co_await decoding;
    if (picture.image.isNull()) {
        if (shown)
            DialogHost::dismiss(panel);
        // The dialog's answer is awaited before throwing, so the caller gets the error only once
        // the dialog has ended.
        co_await std::move(answer);
        throw ImageDecodeError(kUnreadable.toStdString());
    }
    if (shown)
        shown->setImage(std::move(picture.image), std::move(picture.preview));
    co_return co_await std::move(answer);
}

}  // namespace tavimo
