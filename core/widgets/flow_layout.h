#pragma once
// A layout that places its items in rows from left to right and wraps onto the next row when the width
// runs out, like words in a paragraph. Hidden items take no room. It reports its height for a width, so a
// card or dialog holding it grows to show every item.
//
//     auto* flow = new FlowLayout(box);          // 8 px between items and rows
//     flow->addWidget(new Chip("Haircut", box));

#include "widgets/placing_layout.h"

namespace tavimo {

class FlowLayout : public PlacingLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8);

    // The width the size hint assumes before the layout has been given a geometry (a dialog's content
    // width), so the first size of its parent already fits the rows. 0: as wide as the widest item.
    void setPreferredWidth(int width) { m_preferredWidth = width; }
    int preferredWidth() const { return m_preferredWidth; }

    // True when at least one item is not hidden.
    bool anyShown() const;
    // Removes every item; their widgets are hidden and deleted later (one of them may be the sender of the
    // click that asked for it).
    void clear();

    Qt::Orientations expandingDirections() const override { return {}; }
    QSize sizeHint() const override;
    QSize minimumSize() const override;

protected:
    int place(const QRect& rect, bool apply) const override;

private:
    int m_preferredWidth = 0;
};

}  // namespace tavimo
