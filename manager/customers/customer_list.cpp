/*
 * Fills a table of customers from a raw service reply while the decoding runs on a pool thread.
 * The worker turns the bytes into batches of rows and gathers the extremes the column widths
 * depend on; both pass through a mutex-guarded job to the list widget. The list takes them on the
 * UI thread, holds them until an insertion is worthwhile, and appends them to the model, which
 * refits its columns before announcing the rows. The delegate paints straight from the model's
 * rows and columns. Once the end is taken, the list drops its share of the job and leaves the
 * table showing or switches to an empty or failure page.
 */
#include "manager/customers/customer_list.h"

#include "format/format.h"
#include "manager/widgets/list_table.h"
#include "manager/widgets/loader.h"
#include "manager/widgets/page.h"
#include "money/money.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"

#include <QFontMetrics>
#include <QListView>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <memory>
#include <utility>

namespace tavimo {

namespace {

constexpr QRgb kVipOrange = 0xFFFF8A1F;
constexpr int kVipBadge = 20;  // the badge after a VIP's name, its gap included

// Used both to measure names for the column floor and to draw them in paint(). If the two differed
// in weight, the floor would no longer fit what is drawn.
QFont nameFont() {
    QFont f = ThemeData::font(TextRole::BodyMedium);
    f.setWeight(QFont::DemiBold);
    return f;
}

}  // namespace

// Shared by the worker, which adds the batches it decodes, and the list, which takes them on the UI thread;
// either may end first. Only the first batch after the list took everything wakes it, so the UI thread never
// has a queue of batches to get through in one turn.
class CustomerList::Decoding : public QObject {
    Q_OBJECT
public:
    // A batch, and the extremes of every row decoded so far (this one's included).
    void add(QList<CustomerRow> rows, const CustomerExtremes& extremes) {
        bool wake = false;
        {
            QMutexLocker hold(&m_lock);
            // Read before the push: an empty queue means the list has taken everything and needs
            // waking, while a filled one means a wake-up is already on its way.
            wake = m_batches.empty();
            m_batches.push_back(std::move(rows));
            // Replaced, not merged, because the worker passes running totals that already cover
            // the earlier batches.
            m_extremes = extremes;
        }
        // Emitted after the lock is released, so a slot that ran directly could call take()
        // without deadlocking on the non-recursive mutex.
        if (wake)
            emit ready();
    }
    // Signals whether or not batches are waiting: if the last one was already taken, nothing else
    // would tell the list that decoding is over.
    void end(bool ok, QString error) {
        {
            QMutexLocker hold(&m_lock);
            m_ended = true;
            m_ok = ok;
            m_error = std::move(error);
        }
        emit ready();
    }
    // Every batch decoded so far, in order, and the extremes of their rows; `ended` when nothing more comes.
    std::vector<QList<CustomerRow>> take(bool* ended, bool* ok, QString* error, CustomerExtremes* extremes) {
        // One lock covers the rows, the extremes and the end flags, so `ended` comes back true
        // only together with the last batches. The caller can then drop the job without losing
        // rows.
        QMutexLocker hold(&m_lock);
        *extremes = m_extremes;
        std::vector<QList<CustomerRow>> out(std::make_move_iterator(m_batches.begin()),
                                            std::make_move_iterator(m_batches.end()));
        // The moved-from lists must go too: the empty queue is what lets the next add() wake the
        // list again.
        m_batches.clear();
        *ended = m_ended;
        *ok = m_ok;
        *error = m_error;
        return out;
    }

signals:
    void ready();

private:
    QMutex m_lock;
    std::deque<QList<CustomerRow>> m_batches;
    CustomerExtremes m_extremes;
    bool m_ended = false;
    bool m_ok = false;
    QString m_error;
};

int CustomerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}

// Finds the first batch that starts after `index` and steps back one. With m_starts {0, 500,
// 1200}, row 700 stops at 1200, so it lies in batch 1 at offset 200. The index is not checked
// here: callers must pass 0 to m_count - 1.
const CustomerRow& CustomerListModel::row(int index) const {
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), index);
    const size_t batch = size_t(after - m_starts.begin()) - 1;
    return m_batches[batch][index - m_starts[batch]];
}

