/*
 * Gives the painted rows of a view working buttons whose rects come from the callback passed to
 * the constructor. Mouse moves and clicks come in through editorEvent; the event filter takes keys
 * and focus changes from the view, and presses and the mouse leaving from its viewport. Both paths
 * can end in the pressed signal. Hover and ring are each stored as a row plus a position in the
 * callback's list, and painting reads them back through the query methods.
 */
#include "manager/widgets/row_buttons.h"

#include "manager/widgets/list_table.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace tavimo {

RowButtons::RowButtons(QAbstractItemView* view, Rects rects) : QObject(view), m_view(view), m_rects(std::move(rects)) {
    view->setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a mouse button is held, so no hover would show.
    view->setMouseTracking(true);
    // Two filters, because keys and focus go to the view but mouse events go to its viewport.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

QAbstractItemView* RowButtons::view() const { return qobject_cast<QAbstractItemView*>(m_view.data()); }

QList<QRect> RowButtons::rectsOf(const QModelIndex& index) const {
    QAbstractItemView* const v = view();
    if (!v || !index.isValid())
        return {};
    return m_rects(index, v->visualRect(index));
}

// Keeps positions in the callback's list: three rects with the middle one empty give 0 and 2, so a
// button has the same number whichever others its row lacks.
QList<int> RowButtons::present(const QModelIndex& index) const {
    QList<int> out;
    const QList<QRect> rects = rectsOf(index);
    for (qsizetype i = 0; i < rects.size(); ++i)
        if (!rects.at(i).isEmpty())
            out << int(i);
    return out;
}

void RowButtons::updateRow(const QModelIndex& index) const {
    QAbstractItemView* const v = view();
    if (v && index.isValid())
        v->viewport()->update(v->visualRect(index));
}

int RowButtons::hovered(const QModelIndex& index) const {
    return index.isValid() && m_hoverRow == index ? m_hover : -1;
}

int RowButtons::ringed(const QModelIndex& index) const {
    QAbstractItemView* const v = view();
    // m_ring can outlast a change of current row, so it counts only while m_ringRow still matches.
    if (!v || !v->hasFocus() || !index.isValid() || v->currentIndex() != index || m_ringRow != index)
        return -1;
    return m_ring;
}

bool RowButtons::rowRinged(const QModelIndex& index) const {
    QAbstractItemView* const v = view();
    return v && v->hasFocus() && index.isValid() && v->currentIndex() == index && ringed(index) < 0;
}

int RowButtons::buttonAt(const QModelIndex& index, const QRect& row, const QPoint& at) const {
    const QList<QRect> rects = m_rects(index, row);
    for (qsizetype i = 0; i < rects.size(); ++i)
        if (!rects.at(i).isEmpty() && rects.at(i).contains(at))
            return int(i);
    return -1;
}

void RowButtons::setRinged(int button) {
    QAbstractItemView* const v = view();
    if (!v)
        return;
    m_ringRow = v->currentIndex();
    m_ring = button;
    updateRow(m_ringRow);
}

bool RowButtons::editorEvent(QEvent* event, const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!index.isValid())
        return false;
    if (event->type() == QEvent::MouseMove) {
        const int under = buttonAt(index, option.rect, static_cast<QMouseEvent*>(event)->position().toPoint());
        if (under != m_hover || m_hoverRow != index) {
            // The old row is repainted before m_hoverRow is overwritten, or its tint would stay on
            // screen.
            updateRow(m_hoverRow);
            m_hoverRow = index;
            m_hover = under;
            updateRow(index);
        }
        return false;
    }
    if (const QMouseEvent* click = rowClick(event)) {
        const int under = buttonAt(index, option.rect, click->position().toPoint());
        if (under < 0)
            return false;
        emit pressed(index, under);
        return true;
    }
    return false;
}

void RowButtons::paintRing(QPainter& p, const QRectF& rect, const QColor& colour, qreal radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2));
    p.setBrush(Qt::NoBrush);
    // The outline lies 2 pixels outside the rect and the pen is 2 wide, so the ring covers 1 to 3
    // pixels out.
    p.drawRoundedRect(rect.adjusted(-2, -2, 2, 2), radius, radius);
    p.restore();
}

bool RowButtons::eventFilter(QObject* watched, QEvent* event) {
    QAbstractItemView* const v = view();
    if (!v)
        return false;
    if (watched == v->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A click starts the keyboard again on the row it chose: Right then rings its first button.
            updateRow(m_ringRow);
            m_ring = -1;
            m_ringRow = QPersistentModelIndex();
            break;
        case QEvent::Leave:
            updateRow(m_hoverRow);
            m_hoverRow = QPersistentModelIndex();
            m_hover = -1;
            break;
        default:
            break;
        }
        return false;
    }
    if (watched != v)
        return false;
    // ringed and rowRinged both depend on focus, so the current row has to be redrawn when it
    // comes or goes.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        updateRow(v->currentIndex());
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // The keypad's Enter carries KeypadModifier, so that one passes; keys with Ctrl, Shift or Alt
    // are left to the view.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    QModelIndex current = v->currentIndex();
    if (m_ringRow != current)  // another row since: it starts on the row itself
        m_ring = -1;
    switch (key->key()) {
    case Qt::Key_Right:
    case Qt::Key_Left: {
        if (!current.isValid()) {
            if (!v->model() || v->model()->rowCount(v->rootIndex()) == 0)
                return false;
            current = v->model()->index(0, 0, v->rootIndex());
            v->setCurrentIndex(current);
        }
        const QList<int> buttons = present(current);
        // With buttons 0 and 2: on the row itself this is -1, so Right takes 0, then 2, then stays
        // on 2. Left goes from 2 to 0, then to -1, the row.
        const qsizetype at = buttons.indexOf(m_ring);
        int next = -1;
        if (key->key() == Qt::Key_Right)
            next = buttons.isEmpty() ? -1 : buttons.at(std::min(at + 1, buttons.size() - 1));
        else
            next = at > 0 ? buttons.at(at - 1) : -1;
        setRinged(next);
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        updateRow(current);
        m_ring = -1;
        m_ringRow = QPersistentModelIndex();
        // The view still gets the key and moves the current row itself.
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The ringed button may have left the row since it was ringed, so it is looked up again
        // before the press.
        if (!current.isValid() || m_ring < 0 || !present(current).contains(m_ring))
            return false;
        emit pressed(current, m_ring);
        return true;
    default:
        return false;
    }
}

}  // namespace tavimo
