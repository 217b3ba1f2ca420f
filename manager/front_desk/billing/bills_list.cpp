/*
 * Turns bill records into typed rows, works out column widths that fit them, and shows them in a
 * table that paints text on demand. Rows and widths can be prepared before any widget exists; the
 * shorter constructors run the same steps themselves and end in the longest one. Header and
 * delegate both take their geometry from the model's columns, so headings and cells line up. The
 * list holds the selected id, and the delegate asks for it at each paint. A move of the current
 * row by the user updates that id and then calls back, while a selection set by code stays silent.
 */
#include "manager/front_desk/billing/bills_list.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "manager/widgets/list_table.h"
#include "money/money.h"
#include "theme/status_colors.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/status_pill.h"

#include <QItemSelectionModel>
#include <QJsonObject>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

namespace tavimo {

namespace {

const QString kWalkIn = QStringLiteral("Walk-in sale");

}  // namespace

BillsModel::Rows BillsModel::read(const QJsonArray& invoices, const QString& currency) {
    Rows rows;
    rows.reserve(invoices.size());
    for (const QJsonValue& value : invoices)
        rows.append(readRow(value.toObject(), currency));
    return rows;
}

BillsModel::Row BillsModel::readRow(const QJsonObject& bill, const QString& currency) {
    Row row;
    // An id that can't be read becomes 0, and the bill still gets its row.
    row.id = json::id(bill.value(QLatin1String("id"))).value_or(0);
    row.number = json::text(bill.value(QLatin1String("number")));
    row.date = json::text(bill.value(QLatin1String("date")));
    const QJsonValue name = bill.value(QLatin1String("customerName"));
    // A null or missing name means a walk-in sale; an empty string is still a string and stays
    // empty.
    row.customer = name.isString() ? name.toString() : kWalkIn;
    // Nothing here catches a failed parse, so one bad amount ends the whole read and no partial
    // list comes back.
    row.total = Money::parse(json::text(bill.value(QLatin1String("total"))), currency);
    row.balance = Money::parse(json::text(bill.value(QLatin1String("balance"))), currency);
    row.status = json::text(bill.value(QLatin1String("status")));
    return row;
}

// The rows are copied, not moved: fit() reads the same object in this call, and the order in which
// arguments are evaluated is not fixed. QList shares its data, so the copy is cheap.
BillsModel::BillsModel(Rows rows, QObject* parent) : BillsModel(rows, fit(rows), parent) {}

BillsModel::BillsModel(Rows rows, ColumnWeights columns, QObject* parent)
    : QAbstractListModel(parent), m_rows(std::move(rows)), m_columns(std::move(columns)) {}

BillsModel::BillsModel(const QJsonArray& invoices, const QString& currency, QObject* parent)
    : BillsModel(read(invoices, currency), parent) {}

int BillsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant BillsModel::data(const QModelIndex& index, int role) const {
    // The row is checked before at(), which must not be given an index past the end.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.id;
    case NumberRole:
        return row.number;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.number + QStringLiteral(", ") + row.customer + QStringLiteral(", ") + row.total.format();
    case DateRole: {
        // The cache is keyed by the raw date and filled from a const method without a lock, so
        // data() must stay on one thread.
        auto known = m_dates.constFind(row.date);
        if (known == m_dates.constEnd())
            known = m_dates.insert(row.date, Fmt::date(row.date));
        return *known;
    }
    case CustomerRole:
        return row.customer;
    case TotalRole:
        return row.total.format();
    case BalanceRole:
        return row.balance.format();
    case OwingRole:
        // A zero or negative balance does not count as owing.
        return row.balance.minor() > 0;
    case StatusRole:
        return row.status;
    case StatusLabelRole:
        return Fmt::label(row.status);
    default:
        return {};
    }
}

// A scan from the start that returns the first match. It runs once per setSelected(), not per
// painted row.
int BillsModel::rowOf(qint64 id) const {
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return int(i);
    return -1;
}

// Entry i belongs to heading i in labels(). fit() and paint() address the columns by these same
// positions, so a change of order must be made in all four.
const QList<int>& BillsModel::weights() {
    static const QList<int> w{3, 2, 3, 2, 2, 3};
    return w;
}

const QStringList& BillsModel::labels() {
    static const QStringList l{QStringLiteral("Invoice"), QStringLiteral("Date"),    QStringLiteral("Customer"),
                               QStringLiteral("Total"),   QStringLiteral("Balance"), QStringLiteral("Status")};
    return l;
}