// Offers just the id, for clicks, and the name, for display and accessibility. The other columns
// have no role, since the delegate reads them through row().
QVariant CustomerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_count)
        return {};
    const CustomerRow& row = this->row(index.row());
    switch (role) {
    case IdRole:
        return row.id;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.name;
    default:
        return {};
    }
}

CustomerExtremes::CustomerExtremes() : phones(ThemeData::font(TextRole::BodyMedium)), names(nameFont()) {}

void CustomerExtremes::add(const QList<CustomerRow>& rows) {
    // A missing amount leaves the range alone. The ranges start at 0 and 0, so they include zero
    // whatever the rows hold: amounts of 300 and 500 give 0 to 500.
    const auto within = [](qint64 (&range)[2], const std::optional<qint64>& value) {
        if (value) {
            range[0] = std::min(range[0], *value);
            range[1] = std::max(range[1], *value);
        }
    };
    for (const CustomerRow& row : rows) {
        // An e-mail in the column is a name: it may give way.
        if (!row.contact.contains(QLatin1Char('@')))
            phones.add(row.contact);
        names.add(nameFloorText(row.name));
        anyVip = anyVip || row.vip;
        mostVisits = std::max(mostVisits, row.visits);
        within(spent, row.spent);
        within(owed, row.owed);
    }
}

// Taking in the same extremes twice changes nothing, which matters because drain() passes totals
// that repeat the rows of earlier insertions.
void CustomerExtremes::merge(const CustomerExtremes& other) {
    if (!other.phones.text().isEmpty())
        phones.add(other.phones.text());
    if (!other.names.text().isEmpty())
        names.add(other.names.text());
    anyVip = anyVip || other.anyVip;
    mostVisits = std::max(mostVisits, other.mostVisits);
    // Offering both ends of the other range to both ends of this one gives their union: -50 to 200
    // merged with 0 to 900 becomes -50 to 900.
    for (int i : {0, 1}) {
        spent[0] = std::min(spent[0], other.spent[i]);
        spent[1] = std::max(spent[1], other.spent[i]);
        owe(other.owed[i]);
    }
}

void CustomerExtremes::owe(qint64 amount) {
    owed[0] = std::min(owed[0], amount);
    owed[1] = std::max(owed[1], amount);
}

// Compares the widest texts themselves, not their widths, so a different text of equal width
// counts as a change and costs no more than a refit.
bool CustomerExtremes::sameAs(const CustomerExtremes& other) const {
    return phones.text() == other.phones.text() && names.text() == other.names.text() &&
           anyVip == other.anyVip && mostVisits == other.mostVisits && spent[0] == other.spent[0] &&
           spent[1] == other.spent[1] && owed[0] == other.owed[0] && owed[1] == other.owed[1];
}

CustomerListModel::CustomerListModel(QString currency, QObject* parent)
    : QAbstractListModel(parent), m_currency(std::move(currency)) {
    // Makes m_columns exist before any row arrives: columns() dereferences it, and the list hands
    // it to the header while still empty.
    fitColumns();
}

CustomerListModel::~CustomerListModel() = default;

void CustomerListModel::append(std::vector<QList<CustomerRow>> batches, const CustomerExtremes* decoded) {
    int added = 0;
    for (const QList<CustomerRow>& batch : batches)
        added += int(batch.size());
    // An insertion of no rows would announce a last row before the first, which beginInsertRows()
    // does not allow.
    if (added == 0)
        return;
    const CustomerExtremes before = m_extremes;
    if (decoded)
        m_extremes.merge(*decoded);
    else
        for (const QList<CustomerRow>& batch : batches)
            m_extremes.add(batch);
    // Refitted before the insertion is announced, so whatever is painted in response already finds
    // columns that fit the new rows.
    if (!m_extremes.sameAs(before))
        fitColumns();
    // The last row is inclusive: with 200 rows held and 50 added, rows 200 to 249 are announced.
    beginInsertRows({}, m_count, m_count + added - 1);
    for (QList<CustomerRow>& batch : batches) {
        // An empty batch gets no entry, which keeps the starts strictly increasing for the search
        // in row().
        if (batch.isEmpty())
            continue;
        m_starts.push_back(m_count);
        m_count += int(batch.size());
        m_batches.push_back(std::move(batch));
    }
    endInsertRows();
}

