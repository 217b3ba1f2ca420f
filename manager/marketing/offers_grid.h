#pragma once
// The Offers page's grid: as many columns as fit when no card is wider than `maxWidth`, the cards `gap`
// apart both ways and each `ratio` times as wide as high (never lower than the card itself needs).

#include "widgets/placing_layout.h"

namespace tavimo {

class OfferGrid : public PlacingLayout {
public:
    explicit OfferGrid(QWidget* parent = nullptr, int maxWidth = 420, int gap = 12, qreal ratio = 1.75);

    // Columns for a width; at least one.
    int columnsFor(int width) const;
    // The size of each card in a row of that width.
    QSize cellFor(int width) const;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    QSize sizeHint() const override;
    QSize minimumSize() const override;

protected:
    int place(const QRect& rect, bool apply) const override;

private:
    int m_maxWidth;
    int m_gap;
    qreal m_ratio;
};

}  // namespace tavimo
