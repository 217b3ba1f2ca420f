/*
 * Walks the items left to right, starting a new row when the next one does not fit. The same walk
 * in place() serves measuring and moving, so the reported height and the real rows agree. The size
 * methods choose a width and ask for the height at it.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

namespace tavimo {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : PlacingLayout(parent) { setSpacing(spacing); }

bool FlowLayout::anyShown() const {
    for (QLayoutItem* item : items())
        if (!item->isEmpty())
            return true;
    return false;
}

void FlowLayout::clear() {
    // takeAt hands over the item, so it is deleted here, while its widget waits for the event
    // loop.
    while (QLayoutItem* item = takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    invalidate();
}

QSize FlowLayout::sizeHint() const {
    // The real width comes first, then the preferred one, then that of the widest item with
    // margins.
    int width = geometry().width();
    if (width <= 0)
        width = m_preferredWidth;
    if (width <= 0)
        width = minimumSize().width();
    return QSize(width, heightForWidth(width));
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : items())
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    const int width = size.width() + m.left() + m.right();
    // As high as the rows need at the width the layout has (or would have), never less.
    const int at = geometry().width() > 0 ? geometry().width() : (m_preferredWidth > 0 ? m_preferredWidth : width);
    return QSize(width, heightForWidth(at));
}

// Returns the height used; items move only when apply is true. With width 200, spacing 8 and items
// 90 wide, the second ends at 188 and fits, while the third would end at 286 and wraps.
int FlowLayout::place(const QRect& rect, bool apply) const {
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    for (QLayoutItem* item : items()) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The first test keeps an item wider than the whole row from wrapping off an empty row.
        // QRect::right() is one less than x + width, hence the + 1.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += lineHeight + spacing();
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), QSize(qMin(hint.width(), rect.width()), hint.height())));
        x += hint.width() + spacing();
        lineHeight = qMax(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y();
}

}  // namespace tavimo