// Every column but the customer's (2) gets a least width, which is why names are what shrinks.
ColumnWeights BillsModel::fit(const Rows& rows) {
    ColumnWeights columns(weights());
    // The front row seeds the search for extremes below, so an empty list must leave here, with
    // the plain weights.
    if (rows.isEmpty())
        return columns;
    const QFont body = ThemeData::font(TextRole::BodyMedium);
    QFont strong = body;
    strong.setWeight(QFont::DemiBold);
    // The number that is widest on screen, not the one with most characters: letters and digits differ in
    // width, so a shorter number can need more room and would be cut.
    WidestText number(strong);
    // Amounts are compared in minor units and only the two extremes of each column are formatted,
    // not every row. The lowest counts as well because a minus sign takes room: for balances of 0,
    // 1250 and -400, the texts measured are those of -400 and 1250.
    const Row* least[2] = {&rows.front(), &rows.front()};  // total, balance
    const Row* most[2] = {least[0], least[0]};
    // The status pill at its own size: squeezed as a name is, it took the room the customer's name needs
    // beside an open bill, and a pill is only scaled down, never cut, so the room was lost to both.
    int pill = 0;
    // Many bills share a status, so each distinct one is measured only once.
    QSet<QString> statuses;
    for (const Row& row : rows) {
        number.add(row.number);
        if (!statuses.contains(row.status)) {
            statuses.insert(row.status);
            pill = qMax(pill, StatusPill::sizeFor(Fmt::label(row.status), false).width());
        }
        if (row.total.minor() < least[0]->total.minor())
            least[0] = &row;
        if (row.total.minor() > most[0]->total.minor())
            most[0] = &row;
        if (row.balance.minor() < least[1]->balance.minor())
            least[1] = &row;
        if (row.balance.minor() > most[1]->balance.minor())
            most[1] = &row;
    }
    const QStringList& heads = labels();
    columns.setMinimum(0, numberColumnWidth(strong, {number.text()}, heads[0]));
    columns.setMinimum(1, dateColumnWidth(body, heads[1]));
    columns.setMinimum(3, numberColumnWidth(body, {least[0]->total.format(), most[0]->total.format()}, heads[3]));
    columns.setMinimum(4, numberColumnWidth(body, {least[1]->balance.format(), most[1]->balance.format()}, heads[4]));
    columns.setMinimum(5, pill);
    // The second column folds under the first in a narrow list. paint() draws these same pairs, so
    // both must change together.
    columns.setFold(1, 0);
    columns.setFold(4, 3);
    // Beside an open bill the pill goes under the customer's name, which so keeps the room for its words.
    columns.setFold(5, 2);
    return columns;
}

BillsDelegate::BillsDelegate(const BillsModel* model, std::function<std::optional<qint64>()> selected, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_selected(std::move(selected)) {}

// The height is the same folded or not, so two lines must fit in it.
QSize BillsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), rowHeight);
}

void BillsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemeData& theme = ThemeScope::of(option.widget);
    const QRect r = option.rect;
    // An empty optional never equals an id, so with no selection no row is tinted.
    paintListRow(p, option, m_selected && m_selected() == index.data(BillsModel::IdRole).toLongLong());
    // The painter is shared by all rows; without the matching restore, the pill's shift and scale
    // would carry over to the next one.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    const QList<QRect> cells = m_model->columns().textCells(r);
    QFont body = ThemeData::font(TextRole::BodyMedium);
    QFont strong = body;
    strong.setWeight(QFont::DemiBold);
    auto text = [&](const QRect& cell, const QString& value, const QFont& font, const QColor& colour) {
        p->setFont(font);
        p->setPen(colour);
        const QFontMetrics metrics(font);
        p->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(value, Qt::ElideRight, cell.width()));
    };
    const QColor ink = theme.colors.onSurface;
    const QColor balanceInk = index.data(BillsModel::OwingRole).toBool() ? QColor::fromRgba(tokens::warning) : ink;
    const QString number = index.data(BillsModel::NumberRole).toString();
    const QString date = index.data(BillsModel::DateRole).toString();
    const QString total = index.data(BillsModel::TotalRole).toString();
    const QString balance = index.data(BillsModel::BalanceRole).toString();
    const bool folded = m_model->columns().folds(r.width());
    const QString customer = index.data(BillsModel::CustomerRole).toString();
    QRect pillCell = cells[5];
    if (folded) {
        const auto [nameLine, pillLine] = foldedLines(cells[2], body, ThemeData::font(TextRole::BodySmall));
        text(nameLine, customer, body, ink);
        // The pill gets a box 22 high centred on its line, even if the line is lower. For a line
        // from 24 to 43 the centre is 33, so the box runs from 22 to 43.
        pillCell = QRect(pillLine.left(), pillLine.center().y() - 11, pillLine.width(), 22);
    } else {
        text(cells[2], customer, body, ink);
    }
    if (folded) {
        // A narrow list: the date under the number, the balance under the total.
        const QFont small = ThemeData::font(TextRole::BodySmall);
        const auto [numberLine, dateLine] = foldedLines(cells[0], strong, small);
        text(numberLine, number, strong, ink);
        text(dateLine, date, small, theme.colors.onSurfaceVariant);
        const auto [totalLine, balanceLine] = foldedLines(cells[3], body, small);
        text(totalLine, total, body, ink);
        // On the small line a settled balance is muted like the date, while an owing one keeps its
        // warning colour.
        text(balanceLine, balance, small, balanceInk == ink ? theme.colors.onSurfaceVariant : balanceInk);
    } else {
        text(cells[0], number, strong, ink);
        text(cells[1], date, body, ink);
        text(cells[3], total, body, ink);
        text(cells[4], balance, body, balanceInk);
    }

    // The pill, scaled down when its cell is narrower, at the left of the cell.
    const QString status = index.data(BillsModel::StatusRole).toString();
    const QString label = index.data(BillsModel::StatusLabelRole).toString();
    const QRect cell = pillCell;
    const QSize pill = StatusPill::sizeFor(label, false);
    // The scale never exceeds 1: a pill 100 wide in a cell of 80 gets 0.8, and one that fits keeps
    // its size.
    qreal scale = pill.width() > cell.width() && pill.width() > 0 ? qreal(cell.width()) / pill.width() : 1.0;
    // Folded, the height limits it too, and the smaller factor wins so the pill keeps its
    // proportions.
    if (folded && pill.height() > cell.height())
        scale = qMin(scale, qreal(cell.height()) / pill.height());
    // The shift comes before the scaling, so it is in unscaled pixels; the centring therefore uses
    // the scaled height.
    p->translate(cell.left(), cell.center().y() - pill.height() * scale / 2);
    p->scale(scale, scale);
    StatusPill::paint(*p, QPointF(0, 0), label, StatusColors::payment(status));
    p->restore();
}

