#pragma once
// The live queue's entries as a list model keyed by "id", and the delegate that paints each as a card with
// its buttons. A new answer changes only the rows whose entry changed (QueueDiff's steps, worked out on a
// worker thread for a poll); a click on a painted button comes out as triggered(entry id, action key, the
// button's rectangle on screen).

#include "manager/front_desk/queue/queue_card.h"
#include "manager/front_desk/queue/queue_diff.h"

#include <QAbstractListModel>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStyledItemDelegate>
#include <functional>

class QListView;

namespace tavimo {

class QueueModel : public QAbstractListModel {
    Q_OBJECT
public:
    using ActionsFor = std::function<QList<QueueAction>(const QJsonObject& entry)>;
    enum Role { EntryRole = Qt::UserRole + 1, IdRole };

    explicit QueueModel(QObject* parent = nullptr);

    // The names shown for employee ids; rows change only when a name they show changed.
    void setEmployeeNames(const QHash<qint64, QString>& names);
    // Applies steps worked out against rows() and names() as they were at revision() `base`: false, with
    // nothing done, when the model has changed since (the steps would name the wrong rows). `resized` tells
    // whether a changed card's height may differ from the one the view laid out (a new layout is due).
    bool apply(const QList<QueueStep>& steps, const QHash<qint64, QString>& names, quint64 base,
               bool* resized = nullptr);
    const QList<QueueRow>& rows() const { return m_rows; }
    const QHash<qint64, QString>& names() const { return m_names; }
    // Counts every change of the rows, the names or the buttons.
    quint64 revision() const { return m_revision; }
    // The card's height at `width` when known (measured with the present buttons); store() keeps one.
    std::optional<int> height(int row, int width) const;
    void storeHeight(int row, int width, int height);
    // Heights measured so far are dropped (the clock changed a line of the cards being served); the next
    // layout measures again.
    void forgetHeights();
    void setActionsFor(ActionsFor actionsFor);
    // The buttons may differ now (permissions): every row is measured and painted again.
    void refreshActions();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    QJsonObject entry(int row) const { return row >= 0 && row < m_rows.size() ? m_rows[row].entry : QJsonObject(); }
    qint64 idAt(int row) const;
    int rowOf(qint64 id) const;
    QString employeeName(const QJsonObject& entry) const;
    QList<QueueAction> actions(const QJsonObject& entry) const;
    // The button the keyboard is on: its card's accessible text starts with its label ("Start: 12 Ananya").
    void setFocusedAction(qint64 entryId, const QString& label);

private:
    bool applySteps(const QList<QueueStep>& steps);

    QList<QueueRow> m_rows;
    quint64 m_revision = 0;
    mutable int m_laidOutWidth = 0;  // the width the view last asked cards' heights at
    qint64 m_focusedId = -1;
    QString m_focusedLabel;
    QHash<qint64, QString> m_names;
    ActionsFor m_actionsFor;
};

class QueueCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    QueueCardDelegate(QueueModel* model, QListView* view);
    static constexpr int leastWidth = 240;  // cards are laid out at least this wide

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The card of `row` laid out at the view's width.
    QueueCard::Layout layoutOf(int row) const;
    int width() const;
    // A painted button of `row` in viewport coordinates; empty when the card has none with this label.
    QRect buttonRect(int row, const QString& label) const;
    // Button `action` of `row` on screen (where its menu opens).
    QRect globalButtonRect(int row, int action) const;
    // The button the keyboard is on (drawn with a ring while the list has the focus); -1: none.
    void setFocusedButton(qint64 entryId, int action);

signals:
    void triggered(qint64 entryId, const QString& key, const QRect& globalRect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QueueModel* m_model;
    QListView* m_view;
    // Events are told apart by this, never by asking the view: its viewport's last events come while the
    // view is being destroyed, when it is no longer a scroll area to ask.
    QWidget* m_viewport;
    qint64 m_focusId = -1;
    int m_focusAction = -1;
    // The cards' measures, kept from paint to paint: the labels and lines of the cards in view are shaped
    // once, not at every paint and every hit test.
    QueueCardMeasures m_measures;
};

}  // namespace tavimo
