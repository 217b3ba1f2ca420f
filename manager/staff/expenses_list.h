#pragma once
// The month's expenses on the expenses page: a painted row per expense (no widget per row) with "Edit"
// and "Delete" as hit areas, and the sums per category beside the list.

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QStyledItemDelegate>

namespace tavimo {

class ManagerState;

class ExpenseListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { ExpenseRole = Qt::UserRole + 1, LineRole, AmountRole };
    ExpenseListModel(QList<QJsonObject> expenses, const ManagerState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const QJsonObject& expense(int row) const { return m_rows.at(row).expense; }

    // "1 Dec 2026 · Rent · Bank transfer · Lakeview Properties".
    static QString line(const QJsonObject& expense);

private:
    struct Row {
        QJsonObject expense;
        QString line;
        QString amount;
    };
    QList<Row> m_rows;
};

class ExpenseDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ExpenseDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    QRect editRect(const QRect& row) const;
    QRect deleteRect(const QRect& row) const;

    static constexpr int rowHeight = 64;

signals:
    void editRequested(const QJsonObject& expense);
    void deleteRequested(const QJsonObject& expense);
};

// The sums of the listed expenses per category, the largest first; equal sums keep the order in which
// their categories first appear. Amounts that do not read count nothing.
struct CategorySum {
    QString category;
    qint64 minor = 0;
};
QList<CategorySum> categorySums(const QList<QJsonObject>& expenses, const QString& currency);

}  // namespace tavimo
