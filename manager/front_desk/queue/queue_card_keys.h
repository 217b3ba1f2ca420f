#pragma once
// The keyboard on a column's painted cards: the list takes focus like any control; Tab and Shift+Tab go
// through every card's buttons in order and on to the next control after the last; Left and Right move
// between one card's buttons, Up and Down to the same button of the card above or below; Enter or Space
// presses the focused button as a click would. The focused button is drawn with a ring, and the card's
// accessible text names it ("Start: 12 Ananya Reddy"), so a screen reader says what Enter will do.

#include <QObject>
#include <QString>

class QListView;

namespace tavimo {

class QueueCardDelegate;
class QueueModel;

class QueueCardKeys : public QObject {
    Q_OBJECT
public:
    QueueCardKeys(QListView* view, QueueModel* model, QueueCardDelegate* delegate);

    // The focused card's row and the index of its focused button; -1 when none.
    int row() const;
    int action() const { return m_action; }
    // The label of the focused button; empty when none.
    QString actionLabel() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Focuses button `action` of card `row` (both in range), repainting what changed.
    void focus(int row, int action);
    // Moves by one button through every card; false at either end.
    bool step(int direction);
    int actionCount(int row) const;
    void press();
    // After the entries changed: the same entry keeps the focus where it still is.
    void follow();
    void announce();

    QListView* m_view;
    QWidget* m_viewport;  // compared with, never asked of a view that may be being destroyed
    QueueModel* m_model;
    QueueCardDelegate* m_delegate;
    qint64 m_entryId = -1;
    int m_action = -1;
};

}  // namespace tavimo