// Walks the batches row by row, so the cost grows with the list. `index` is written only when the
// customer is found.
CustomerRow* CustomerListModel::find(qint64 id, int* index) {
    for (size_t b = 0; b < m_batches.size(); ++b)
        for (qsizetype i = 0; i < m_batches[b].size(); ++i)
            if (m_batches[b][i].id == id) {
                *index = m_starts[b] + int(i);
                return &m_batches[b][i];
            }
    return nullptr;
}

// True means the customer was found, even if the amount was already the same and nothing is
// repainted.
bool CustomerListModel::setOwed(qint64 id, std::optional<qint64> owed) {
    int index = -1;
    CustomerRow* row = find(id, &index);
    if (!row)
        return false;
    if (row->owed == owed)
        return true;
    row->owed = owed;
    // The range only grows. With a range of 0 to 5000, an amount of 7200 refits the columns, while
    // 3000 just repaints the row; lowering the largest amount does not narrow the column again.
    if (owed && (*owed < m_extremes.owed[0] || *owed > m_extremes.owed[1])) {
        m_extremes.owe(*owed);
        fitColumns();
    }
    emit dataChanged(this->index(index), this->index(index));
    return true;
}

// One weight per entry of labels(), in the same order. Adding or moving a column also means
// changing the column numbers in fitColumns() and the cell numbers in paint().
const QList<int>& CustomerListModel::weights() {
    static const QList<int> weights{3, 4, 2, 2, 2, 3};
    return weights;
}

// The reference lasts until the next fitColumns(), which replaces the object, so ask again after
// append() or setOwed().
const ColumnWeights& CustomerListModel::columns() const {
    return *m_columns;
}

void CustomerListModel::fitColumns() {
    const QFont body(ThemeData::font(TextRole::BodyMedium));
    const QStringList& heads = labels();
    // Both ends are formatted because either can be the wider text: a least amount of -1000 can
    // need more room than a most of 900.
    const auto amounts = [this](const qint64 (&range)[2]) {
        return QStringList{Money(range[0], m_currency).format(), Money(range[1], m_currency).format()};
    };
    auto columns = std::make_unique<ColumnWeights>(weights());
    columns->setMinimum(1, numberColumnWidth(body, {m_extremes.phones.text()}, heads[1]));
    columns->setMinimum(2, numberColumnWidth(body, {QString::number(m_extremes.mostVisits)}, heads[2]));
    columns->setMinimum(3, numberColumnWidth(body, amounts(m_extremes.spent), heads[3]));
    columns->setMinimum(4, numberColumnWidth(body, amounts(m_extremes.owed), heads[4]));
    columns->setMinimum(5, dateColumnWidth(body, heads[5]));
    // A name shows its first word and an initial at least (and its VIP badge): Owes folds under Spent first.
    columns->setNameFloor(0, m_extremes.names.width() + (m_extremes.anyVip ? kVipBadge : 0));
    // Owes goes under Spent and Phone under Name. The folded branches of paint() draw these same
    // pairs, so the two must change together.
    columns->setFold(4, 3);
    columns->setFold(1, 0);
    m_columns = std::move(columns);
}

const QStringList& CustomerListModel::labels() {
    static const QStringList labels{QStringLiteral("Name"),  QStringLiteral("Phone"), QStringLiteral("Visits"),
                                    QStringLiteral("Spent"), QStringLiteral("Owes"),  QStringLiteral("Last visit")};
    return labels;
}

CustomerRowDelegate::CustomerRowDelegate(const CustomerListModel* model, QString currency, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_currency(std::move(currency)) {}

// Folded rows get no extra height, so both of their lines have to fit within rowHeight.
QSize CustomerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), rowHeight};
}

void CustomerRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    paintListRow(p, option, false);
    const ThemeData& theme = ThemeScope::of(option.widget);
    const CustomerRow& row = m_model->row(index.row());
    const QList<QRect> cells = m_model->columns().textCells(option.rect);
    const QFont body = ThemeData::font(TextRole::BodyMedium);
    const QFont strong = nameFont();
    const QColor ink = theme.colors.onSurface;

    p->save();
    // Returns the width of the text as drawn, after any cut, which is what places the VIP badge
    // right behind the name.
    auto text = [&](const QRect& cell, const QString& value, const QFont& font, const QColor& colour) {
        p->setFont(font);
        p->setPen(colour);
        const QFontMetrics metrics(font);
        const QString shown = metrics.elidedText(value, Qt::ElideRight, cell.width());
        p->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, shown);
        return metrics.horizontalAdvance(shown);
    };
    // Unreadable amounts show a dash: nothing may throw inside paint().
    auto amount = [&](const std::optional<qint64>& minor) {
        return minor ? Money(*minor, m_currency).format() : Fmt::missing;
    };

    const bool folded = m_model->columns().folds(option.rect.width());
    const QFont small = ThemeData::font(TextRole::BodySmall);
    // A narrow list (the detail open in a small window): the phone under the name, so the name keeps
    // its first word and initial.
    const auto [nameLine, contactLine] = folded ? foldedLines(cells[0], strong, small) : std::pair{cells[0], cells[1]};
    QRect nameCell = nameLine;
    // Room for the badge is taken off before the name is cut, so a long name loses letters and the
    // badge stays inside the cell. The 20 px are the 4 px gap and the 16 px icon used below.
    if (row.vip)
        nameCell.setRight(nameCell.right() - kVipBadge);
    const int nameWidth = text(nameCell, row.name, strong, ink);
    if (row.vip) {
        const QRect badge(nameLine.left() + nameWidth + 4, nameLine.center().y() - 8, 16, 16);
        Icons::icon(QStringLiteral("workspace_premium"), QColor::fromRgba(kVipOrange), 16).paint(p, badge);
    }
    text(contactLine, row.contact, folded ? small : body, folded ? theme.colors.onSurfaceVariant : ink);
    text(cells[2], QString::number(row.visits), body, ink);
    // A missing, zero or negative amount keeps the ordinary colour; only a positive one is drawn
    // as a warning.
    const bool owing = row.owed && *row.owed > 0;
    if (folded) {
        // And what is owed under what was spent.
        const auto [spentLine, owedLine] = foldedLines(cells[3], body, small);
        text(spentLine, amount(row.spent), body, ink);
        text(owedLine, amount(row.owed), small, owing ? QColor::fromRgba(tokens::warning) : theme.colors.onSurfaceVariant);
    } else {
        text(cells[3], amount(row.spent), body, ink);
        text(cells[4], amount(row.owed), body, owing ? QColor::fromRgba(tokens::warning) : ink);
    }
    text(cells[5], row.lastVisit ? Fmt::date(Fmt::ymd(*row.lastVisit)) : Fmt::missing, body, ink);
    p->restore();
}

