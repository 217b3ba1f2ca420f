#include "widgets/logo_crop.h"

#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"
#include "widgets/picker_frame.h"

#include <QBuffer>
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

QImage decodeImage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        const QString why = reader.errorString();
        throw ImageDecodeError((why.isEmpty() ? QStringLiteral("The picture could not be read.") : why).toStdString());
    }
    return image;
}

CropGeometry::CropGeometry(QSize imageSize) {
    const int shorter = qMax(1, qMin(imageSize.width(), imageSize.height()));
    base = viewport / shorter;
    cw = qMax(1, imageSize.width()) * base;
    ch = qMax(1, imageSize.height()) * base;
    offset = QPointF(-(cw - viewport) / 2, -(ch - viewport) / 2);
}

void CropGeometry::clamp() {
    scale = qBound<qreal>(1, scale, maxZoom);
    offset.setX(qBound(viewport - cw * scale, offset.x(), 0.0));
    offset.setY(qBound(viewport - ch * scale, offset.y(), 0.0));
}

void CropGeometry::zoomBy(qreal factor, QPointF anchor) {
    if (!(factor > 0) || !std::isfinite(factor))
        return;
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

QRectF CropGeometry::sourceSquare() const {
    return QRectF(-offset.x() / scale / base, -offset.y() / scale / base, viewport / scale / base,
                  viewport / scale / base);
}

QByteArray cropToPng(const QImage& image, const QRectF& square) {
    QImage out(CropGeometry::outputSide, CropGeometry::outputSide, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    {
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
    CropViewport(const QImage& image, CropGeometry& geometry, QWidget* parent)
        : QWidget(parent), m_geometry(geometry) {
        // Painting scales the picture on every frame: a large photo is shown from a copy no larger than
        // the deepest zoom needs.
        const qreal needed = CropGeometry::viewport * 3;
        const int shorter = qMin(image.width(), image.height());
        m_image = shorter > needed ? image.scaled(image.size() * (needed / shorter), Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation)
                                   : image;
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
        m_geometry.zoomBy(std::exp(-d / 200), e->position());
        update();
        e->accept();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::NativeGesture) {
            auto* g = static_cast<QNativeGestureEvent*>(e);
            if (g->gestureType() == Qt::ZoomNativeGesture) {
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

LogoCropPanel::LogoCropPanel(QImage image, QWidget* parent)
    : QWidget(parent), m_image(std::move(image)), m_geometry(m_image.size()) {
    setAccessibleName(QStringLiteral("Crop your logo"));
    auto* frame = new PickerFrame(QStringLiteral("Crop your logo"), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    QVBoxLayout* body = frame->body();
    auto* hint = new QLabel(QStringLiteral("Drag to move, scroll or pinch to zoom. It is shown round in the apps."), frame);
    hint->setWordWrap(true);
    hint->setFont(ThemeData::font(TextRole::BodyMedium));
    hint->setProperty("tone", QStringLiteral("muted"));
    body->addWidget(hint);
    body->addSpacing(12);
    m_viewport = new CropViewport(m_image, m_geometry, frame);
    body->addWidget(m_viewport, 0, Qt::AlignHCenter);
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
    connect(m_use, &QPushButton::clicked, this, &LogoCropPanel::crop);
}

void LogoCropPanel::crop() {
    if (m_busy)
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
    QImage image = decodeImage(bytes);  // throws before anything shows
    if (!context || !context->isVisible())
        co_return std::nullopt;
    auto* panel = new LogoCropPanel(std::move(image), context);
    DialogOptions options;
    options.escapeCloses = true;
    options.scrimCloses = false;
    options.width = int(CropGeometry::viewport);
    options.title = QStringLiteral("Crop your logo");
    co_return co_await showDialog<QByteArray>(context, panel, options);
}

}  // namespace tavimo
