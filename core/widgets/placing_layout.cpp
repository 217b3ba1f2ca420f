/*
 * Holds the items and routes both measuring and moving through the subclass's place, with the
 * margins taken off first.
 */
#include "widgets/placing_layout.h"

namespace tavimo {

PlacingLayout::PlacingLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

PlacingLayout::~PlacingLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void PlacingLayout::addItem(QLayoutItem* item) { m_items << item; }

int PlacingLayout::count() const { return int(m_items.size()); }

QLayoutItem* PlacingLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem* PlacingLayout::takeAt(int index) {
    // Null out of range is what ends the destructor's loop.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int PlacingLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // place sees only the inner width: 200 with margins of 8 is measured at 184, and the height
    // then gains 16. The rect has no usable height here.
    return place(QRect(0, 0, width, 0).marginsRemoved(m), false) + m.top() + m.bottom();
}

void PlacingLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect.marginsRemoved(contentsMargins()), true);
}

}  // namespace tavimo
