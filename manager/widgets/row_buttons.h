#pragma once
// The buttons a painted list row shows (no widget per row): one piece that makes them answer the mouse and
// the keyboard alike in every such list. The mouse: the button under it is known for a tint, a click on it
// presses it. The keyboard: with the list focused, Right and Left move a ring over the current row's
// buttons (Left from the first goes back to the row itself), Enter or Space presses the ringed one, and
// another row (Up, Down, a click) starts again on its row, so the next Right rings its first button.
//
//     m_buttons = new RowButtons(view, [this](const QModelIndex& index, const QRect& row) {
//         return buttonRects(index, row);  // left to right; an empty rect is a button the row lacks
//     });
//     connect(m_buttons, &RowButtons::pressed, this, [](const QModelIndex& index, int button) { ... });
//     // in editorEvent:  if (m_buttons->editorEvent(event, option, index)) return true;
//     // in paint:        hovered = m_buttons->hovered(index) == i; ringed = m_buttons->ringed(index) == i;
//     //                  RowButtons::paintRing(*painter, rect, theme.colors.primary, radius) when ringed

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <functional>

class QAbstractItemView;
class QColor;
class QEvent;
class QPainter;
class QStyleOptionViewItem;

namespace tavimo {

class RowButtons : public QObject {
    Q_OBJECT
public:
    using Rects = std::function<QList<QRect>(const QModelIndex& index, const QRect& row)>;

    // Makes `view` take the keyboard (a painted list that only the mouse could use would shut out keyboard
    // users) and watches its keys.
    RowButtons(QAbstractItemView* view, Rects rects);

    // The button under the mouse in the row at `index`, or -1.
    int hovered(const QModelIndex& index) const;
    // The keyboard's button in the row at `index`: -1 unless the list has the focus and the row is current.
    int ringed(const QModelIndex& index) const;
    // The list has the focus on this row itself, no button ringed: the row shows the ring.
    bool rowRinged(const QModelIndex& index) const;
    // The button of the row at `index`, painted at `row`, that holds `at`; -1 for none.
    int buttonAt(const QModelIndex& index, const QRect& row, const QPoint& at) const;
    // Rings the current row's `button` (-1: the row itself).
    void setRinged(int button);

    // For the delegate's editorEvent: follows the mouse and presses the button clicked. True when a button
    // took the event.
    bool editorEvent(QEvent* event, const QStyleOptionViewItem& option, const QModelIndex& index);

    // The keyboard's ring around a button (or a row) painted at `rect`.
    static void paintRing(QPainter& painter, const QRectF& rect, const QColor& colour, qreal radius);

signals:
    void pressed(const QModelIndex& index, int button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QRect> rectsOf(const QModelIndex& index) const;
    // The buttons the current row has, left to right (their indexes among its rects).
    QList<int> present(const QModelIndex& index) const;
    void updateRow(const QModelIndex& index) const;
    // The view, or nullptr once it is gone or being destroyed: its QWidget destructor still sends it events
    // (the focus leaving), when it is no item view any more and must not be used as one.
    QAbstractItemView* view() const;

    QPointer<QObject> m_view;  // not QPointer<QAbstractItemView>, whose every read casts to the view blindly
    Rects m_rects;
    QPersistentModelIndex m_hoverRow;
    int m_hover = -1;
    QPersistentModelIndex m_ringRow;
    int m_ring = -1;
};

}  // namespace tavimo
