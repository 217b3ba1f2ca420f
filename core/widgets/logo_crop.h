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
class QVBoxLayout;

namespace tavimo {

// The bytes are no picture the decoder can read; what() is the decoder's message.
class ImageDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes the first frame of `bytes`; throws ImageDecodeError when it cannot.
QImage decodeImage(const QByteArray& bytes);

// Pictures of more pixels than this are refused before anything is decoded.
constexpr qint64 maxLogoPixels = 50'000'000;

// The size the picture in `bytes` says it has, read from its header only. Throws ImageDecodeError when the
// bytes are no picture, or when it has more than maxLogoPixels (the message says so, for the caller's note).
QSize logoPictureSize(const QByteArray& bytes);

// The first frame of `bytes`, decoded at a reduced size (its shorter side at most 2048 pixels, enough for
// the deepest zoom into a 512 logo), and the smaller copy the viewport paints from; null images when it
// cannot be decoded. Safe on a worker thread.
struct CropPicture {
    QImage image;
    QImage preview;
};
CropPicture decodeForCrop(const QByteArray& bytes);

// Shows "Crop your logo" for the picture in `bytes`. The PNG after "Use this", nothing after "Cancel" or
// Escape (a click beside the dialog does not close it) and nothing when `context` is gone or hidden.
// Throws ImageDecodeError before showing anything when the bytes are no picture or too large; the picture
// is decoded on a worker thread while the dialog shows a spinner (a photo of many megapixels takes long),
// and one that then fails to decode closes the dialog and throws ImageDecodeError.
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
    // Without a picture it shows a spinner until setImage.
    explicit LogoCropPanel(QWidget* parent = nullptr);
    explicit LogoCropPanel(QImage image, QWidget* parent = nullptr);
    void setImage(QImage image, QImage preview = {});
    bool hasImage() const { return !m_image.isNull(); }

    CropGeometry& geometry() { return m_geometry; }
    QWidget* viewport() const { return m_viewport; }  // null until the picture is there
    QPushButton* useButton() const { return m_use; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool busy() const { return m_busy; }
    // "Use this": cuts the square shown and closes with the PNG.
    void crop();

private:
    QImage m_image;
    CropGeometry m_geometry{QSize(1, 1)};
    QWidget* m_viewport = nullptr;
    QWidget* m_waiting = nullptr;
    QVBoxLayout* m_body = nullptr;
    QPushButton* m_use;
    QPushButton* m_cancel;
    QLabel* m_error;
    bool m_busy = false;
};

}  // namespace tavimo
