#pragma once
// The customer book's table: a model of compact rows filled in batches while a worker thread decodes the
// service's reply, and a view whose delegate paints the six columns of each visible row (texts are made
// only when painted). A click on a row chooses that customer; the chosen row is not marked.

#include "manager/customers/customer_rows.h"

#include "manager/widgets/list_table.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QStyledItemDelegate>
#include <QWidget>
#include <deque>
#include <vector>
#include <functional>
#include <memory>

class QListView;
class QStackedLayout;

namespace tavimo {

class ColumnWeights;
class TableHeader;

// What the columns must fit of the rows taken in so far: the widest phone and name (as nameFloorText cuts
// it), whether any is a VIP, the most visits and the ranges of what was spent and is owed. The decoder's
// worker gathers them as it decodes, so the UI thread takes one summary per batch instead of every row
// (at 100,000 customers the rows' own walk stalled it 15-40 ms per insertion).
struct CustomerExtremes {
    CustomerExtremes();
    // Takes in each row.
    void add(const QList<CustomerRow>& rows);
    // Takes in another's extremes (an amount owed alone with owe()).
    void merge(const CustomerExtremes& other);
    void owe(qint64 owed);
    bool sameAs(const CustomerExtremes& other) const;

    WidestText phones;
    WidestText names;
    bool anyVip = false;
    int mostVisits = 0;
    qint64 spent[2] = {0, 0};  // least, most
    qint64 owed[2] = {0, 0};
};

class CustomerListModel : public QAbstractListModel {
public:
    enum Role { IdRole = Qt::UserRole + 1 };

    explicit CustomerListModel(QString currency = QStringLiteral("INR"), QObject* parent = nullptr);
    ~CustomerListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Adds the batches at the end in one insertion, keeping each batch as it came; with `decoded`, the
    // extremes of every row so far as the decoder gathered them, so the rows need not be walked here.
    void append(std::vector<QList<CustomerRow>> batches, const CustomerExtremes* decoded = nullptr);
    const CustomerRow& row(int index) const;
    // The customer's amount owed as the service now has it (a sale raised a bill to collect): the row
    // shows it at once, the column widening when it must. False when the customer is not in the list.
    bool setOwed(qint64 id, std::optional<qint64> owed);

    static const QList<int>& weights();
    // The columns with their least widths: the phones, counts, amounts and dates the list holds are never
    // cut, and the names give way. They follow the rows taken in; the header and the rows share them.
    const ColumnWeights& columns() const;
    static const QStringList& labels();

private:
    CustomerRow* find(qint64 id, int* index);

    // The decoder's batches as they came, each made and filled on the worker thread: taking one is O(1) on
    // the UI thread, and no row already there ever moves (a list of 100,000 reallocating as it doubles would
    // stall the page for ~50 ms at each step).
    std::vector<QList<CustomerRow>> m_batches;
    std::vector<int> m_starts;  // the first row of each batch
    int m_count = 0;

    void fitColumns();

    QString m_currency;
    std::unique_ptr<ColumnWeights> m_columns;
    // The extremes of what the columns show, so they are measured once per batch, not per row.
    CustomerExtremes m_extremes;
};

class CustomerRowDelegate : public QStyledItemDelegate {
public:
    CustomerRowDelegate(const CustomerListModel* model, QString currency, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // 12 px above and below a line of body text.
    static constexpr int rowHeight = 46;

private:
    const CustomerListModel* m_model;
    QString m_currency;
};

// What a finished decode shows when it found nobody: the empty state's message and whether it offers
// "New customer".
struct CustomerListEmpty {
    QString message;
    std::function<void()> onNew;  // none: no button
};

class CustomerList : public QWidget {
    Q_OBJECT
public:
    // Decodes `reply` on a worker thread; `retry` fetches again from the failure view.
    CustomerList(QByteArray reply, QString currency, CustomerListEmpty empty, std::function<void(qint64)> onSelect,
                 std::function<void()> retry, QWidget* parent = nullptr);

    CustomerListModel* model() const { return m_model; }
    // As the model's setOwed, the header following the columns.
    void setOwed(qint64 id, std::optional<qint64> owed);
    QListView* view() const { return m_view; }
    bool decoding() const { return m_decoding; }
    // What the worker has decoded and the list has not taken yet.
    class Decoding;

signals:
    // The whole reply is in the model (or it could not be read).
    void decoded();

private:
    void finish(bool ok, const QString& error);
    // Takes the decoded batches (O(1) each); they go into the model at once at first, then in insertions that
    // double it, since the view lays out all its rows after each.
    void drain();

    CustomerListModel* m_model = nullptr;
    QListView* m_view = nullptr;
    QStackedLayout* m_stack = nullptr;
    CustomerListEmpty m_empty;
    TableHeader* m_header = nullptr;
    std::function<void()> m_retry;
    bool m_decoding = true;
    bool m_draining = false;  // a drain() is due
    std::shared_ptr<Decoding> m_job;
    // Decoded batches not in the model yet, and their rows.
    std::vector<QList<CustomerRow>> m_pending;
    int m_pendingRows = 0;
    CustomerExtremes m_decoded;  // of every row decoded so far, the pending ones included
};

}  // namespace tavimo
