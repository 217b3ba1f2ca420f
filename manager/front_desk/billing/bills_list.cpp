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
    row.id = json::id(bill.value(QLatin1String("id"))).value_or(0);
    row.number = json::text(bill.value(QLatin1String("number")));
    row.date = json::text(bill.value(QLatin1String("date")));
    const QJsonValue name = bill.value(QLatin1String("customerName"));
    row.customer = name.isString() ? name.toString() : kWalkIn;
    row.total = Money::parse(json::text(bill.value(QLatin1String("total"))), currency);
    row.balance = Money::parse(json::text(bill.value(QLatin1String("balance"))), currency);
    row.status = json::text(bill.value(QLatin1String("status")));
    return row;
}

BillsModel::BillsModel(Rows rows, QObject* parent) : QAbstractListModel(parent), m_rows(std::move(rows)) {}

BillsModel::BillsModel(const QJsonArray& invoices, const QString& currency, QObject* parent)
    : BillsModel(read(invoices, currency), parent) {}

int BillsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant BillsModel::data(const QModelIndex& index, int role) const {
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
        return row.balance.minor() > 0;
    case StatusRole:
        return row.status;
    case StatusLabelRole:
        return Fmt::label(row.status);
    default:
        return {};
    }
}

int BillsModel::rowOf(qint64 id) const {
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return int(i);
    return -1;
}

const QList<int>& BillsModel::weights() {
    static const QList<int> w{3, 2, 3, 2, 2, 3};
    return w;
}

const QStringList& BillsModel::labels() {
    static const QStringList l{QStringLiteral("Invoice"), QStringLiteral("Date"),    QStringLiteral("Customer"),
                               QStringLiteral("Total"),   QStringLiteral("Balance"), QStringLiteral("Status")};
    return l;
}

BillsDelegate::BillsDelegate(std::function<std::optional<qint64>()> selected, QObject* parent)
    : QStyledItemDelegate(parent), m_selected(std::move(selected)), m_columns(BillsModel::weights()) {}

QSize BillsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), rowHeight);
}

void BillsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemeData& theme = ThemeScope::of(option.widget);
    const QRect r = option.rect;
    paintListRow(p, option, m_selected && m_selected() == index.data(BillsModel::IdRole).toLongLong());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    const QList<QRect> cells = m_columns.textCells(r);
    QFont body = ThemeData::font(TextRole::BodyMedium);
    QFont strong = body;
    strong.setWeight(QFont::DemiBold);
    auto text = [&](int column, const QString& value, const QFont& font, const QColor& colour) {
        p->setFont(font);
        p->setPen(colour);
        const QFontMetrics metrics(font);
        p->drawText(cells[column], Qt::AlignLeft | Qt::AlignVCenter,
                    metrics.elidedText(value, Qt::ElideRight, cells[column].width()));
    };
    const QColor ink = theme.colors.onSurface;
    text(0, index.data(BillsModel::NumberRole).toString(), strong, ink);
    text(1, index.data(BillsModel::DateRole).toString(), body, ink);
    text(2, index.data(BillsModel::CustomerRole).toString(), body, ink);
    text(3, index.data(BillsModel::TotalRole).toString(), body, ink);
    text(4, index.data(BillsModel::BalanceRole).toString(), body,
         index.data(BillsModel::OwingRole).toBool() ? QColor::fromRgba(tokens::warning) : ink);

    // The pill, scaled down when its cell is narrower, at the left of the cell.
    const QString status = index.data(BillsModel::StatusRole).toString();
    const QString label = index.data(BillsModel::StatusLabelRole).toString();
    const QRect cell = cells[5];
    const QSize pill = StatusPill::sizeFor(label, false);
    const qreal scale = pill.width() > cell.width() && pill.width() > 0 ? qreal(cell.width()) / pill.width() : 1.0;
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
    : QWidget(parent), m_selected(selected), m_onSelect(std::move(onSelect)) {
    setObjectName(QStringLiteral("billsList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_header = new TableHeader(BillsModel::labels(), BillsModel::weights(), this);
    column->addWidget(m_header);

    m_model = new BillsModel(std::move(rows), this);
    m_view = makeListTableView(QStringLiteral("bills"), QStringLiteral("Invoices"), this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new BillsDelegate([this] { return m_selected; }, m_view));
    column->addWidget(m_view, 1);

    // A click and the arrow keys both move the current row: that is the choice of a bill.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (m_settingCurrent || !current.isValid())
                    return;
                const qint64 id = current.data(BillsModel::IdRole).toLongLong();
                m_selected = id;
                m_view->viewport()->update();
                if (m_onSelect)
                    m_onSelect(id);
            });
    setSelected(selected);
}

void BillsList::setSelected(std::optional<qint64> id) {
    m_selected = id;
    const int row = id ? m_model->rowOf(*id) : -1;
    m_settingCurrent = true;
    if (row >= 0)
        m_view->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    else
        m_view->selectionModel()->clearCurrentIndex();
    m_settingCurrent = false;
    m_view->viewport()->update();
}

}  // namespace tavimo
