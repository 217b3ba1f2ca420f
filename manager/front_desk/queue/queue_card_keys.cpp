/*
 * Lets the keyboard walk through the buttons drawn on a list's cards, which are not widgets and so
 * can't take focus themselves. The place is kept as an entry id and an action index, both -1 when
 * no button is chosen, and is passed on to the delegate whenever it changes. Key and focus events
 * come in through an event filter and move the place by way of step() and focus(), while a mouse
 * press sets it directly. Changes in the model go to follow(), which repairs the place, and
 * press() emits the delegate's signal for the chosen button.
 */
#include "manager/front_desk/queue/queue_card_keys.h"

#include "manager/front_desk/queue/queue_model.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>

namespace tavimo {

QueueCardKeys::QueueCardKeys(QListView* view, QueueModel* model, QueueCardDelegate* delegate)
    : QObject(view), m_view(view), m_viewport(view->viewport()), m_model(model), m_delegate(delegate) {
    m_view->setFocusPolicy(Qt::StrongFocus);
    // Both objects are watched because keys and focus changes reach the view, while mouse presses
    // reach its viewport.
    m_view->installEventFilter(this);
    m_viewport->installEventFilter(this);
    // Any of these changes can take away the chosen entry or some of its buttons, so all lead to
    // the same check.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { follow(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { follow(); });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { follow(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { follow(); });
}

// Looked up from the id on each use, so the place stays with its entry when rows are inserted or
// reordered.
int QueueCardKeys::row() const {
    return m_entryId < 0 ? -1 : m_model->rowOf(m_entryId);
}

// A negative row counts as having no buttons, which lets step() ask about the last row of an empty
// list.
int QueueCardKeys::actionCount(int row) const {
    return row < 0 ? 0 : int(m_model->actions(m_model->entry(row)).size());
}

QString QueueCardKeys::actionLabel() const {
    const int r = row();
    if (r < 0 || m_action < 0)
        return {};
    const QList<QueueAction> actions = m_model->actions(m_model->entry(r));
    return m_action < actions.size() ? actions[m_action].label : QString();
}

// Expects an existing row and an action within its count; the callers check both.
void QueueCardKeys::focus(int row, int action) {
    // Must be read before m_entryId is overwritten, or the card losing the focus could not be
    // found and repainted.
    const int before = this->row();
    m_entryId = m_model->idAt(row);
    m_action = action;
    m_delegate->setFocusedButton(m_entryId, action);
    m_view->setCurrentIndex(m_model->index(row));
    m_view->scrollTo(m_model->index(row));
    if (before >= 0 && before != row)
        m_view->update(m_model->index(before));
    m_view->update(m_model->index(row));
    announce();
}

// Returns false, with the place unchanged, when no button is left in that direction. Cards without
// buttons are passed over: with 2, 0 and 1 buttons on three cards, going forward from the first
// card's last button ends at the third card's only one.
bool QueueCardKeys::step(int direction) {
    int r = row(), a = m_action;
    if (r < 0) {
        // Coming in: the first button from above, the last from below.
        r = direction > 0 ? 0 : m_model->rowCount() - 1;
        // Starts just outside the card's buttons, because the loop moves one step before it looks.
        a = direction > 0 ? -1 : actionCount(r);
    }
    for (a += direction; r >= 0 && r < m_model->rowCount(); a += direction) {
        if (a >= 0 && a < actionCount(r)) {
            focus(r, a);
            return true;
        }
        if (a >= actionCount(r) || a < 0) {
            r += direction;
            if (r < 0 || r >= m_model->rowCount())
                break;
            a = direction > 0 ? -1 : actionCount(r);
        }
    }
    return false;
}

void QueueCardKeys::press() {
    const int r = row();
    if (r < 0 || m_action < 0 || m_action >= actionCount(r))
        return;
    // The local copy keeps the key valid while the signal's receivers run, even if they change the
    // model.
    const QList<QueueAction> actions = m_model->actions(m_model->entry(r));
    emit m_delegate->triggered(m_entryId, actions[m_action].key, m_delegate->globalButtonRect(r, m_action));
}

void QueueCardKeys::follow() {
    const int r = row();
    // The entry has gone, so the place is dropped instead of passing to whichever card now has
    // that row.
    if (m_entryId >= 0 && r < 0) {
        m_entryId = -1;
        m_action = -1;
        m_delegate->setFocusedButton(-1, -1);
        return;
    }
    // The entry is still there with fewer buttons: action 2 of a card that now has two becomes 1.
    // With no buttons left the index becomes -1 and the id is dropped too, so a valid row goes
    // with a valid action.
    if (r >= 0 && m_action >= actionCount(r)) {
        m_action = actionCount(r) - 1;
        m_delegate->setFocusedButton(m_action < 0 ? -1 : m_entryId, m_action);
        if (m_action < 0)
            m_entryId = -1;
    }
}

void QueueCardKeys::announce() {
    // Set before the event is sent, so that a screen reader asking in response finds the new
    // label. It is set even when accessibility is inactive.
    m_model->setFocusedAction(m_entryId, actionLabel());
    const int r = row();
    if (r < 0 || !QAccessible::isActive())
        return;
    QAccessibleEvent event(m_view, QAccessible::Focus);
    event.setChild(r);
    QAccessible::updateAccessibility(&event);
}

// Returning true keeps the event from the list. Presses on the viewport return false, so the view
// still handles the click itself.
bool QueueCardKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewport) {
        // A click puts the keyboard on the card clicked (its button under the pointer, else its first),
        // not on the first card of the list.
        if (event->type() == QEvent::MouseButtonPress) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = m_view->indexAt(at);
            // A press on empty space or on a card without buttons leaves the chosen button as it
            // was.
            if (index.isValid() && actionCount(index.row()) > 0) {
                int action = 0;
                const QueueCard::Layout layout = m_delegate->layoutOf(index.row());
                // The layout is relative to the card, so the card's corner is taken off: a press
                // at (470, 230) on a card at (0, 200) is tested as (470, 30).
                const QPoint inCard = at - m_view->visualRect(index).topLeft();
                for (int i = 0; i < layout.buttons.size(); ++i)
                    if (layout.buttons[i].contains(inCard))
                        action = i;
                // Does the work of focus() without its setCurrentIndex() and scrollTo(), so the
                // list doesn't move under the pointer.
                const int before = row();
                m_entryId = m_model->idAt(index.row());
                m_action = action;
                m_delegate->setFocusedButton(m_entryId, action);
                if (before >= 0 && before != index.row())
                    m_view->update(m_model->index(before));
                m_view->update(index);
                announce();
            }
        }
        return false;
    }
    if (watched != m_view)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason) {
            // The press itself chose the card (above); the list is not scrolled to another one.
            if (row() >= 0)
                m_view->update(m_model->index(row()));
            return false;
        }
        // A place left from before is kept, so coming back to the list resumes at the same button.
        // Otherwise Backtab enters at the last button and other reasons at the first.
        if (row() < 0 && m_model->rowCount() > 0) {
            if (reason == Qt::BacktabFocusReason)
                step(-1);
            else
                step(+1);
        } else if (row() >= 0) {
            m_view->update(m_model->index(row()));
        }
        return false;
    }
    // Only repaints the card; the chosen button is remembered.
    case QEvent::FocusOut:
        if (row() >= 0)
            m_view->update(m_model->index(row()));
        return false;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift is left out of the test because Backtab normally arrives with it held.
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (!plain)
            return false;
        switch (key->key()) {
        case Qt::Key_Tab:
            // Past the last button the focus leaves the list as Tab always does.
            return step(+1);
        case Qt::Key_Backtab:
            return step(-1);
        case Qt::Key_Right:
        case Qt::Key_Left: {
            const int r = row();
            // Left and Right stay within the card. At either end nothing moves, but the key is
            // still consumed, so the list doesn't act on it.
            const int a = m_action + (key->key() == Qt::Key_Right ? 1 : -1);
            if (r >= 0 && a >= 0 && a < actionCount(r))
                focus(r, a);
            return true;
        }
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const int r = row() + (key->key() == Qt::Key_Down ? 1 : -1);
            // row() is tested by itself because without a chosen card it is -1, and Down would
            // then give row 0 and pass the other tests.
            if (row() >= 0 && r >= 0 && r < m_model->rowCount()) {
                // The nearest card with buttons that way keeps the button's place where it can.
                for (int to = r; to >= 0 && to < m_model->rowCount(); to += key->key() == Qt::Key_Down ? 1 : -1)
                    if (actionCount(to) > 0) {
                        // Going from action 2 to a card with two buttons chooses action 1, its
                        // last.
                        focus(to, std::min(m_action, actionCount(to) - 1));
                        break;
                    }
            }
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            press();
            return true;
        default:
            return false;
        }
    }
    default:
        return false;
    }
}

}  // namespace tavimo
