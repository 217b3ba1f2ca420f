#pragma once
// The logo crop: the owner moves and zooms a picture under a round mask and gets a 512 × 512 PNG on
// white of the square shown.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointF>
#include <QWidget>
#include <optional>
#include <stdexcept>

class QLabel;
class QPushButton;

namespace tavimo {

// The bytes are no picture the decoder can read; what() is the decoder's message.
class ImageDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes the first frame of `bytes`; throws ImageDecodeError when it cannot.
QImage decodeImage(const QByteArray& bytes);

// Shows "Crop your logo" for the picture in `bytes`. The PNG after "Use this", nothing after "Cancel" or
// Escape (a click beside the dialog does not close it) and nothing when `context` is gone or hidden.
// Throws ImageDecodeError before showing anything when the bytes are no picture.
QCoro::Task<std::optional<QByteArray>> showLogoCropper(QWidget* context, QByteArray bytes);

// The pan-and-zoom geometry of the 320 × 320 viewport over a picture.
struct CropGeometry {
    static constexpr qreal viewport = 320;
    static constexpr qreal maxZoom = 6;
    static constexpr int outputSide = 512;

    explicit CropGeometry(QSize imageSize);
    qreal base = 1;  // logical pixels per picture pixel at zoom 1 (the shorter side fills the viewport)
    qreal cw = 0;    // the picture's displayed size at zoom 1
    qreal ch = 0;
    qreal scale = 1;   // zoom, 1–6
    QPointF offset;    // translation of the picture's top-left corner; ≤ 0, the viewport always covered

    // Keeps zoom within 1–6 and the viewport covered.
    void clamp();
    // Zooms by `factor` keeping the viewport point `anchor` over the same picture point.
    void zoomBy(qreal factor, QPointF anchor);
    void panBy(QPointF delta);
    // The square of the picture, in its own pixels, the viewport shows.
    QRectF sourceSquare() const;
};

// The square of `image` into 512 × 512 on white, as PNG bytes (empty when encoding failed).
QByteArray cropToPng(const QImage& image, const QRectF& square);

class LogoCropPanel : public QWidget {
public:
    explicit LogoCropPanel(QImage image, QWidget* parent = nullptr);

    CropGeometry& geometry() { return m_geometry; }
    QWidget* viewport() const { return m_viewport; }
    QPushButton* useButton() const { return m_use; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool busy() const { return m_busy; }
    // "Use this": cuts the square shown and closes with the PNG.
    void crop();

private:
    QImage m_image;
    CropGeometry m_geometry;
    QWidget* m_viewport;
    QPushButton* m_use;
    QPushButton* m_cancel;
    QLabel* m_error;
    bool m_busy = false;
};

}  // namespace tavimo