CustomerList::CustomerList(QByteArray reply, QString currency, CustomerListEmpty empty,
                           std::function<void(qint64)> onSelect, std::function<void()> retry, QWidget* parent)
    : QWidget(parent), m_empty(std::move(empty)), m_retry(std::move(retry)) {
    setObjectName(QStringLiteral("customerList"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    auto* table = new QWidget(this);
    auto* column = new QVBoxLayout(table);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_header = new TableHeader(CustomerListModel::labels(), CustomerListModel::weights(), table);
    column->addWidget(m_header);
    m_model = new CustomerListModel(currency, this);
    m_header->setColumns(m_model->columns());
    m_view = makeListTableView(QStringLiteral("customers"), QStringLiteral("Customers"), table);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new CustomerRowDelegate(m_model, std::move(currency), m_view));
    m_header->followRows(m_view);
    column->addWidget(m_view, 1);
    m_stack->addWidget(table);
    connect(m_view, &QListView::clicked, this, [onSelect = std::move(onSelect)](const QModelIndex& index) {
        if (index.isValid() && onSelect)
            onSelect(index.data(CustomerListModel::IdRole).toLongLong());
    });

    // The worker and the list share the job; deleteLater hands its end back to the UI thread.
    m_job = std::shared_ptr<Decoding>(new Decoding, [](Decoding* j) { j->deleteLater(); });
    // Connected before the worker starts, so its first signal cannot be missed. It is emitted on
    // the pool thread and queued to this one, because the list lives here.
    connect(m_job.get(), &Decoding::ready, this, [this] {
        // Several signals may arrive before the drain runs; the flag folds them into one. The zero
        // timer starts it from the event loop rather than inside the signal.
        if (!m_draining) {
            m_draining = true;
            QTimer::singleShot(0, this, &CustomerList::drain);
        }
    });
    (void)QtConcurrent::run([job = m_job, bytes = std::move(reply)]() mutable {
        // Runs on a pool thread and holds only the job, the bytes and its own locals, not the
        // list, so the list may be destroyed while decoding goes on.
        QString error;
        CustomerExtremes extremes;  // the columns' measures, taken here rather than on the UI thread
        const bool ok = decodeCustomerRows(
            bytes,
            [&job, &extremes](QList<CustomerRow> rows) {
                // Measured before the move, which leaves `rows` without its contents.
                extremes.add(rows);
                job->add(std::move(rows), extremes);
            },
            &error);
        bytes = QByteArray();  // the reply's memory goes before the rows are shown
        job->end(ok, error);
    });
}

// The view lays all its rows out again after every insertion (a per-row walk that costs ~60 ns a row), so a
// long book goes into the model in few insertions: the first batch at once (the first rows painted), then
// whenever the rows waiting are at least as many as the model holds, so 100,000 rows take about ten.

void CustomerList::setOwed(qint64 id, std::optional<qint64> owed) {
    if (m_model->setOwed(id, owed))
        m_header->setColumns(m_model->columns());
}

void CustomerList::drain() {
    // Cleared first, so a signal that arrives from now on schedules another drain.
    m_draining = false;
    // The end's signal can be delivered after an earlier drain already took the end and reset the
    // job; that later drain has nothing to do.
    if (!m_job)
        return;
    bool ended = false, ok = false;
    QString error;
    for (QList<CustomerRow>& batch : m_job->take(&ended, &ok, &error, &m_decoded)) {
        m_pendingRows += int(batch.size());
        m_pending.push_back(std::move(batch));
    }
    const int have = m_model->rowCount();
    // With 500 rows in the model, batches wait until 500 more have gathered, then until 1000, then
    // 2000. The end flushes whatever is left, so finish() sees the final row count.
    if (m_pendingRows > 0 && (ended || have == 0 || m_pendingRows >= have)) {
        // m_decoded covers the rows in the model and the pending ones, so it matches what the
        // model holds after this. The exchange leaves m_pending empty for the next batches.
        m_model->append(std::exchange(m_pending, {}), &m_decoded);
        m_pendingRows = 0;
        m_header->setColumns(m_model->columns());
    }
    if (ended) {
        m_job.reset();
        finish(ok, error);
    }
}

// Chooses the page to leave showing. A failure replaces the table even when some batches were
// already inserted, and an empty `add` means the empty state has no button.
void CustomerList::finish(bool ok, const QString& error) {
    m_decoding = false;
    const ThemeData& theme = ThemeScope::of(this);
    if (!ok) {
        auto* retry = new QPushButton(Loader::tryAgainText, this);
        retry->setObjectName(QStringLiteral("tryAgain"));
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_retry)
                m_retry();
        });
        auto* failure = new EmptyState(QStringLiteral("cloud_off"), Loader::failedTitle, error, retry, std::nullopt, this);
        failure->setObjectName(QStringLiteral("listFailure"));
        m_stack->addWidget(failure);
        m_stack->setCurrentWidget(failure);
    } else if (m_model->rowCount() == 0) {
        QPushButton* add = nullptr;
        if (m_empty.onNew) {
            add = new QPushButton(QStringLiteral("New customer"), this);
            add->setObjectName(QStringLiteral("emptyNewCustomer"));
            add->setIcon(Icons::icon(QStringLiteral("person_add"), theme.colors.onPrimary, 18));
            connect(add, &QPushButton::clicked, this, [this] { m_empty.onNew(); });
        }
        auto* none = new EmptyState(QStringLiteral("person_search"), QStringLiteral("No customers found"),
                                    m_empty.message, add, std::nullopt, this);
        none->setObjectName(QStringLiteral("noCustomers"));
        m_stack->addWidget(none);
        m_stack->setCurrentWidget(none);
    }
    // Comes last in all outcomes, so a listener finds decoding() false and the right page already
    // chosen.
    emit decoded();
}

}  // namespace tavimo

#include "customer_list.moc"
