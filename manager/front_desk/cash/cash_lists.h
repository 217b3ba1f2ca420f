#pragma once
// The two lists of the cash register page: the day's movements (a busy day lists hundreds of cash sales)
// and the past days (one more every day). Each is a model of rows read once from the reply, a list view as
// tall as its rows (the page scrolls, not the list) and a delegate that paints a dense row.

#include "money/money.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QListView>
#include <QStyledItemDelegate>
#include <optional>

namespace tavimo::cash {

struct MovementRow {
    qint64 id = 0;
    QString type;
    Money amount;
    QString note;
    QString at;  // instant text
    bool voided = false;
    QString voidReason;
    bool canEdit = false;
    bool canVoid = false;
    QJsonObject record;
};

struct PastDayRow {
    bool open = false;
    QString businessDate;
    QString tillName;
    Money opening;
    std::optional<Money> counted;
    std::optional<Money> difference;
};

// "Balanced", or the signed difference and "short" / "over".
QString differenceText(const Money& difference);

// What a screen reader says of a row.
QString describeRow(const MovementRow& row);
QString describeRow(const PastDayRow& row);

// Rows of either kind; the view asks the delegate for the painting.
template <typename Row> class RowsModel : public QAbstractListModel {
public:
    explicit RowsModel(QList<Row> rows, QObject* parent = nullptr)
        : QAbstractListModel(parent), m_rows(std::move(rows)) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole)
            return describeRow(m_rows[index.row()]);
        return {};
    }
    const Row& row(int index) const { return m_rows[index]; }

private:
    QList<Row> m_rows;
};

class MovementDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MovementDelegate(const RowsModel<MovementRow>* model, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), m_model(model) {}
    static constexpr int rowHeight = 56;
    // Where the row's edit and undo buttons are (empty when the row has none).
    QRect editRect(const QRect& row, const MovementRow& movement) const;
    QRect undoRect(const QRect& row, const MovementRow& movement) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // Makes the row buttons of `view` reachable by keyboard: Tab into the list, Up and Down choose the row,
    // Left and Right its button (drawn with a ring), Enter or Space presses it.
    void takeKeys(QListView* view);
    // The button the keyboard is on: 0 edit, 1 undo; -1 none.
    int keyButton() const { return m_keyButton; }

signals:
    void editRequested(int row);
    void undoRequested(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<int> buttonsOf(int row) const;  // 0 edit, 1 undo, those the row has
    void moveKeys(int row, int button);

    const RowsModel<MovementRow>* m_model;
    QListView* m_view = nullptr;
    int m_keyButton = -1;
};

class PastDayDelegate : public QStyledItemDelegate {
public:
    explicit PastDayDelegate(const RowsModel<PastDayRow>* model, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), m_model(model) {}
    static constexpr int rowHeight = 52;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const RowsModel<PastDayRow>* m_model;
};

// A list view that is as tall as its rows and never scrolls itself.
class DenseList : public QListView {
public:
    DenseList(QAbstractItemModel* model, int rowHeight, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The page around it scrolls.
    void wheelEvent(QWheelEvent* event) override;

private:
    int m_rowHeight;
};

}  // namespace tavimo::cash
