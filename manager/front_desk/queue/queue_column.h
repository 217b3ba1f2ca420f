#pragma once
// One column of the live queue ("Being served", "Waiting"): the title with a round badge of the count, and
// the cards in a scrolling list, or a card with the column's empty text while it has none.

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

    void setEntries(const QList<QJsonObject>& entries);
    void setEmptyText(const QString& text);

    QueueModel* model() const { return m_model; }
    QListView* view() const { return m_view; }
    QueueCardDelegate* delegate() const { return m_delegate; }
    QueueCardKeys* keys() const { return m_keys; }
    QLabel* badge() const { return m_badge; }
    QLabel* emptyLabel() const { return m_empty; }
    bool showsEmpty() const;

private:
    QueueModel* m_model;
    QListView* m_view;
    QueueCardDelegate* m_delegate;
    QueueCardKeys* m_keys;
    QLabel* m_badge;
    QLabel* m_empty;
    QStackedWidget* m_stack;
};

}  // namespace tavimo
