#pragma once
// What every layout of ours that places its items itself shares: it owns its items, and its height for a
// width and its geometry both come from one `place` (measured without moving anything, or applied), so the
// two can never disagree. A card, dialog or page holding one grows to show every item.

#include <QLayout>
#include <QList>

namespace tavimo {

class PlacingLayout : public QLayout {
public:
    explicit PlacingLayout(QWidget* parent = nullptr);
    ~PlacingLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

protected:
    // Lays the items out in `rect` (inside the margins); moves them only when `apply`. Gives the height used.
    virtual int place(const QRect& rect, bool apply) const = 0;
    const QList<QLayoutItem*>& items() const { return m_items; }

private:
    QList<QLayoutItem*> m_items;
};

}  // namespace tavimo
