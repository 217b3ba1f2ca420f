#pragma once
// One column of the live queue ("Being served", "Waiting"): the title with a round badge of the count, and
// the cards in a scrolling list, or a card with the column's empty text while it has none.

#include "manager/front_desk/queue/queue_snapshot.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QLabel;
class QListView;
class QStackedWidget;

namespace tavimo {

class QueueCardDelegate;
class QueueCardKeys;
class QueueModel;

class QueueColumn : public QWidget {
public:
    QueueColumn(const QString& title, const QString& emptyText, QWidget* parent = nullptr);
    ~QueueColumn() override;

    // What a worker reads the next answer against: the rows shown, and the widths cards are measured at.
    QueueBase::Column base() const;
    // Applies a column of an answer read against base(): false, with nothing done, when the rows have
    // changed since.
    bool apply(const QueueSnapshot::Column& column, const QHash<qint64, QString>& names);
    void setEmptyText(const QString& text);

    QueueModel* model() const { return m_model; }
    QListView* view() const { return m_view; }
    QueueCardDelegate* delegate() const { return m_delegate; }
    QueueCardKeys* keys() const { return m_keys; }
    QLabel* badge() const { return m_badge; }
    QLabel* emptyLabel() const { return m_empty; }
    bool showsEmpty() const;

private:
    // The first card wholly in view (a card taller than the view counts from its first visible line) and
    // its top in the viewport: kept there while entries above it come, go or move.
    struct Anchor {
        qint64 id = -1;
        int top = 0;
    };
    Anchor anchor() const;
    void keep(const Anchor& anchor);
    int cardWidth(bool withScrollBar) const;

    QueueModel* m_model;
    QListView* m_view;
    QueueCardDelegate* m_delegate;
    QueueCardKeys* m_keys;
    QLabel* m_badge;
    QLabel* m_empty;
    QStackedWidget* m_stack;
};

}  // namespace tavimo
