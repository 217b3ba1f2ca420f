/*
 * Decides whether a user could see a widget: its rectangle is clipped by its ancestors in window
 * coordinates, then fades and real pixels are checked. unseen() returns the first reason that
 * holds and leaves the costly window grab for last, when the visible part is known not to be
 * empty.
 */
#include "support/seen.h"

#include <QAbstractScrollArea>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace tavimo::test {

QRect visiblePart(const QWidget* w) {
    const QWidget* top = w->window();
    QRect part(w->mapTo(top, QPoint(0, 0)), w->size());
    // A scroll area's viewport is one of these parents, so content scrolled out of it is cut away
    // here.
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        part &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    return part & top->rect();
}

bool seenWhole(const QWidget* w) {
    const QRect part = visiblePart(w);
    QSize room = w->size();
    // Only the nearest scroll area lowers the demand: a label 1000 high in a viewport 300 high
    // needs 300 in sight, and 299 still passes through the one pixel of slack below.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p); area && area->viewport()->isAncestorOf(w)) {
            room = room.boundedTo(area->viewport()->size());
            break;
        }
    return part.width() + 1 >= room.width() && part.height() + 1 >= room.height();
}

namespace {

QString name(const QWidget* w) {
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// One colour over the whole rectangle: nothing drawn on the ground.
bool flat(const QImage& image) {
    // An empty image counts as flat, so a grab that gave nothing is reported as unpainted.
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

}  // namespace

QString unseen(const QWidget* w, bool painted) {
    if (!w)
        return QStringLiteral("no widget");
    if (!w->isVisible())
        return name(w) + QStringLiteral(" is hidden");
    if (!w->window()->isVisible())
        return name(w) + QStringLiteral(": its window is not shown");
    if (w->width() <= 0 || w->height() <= 0)
        return name(w) + QStringLiteral(" has no size");
    const QRect part = visiblePart(w);
    if (part.isEmpty())
        return name(w) + QStringLiteral(" lies outside what its window and scroll areas show");
    // Starts at the widget itself and goes up, since an effect on a parent fades everything inside
    // it.
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        QGraphicsEffect* effect = p->graphicsEffect();
        if (!effect || !effect->isEnabled())
            continue;
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(effect); fade && fade->opacity() < 0.99)
            return name(w) + QStringLiteral(" is faded to %1 by %2").arg(fade->opacity()).arg(name(p));
    }
    if (painted) {
        // Grabbing the window rather than the widget also brings in whatever its parents and
        // overlapping siblings draw there.
        QWidget* top = w->window();
        const QImage image = top->grab(part).toImage();
        if (flat(image))
            return name(w) + QStringLiteral(" shows one flat colour: nothing of it is painted");
    }
    return {};
}

}  // namespace tavimo::test
