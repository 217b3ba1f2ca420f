#pragma once
// The payroll page's table: a header over a list of painted rows (no widget per row, so a chain's month of
// 500 employees opens as fast as a salon's eight). Each row shows the employee with the days worked, the five
// amounts, the status chip and the buttons its status allows, painted as the page's buttons look; they answer
// the mouse (a tint under it, the tip of an icon button) and the keyboard (Left and Right move between a
// row's buttons, Enter or Space presses the one ringed), as every painted list's buttons do (RowButtons).

#include "manager/staff/payroll_actions.h"
#include "manager/widgets/page.h"
#include "manager/widgets/row_buttons.h"

#include <QAbstractListModel>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QWidget>

class QListView;

namespace tavimo {

class ManagerState;

enum class PayrollAction { Edit, Approve, Pay, Payslip, Remove };

// One button of a row: a text button when `text` is set, an icon button with its tip otherwise.
struct PayrollButton {
    PayrollAction action;
    QString icon;
    QString text;
    QString tip;
    QString name() const { return text.isEmpty() ? tip : text; }
};

// The buttons a record of `status` shows, left to right.
QList<PayrollButton> payrollButtons(const QString& status);

class PayrollListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { RecordRole = Qt::UserRole + 1 };
    // The texts a row shows, worked out once when the list is made.
    struct Row {
        QJsonObject record;
        QString name;
        QString days;
        QString amounts[5];  // salary, commission, incentives, deductions, net pay
        QString status;
    };

    PayrollListModel(const QList<QJsonObject>& records, const ManagerState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const Row& row(int index) const { return m_rows.at(index); }

    static const QStringList& labels();
    // The header's and the rows' columns: amounts, the days, the chip and the buttons are never cut; the
    // name gives way.
    const ColumnWeights& columns() const { return m_columns; }

private:
    QList<Row> m_rows;
    ColumnWeights m_columns;
};

class PayrollDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 64;

    PayrollDelegate(const PayrollListModel* model, QListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the buttons of a record of `status` are painted in a row at `row`, in payrollButtons' order.
    QList<QRect> buttonRects(const QRect& row, const QString& status) const;
    RowButtons* buttons() const { return m_buttons; }

signals:
    void pressed(int row, PayrollAction action);

private:
    void paintButton(QPainter& painter, const QRect& rect, const PayrollButton& button, bool hovered,
                     bool ringed) const;

    const PayrollListModel* m_model;
    QListView* m_view;
    RowButtons* m_buttons;
};

class PayrollList : public QWidget {
    Q_OBJECT
public:
    PayrollList(const QList<QJsonObject>& records, PayrollActions::Reload reload, QWidget* parent);

    QListView* view() const { return m_view; }
    TableHeader* header() const { return m_header; }
    const PayrollListModel* model() const { return m_model; }
    PayrollDelegate* delegate() const { return m_delegate; }
    int count() const { return m_model->rowCount(); }

    // Does what the row's button does (the mouse and the keyboard both come here).
    void press(int row, PayrollAction action);

private:
    PayrollActions* actionsOf(int row);

    TableHeader* m_header;
    QListView* m_view;
    PayrollListModel* m_model;
    PayrollDelegate* m_delegate;
    PayrollActions::Reload m_reload;
    QHash<int, PayrollActions*> m_actions;
};

}  // namespace tavimo