BillsList::BillsList(const QJsonArray& invoices, const QString& currency, std::optional<qint64> selected,
                     std::function<void(qint64)> onSelect, QWidget* parent)
    : BillsList(BillsModel::read(invoices, currency), selected, std::move(onSelect), parent) {}

BillsList::BillsList(BillsModel::Rows rows, std::optional<qint64> selected, std::function<void(qint64)> onSelect,
                     QWidget* parent)
    : BillsList(rows, BillsModel::fit(rows), selected, std::move(onSelect), parent) {}

BillsList::BillsList(BillsModel::Rows rows, ColumnWeights columns, std::optional<qint64> selected,
                     std::function<void(qint64)> onSelect, QWidget* parent)
    : QWidget(parent), m_selected(selected), m_onSelect(std::move(onSelect)) {
    setObjectName(QStringLiteral("billsList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_header = new TableHeader(BillsModel::labels(), BillsModel::weights(), this);
    column->addWidget(m_header);

    m_model = new BillsModel(std::move(rows), std::move(columns), this);
    // Read back from the model, since the local columns were moved into it just above.
    m_header->setColumns(m_model->columns());
    m_view = makeListTableView(QStringLiteral("bills"), QStringLiteral("Invoices"), this);
    // The view gets its selection model for this model here, so the connection below must come
    // after it. Setting another model later would leave that connection on the old one.
    m_view->setModel(m_model);
    // The view does not take ownership of a delegate, so it is also given as the parent.
    m_view->setItemDelegate(new BillsDelegate(m_model, [this] { return m_selected; }, m_view));
    m_header->followRows(m_view);
    column->addWidget(m_view, 1);

    // A click and the arrow keys both move the current row: that is the choice of a bill.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Skips changes made by setSelected() and the clearing of the current row; neither
                // is a choice by the user.
                if (m_settingCurrent || !current.isValid())
                    return;
                const qint64 id = current.data(BillsModel::IdRole).toLongLong();
                // Stored before the callback runs, so selected() already gives the new bill there.
                m_selected = id;
                // The whole viewport is repainted because the row chosen before must lose its tint
                // as well.
                m_view->viewport()->update();
                if (m_onSelect)
                    m_onSelect(id);
            });
    // The connection already exists at this point; the guard inside keeps the initial selection
    // from calling onSelect.
    setSelected(selected);
}

void BillsList::setSelected(std::optional<qint64> id) {
    m_selected = id;
    // An id the list does not hold is still remembered, but no row is current or tinted for it.
    const int row = id ? m_model->rowOf(*id) : -1;
    // currentChanged is emitted during the calls below, so the flag has to be up around both of
    // them.
    m_settingCurrent = true;
    if (row >= 0)
        m_view->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    else
        m_view->selectionModel()->clearCurrentIndex();
    m_settingCurrent = false;
    m_view->viewport()->update();
}

}  // namespace tavimo
