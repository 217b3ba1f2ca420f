#include "manager/marketing/offers_grid.h"

#include <QWidget>
#include <cmath>

namespace tavimo {

OfferGrid::OfferGrid(QWidget* parent, int maxWidth, int gap, qreal ratio)
    : PlacingLayout(parent), m_maxWidth(maxWidth), m_gap(gap), m_ratio(ratio) {}

int OfferGrid::columnsFor(int width) const {
    // The fewest columns that keep every card within the widest allowed.
    return qMax(1, int(std::ceil(double(width + m_gap) / double(m_maxWidth + m_gap))));
}

QSize OfferGrid::cellFor(int width) const {
    const int columns = columnsFor(width);
    const int cellWidth = qMax(1, (width - m_gap * (columns - 1)) / columns);
    int height = int(std::lround(cellWidth / m_ratio));
    for (QLayoutItem* item : items()) {
        const int needed = item->hasHeightForWidth() ? item->heightForWidth(cellWidth) : item->minimumSize().height();
        height = qMax(height, needed);
    }
    return QSize(cellWidth, height);
}

int OfferGrid::place(const QRect& area, bool apply) const {
    const QList<QLayoutItem*>& cards = items();
    if (cards.isEmpty())
        return 0;
    const int columns = columnsFor(area.width());
    const QSize cell = cellFor(area.width());
    if (apply)
        for (int i = 0; i < cards.size(); ++i) {
            const int row = i / columns, column = i % columns;
            cards[i]->setGeometry(QRect(area.x() + column * (cell.width() + m_gap),
                                        area.y() + row * (cell.height() + m_gap), cell.width(), cell.height()));
        }
    const int rows = int((cards.size() + columns - 1) / columns);
    return rows * cell.height() + (rows - 1) * m_gap;
}

QSize OfferGrid::sizeHint() const {
    const int width = m_maxWidth * 2 + m_gap;
    return QSize(width, heightForWidth(width));
}

QSize OfferGrid::minimumSize() const {
    // As high as the rows need at the width the grid has (or would have): measured at its narrowest the
    // grid would ask for one card per row and push a scroll bar onto a page that has room.
    const QMargins m = contentsMargins();
    const int width = geometry().width() > 0 ? geometry().width() : m_maxWidth * 2 + m_gap;
    return QSize(240 + m.left() + m.right(), heightForWidth(width));
}

}  // namespace tavimo
