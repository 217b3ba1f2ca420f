#include "manager/widgets/screen_picture.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

namespace tavimo {
namespace {

// What the window last painted in `area` (of `widget`), copied out of its backing store: the picture the
// screen shows now, without painting anything again. Null when the window's backing store holds no image
// of the window's size (not painted yet, or a platform that paints elsewhere).
QPixmap fromBackingStore(QWidget* widget, const QRect& area) {
    QWidget* top = widget->window();
    QBackingStore* store = top->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return {};
    const QImage& image = *static_cast<const QImage*>(device);
    const qreal ratio = top->devicePixelRatioF();
    const QSize expected = (QSizeF(top->size()) * ratio).toSize();
    if (image.isNull() || qAbs(image.width() - expected.width()) > 1 || qAbs(image.height() - expected.height()) > 1)
        return {};
    const QRect logical(widget->mapTo(top, area.topLeft()), area.size());
    const QRect native = QRectF(QPointF(logical.topLeft()) * ratio, QSizeF(logical.size()) * ratio).toAlignedRect();
    if (!image.rect().contains(native))
        return {};
    // A deep copy: the backing store's image is painted over by the next frame.
    QImage copy = image.copy(native);
    copy.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(std::move(copy));
}

}  // namespace

QPixmap pictureOnScreen(QWidget* widget, const QRect& area) {
    QPixmap picture = fromBackingStore(widget, area);
    if (picture.isNull()) {
        QWidget* top = widget->window();
        picture = top->grab(QRect(widget->mapTo(top, area.topLeft()), area.size()));  // paints the area once more
    }
    return picture;
}

}  // namespace tavimo
