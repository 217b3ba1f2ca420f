#pragma once
// The Offers page's grid: as many columns as fit when no card is wider than `maxWidth`, the cards `gap`
// apart both ways and each `ratio` times as wide as high (never lower than the card itself needs).

#include <QLayout>
#include <QList>

namespace tavimo {

class OfferGrid : public QLayout {
public:
    explicit OfferGrid(QWidget* parent = nullptr, int maxWidth = 420, int gap = 12, qreal ratio = 1.75);
    ~OfferGrid() override;

    // Columns for a width; at least one.
    int columnsFor(int width) const;
    // The size of each card in a row of that width.
    QSize cellFor(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    QList<QLayoutItem*> m_items;
    int m_maxWidth;
    int m_gap;
    qreal m_ratio;
};

}  // namespace tavimo
