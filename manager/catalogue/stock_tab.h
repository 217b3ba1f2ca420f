#pragma once
// The Stock tab of the Products page: the branch's products with their stock, minimum, cost and price,
// three tiles over them, the search and the running-low filter. The rows are a model painted by a
// delegate ("Adjust" is hit-tested in it); a click elsewhere on a row opens the product's history. From the
// keyboard the arrows move along the rows, Right and Left between a row and its "Adjust", and Enter or
// Space presses what has the focus.

#include "manager/widgets/loader.h"

#include <QByteArray>
#include <QJsonObject>
#include <QRect>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class QListView;
class QStackedLayout;
class QVBoxLayout;

namespace tavimo {

class ManagerState;
class RecordListModel;

class StockDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    StockDelegate(QString currency, QObject* parent = nullptr);

    static const QList<int>& weights();
    // Where "Adjust" is painted in a row.
    static QRect adjustRect(const QRect& row);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // Installed on the table: its keys.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The keyboard is on the current row's "Adjust" rather than on the row itself.
    bool adjustFocused() const { return m_adjustFocused; }

signals:
    void adjust(int row);
    void open(int row);

private:
    QString m_currency;
    bool m_adjustFocused = false;
};

struct StockFilter {
    QString search;
    bool lowOnly = false;
};

class StockTab : public QWidget {
    Q_OBJECT
public:
    StockTab(ManagerState& state, StockFilter filter, QVariant identity, QWidget* parent = nullptr);

    Loader* loader() const { return m_loader; }
    QListView* table() const;
    RecordListModel* model() const;
    // The list is still being decoded (its rows arrive in batches).
    bool decoding() const { return m_decoding; }

signals:
    void searchSubmitted(const QString& text);
    void lowOnlyToggled(bool on);
    // Every row of the reply is in the model, or the failure view shows.
    void decoded();

private:
    QWidget* build(QWidget* parent, QByteArray reply, Loader::Reload reload);
    // The tiles and filters over the table; false when the summary cannot be shown.
    bool buildHead(QWidget* page, QVBoxLayout* column, const QJsonObject& summary);
    void showFailure(QStackedLayout* stack, const QString& message, Loader::Reload reload);

    ManagerState* m_state;
    StockFilter m_filter;
    Loader* m_loader;
    bool m_decoding = false;
};

}  // namespace tavimo
