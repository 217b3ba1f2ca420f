#pragma once
// The Billing page's list of bills: a model of the short bill records in the service's order, read from the
// reply where it is parsed (a worker thread: a branch's history is tens of thousands of bills), its texts
// made only for the rows that are painted, and a view whose delegate paints each row in the table header's
// columns (never a widget per row). The row of the selected bill is tinted; a click or the arrow keys
// choose a bill.

#include "manager/widgets/page.h"
#include "money/money.h"

#include <QAbstractListModel>
#include <QHash>
#include <QJsonArray>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace tavimo {

class BillsModel : public QAbstractListModel {
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NumberRole,
        DateRole,      // Fmt::date of the date
        CustomerRole,  // the name, or "Walk-in sale"
        TotalRole,     // formatted
        BalanceRole,   // formatted
        OwingRole,     // the balance is above zero
        StatusRole,    // the status code
        StatusLabelRole,
    };

    // One bill as read from the reply; its texts for display are made when asked for.
    struct Row {
        qint64 id = 0;
        QString number;
        QString date;  // as the service writes it
        QString customer;
        Money total;
        Money balance;
        QString status;
    };
    using Rows = QList<Row>;

    // Reads every row; throws MoneyFormatError on an amount that does not read. Touches no widget, so it
    // may run on any thread.
    static Rows read(const QJsonArray& invoices, const QString& currency);
    // One bill's row, the same way.
    static Row readRow(const QJsonObject& bill, const QString& currency);

    // The columns that fit `rows` (see columns()). Touches no widget (only fonts), so the worker that read
    // the rows works them out too: for a branch's history it is a pass over every row.
    static ColumnWeights fit(const Rows& rows);

    explicit BillsModel(Rows rows, QObject* parent = nullptr);
    // With the columns fit(rows) gave.
    BillsModel(Rows rows, ColumnWeights columns, QObject* parent = nullptr);
    BillsModel(const QJsonArray& invoices, const QString& currency, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The row of a bill, -1 when the list does not hold it.
    int rowOf(qint64 id) const;

    static const QList<int>& weights();
    static const QStringList& labels();
    // The columns with their least widths: the bill numbers, dates and amounts the list holds are never
    // cut, and the customers' names give way. The header and the rows share them.
    const ColumnWeights& columns() const { return m_columns; }

private:
    Rows m_rows;
    ColumnWeights m_columns;
    mutable QHash<QString, QString> m_dates;  // bills share few days: each is formatted once
};

class BillsDelegate : public QStyledItemDelegate {
public:
    // `selected` gives the bill whose row is tinted.
    BillsDelegate(const BillsModel* model, std::function<std::optional<qint64>()> selected, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int rowHeight = 48;

private:
    const BillsModel* m_model;
    std::function<std::optional<qint64>()> m_selected;
};

// The header and the rows, made from one reply. `onSelect` runs when the user chooses a bill.
class BillsList : public QWidget {
    Q_OBJECT
public:
    BillsList(const QJsonArray& invoices, const QString& currency, std::optional<qint64> selected,
              std::function<void(qint64)> onSelect, QWidget* parent = nullptr);
    // From rows read beforehand (on a worker thread).
    BillsList(BillsModel::Rows rows, std::optional<qint64> selected, std::function<void(qint64)> onSelect,
              QWidget* parent = nullptr);
    // From rows and their columns (BillsModel::fit) worked out beforehand.
    BillsList(BillsModel::Rows rows, ColumnWeights columns, std::optional<qint64> selected,
              std::function<void(qint64)> onSelect, QWidget* parent = nullptr);

    QListView* view() const { return m_view; }
    BillsModel* model() const { return m_model; }
    TableHeader* header() const { return m_header; }
    // Marks another bill as the selected one (no onSelect).
    void setSelected(std::optional<qint64> id);
    std::optional<qint64> selected() const { return m_selected; }

private:
    BillsModel* m_model = nullptr;
    QListView* m_view = nullptr;
    TableHeader* m_header = nullptr;
    std::optional<qint64> m_selected;
    std::function<void(qint64)> m_onSelect;
    bool m_settingCurrent = false;
};

}  // namespace tavimo
