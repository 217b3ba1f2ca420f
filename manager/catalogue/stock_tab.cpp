#include "manager/catalogue/stock_tab.h"

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/catalogue/catalogue_text.h"
#include "manager/catalogue/product_detail.h"
#include "manager/catalogue/product_dialogs.h"
#include "manager/catalogue/record_list_model.h"
#include "manager/widgets/page.h"
#include "money/money.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/chip.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/stat_tile.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tavimo {

namespace {

using catalogue::objects;
using catalogue::optText;
using catalogue::textOf;

constexpr int kRowHeight = 60;

QString amount(const QJsonValue& value, const QString& currency) {
    try {
        return Money::parse(textOf(value), currency).format();
    } catch (const MoneyFormatError&) {
        return QStringLiteral("\u2014");
    }
}

QString productLine(const QJsonObject& product) {
    QStringList parts;
    if (const auto sku = optText(product.value(QLatin1String("sku"))))
        parts << QStringLiteral("SKU ") + *sku;
    if (const auto supplier = optText(product.value(QLatin1String("supplier"))))
        parts << *supplier;
    if (product.value(QLatin1String("status")).toString() == QLatin1String("inactive"))
        parts << QStringLiteral("not for sale");
    return catalogue::joined(parts);
}

}  // namespace

StockDelegate::StockDelegate(QString currency, QObject* parent)
    : QStyledItemDelegate(parent), m_currency(std::move(currency)) {}

const QList<int>& StockDelegate::weights() {
    static const QList<int> w{4, 2, 2, 2, 2, 2, 2};
    return w;
}

QRect StockDelegate::adjustRect(const QRect& row) {
    const QRect cell = ColumnWeights(weights()).textCells(row).last();
    return QRect(cell.right() - 72, row.center().y() - 16, 72, 32);
}

QSize StockDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {0, kRowHeight};
}

void StockDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemeData& theme = ThemeScope::of(option.widget);
    const QJsonObject p = index.data(RecordListModel::RecordRole).toJsonObject();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(row, theme.colors.surfaceContainerLow);
    if (index.row() > 0) {
        painter->setPen(theme.colors.outlineVariant);
        painter->drawLine(row.topLeft(), row.topRight());
    }
    const QList<QRect> cells = ColumnWeights(weights()).textCells(row);
    const QFont body = ThemeData::font(TextRole::BodyMedium);
    QFont bold = body;
    bold.setWeight(QFont::Bold);
    const QFont small = ThemeData::font(TextRole::BodySmall);
    const auto text = [&](const QRect& cell, const QString& value, const QFont& font, const QColor& colour,
                          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(cell, align, QFontMetrics(font).elidedText(value, Qt::ElideRight, cell.width()));
    };

    // Product: the name over its SKU, supplier and whether it is for sale.
    const QString line = productLine(p);
    if (line.isEmpty()) {
        text(cells[0], textOf(p.value(QLatin1String("name"))), bold, theme.colors.onSurface);
    } else {
        const QRect top(cells[0].left(), row.top() + 10, cells[0].width(), row.height() / 2 - 8);
        const QRect bottom(cells[0].left(), row.center().y() + 2, cells[0].width(), row.height() / 2 - 10);
        text(top, textOf(p.value(QLatin1String("name"))), bold, theme.colors.onSurface, Qt::AlignLeft | Qt::AlignBottom);
        text(bottom, line, small, theme.colors.onSurfaceVariant, Qt::AlignLeft | Qt::AlignTop);
    }
    const auto category = optText(p.value(QLatin1String("category")));
    text(cells[1], category.value_or(QStringLiteral("\u2014")), body, theme.colors.onSurfaceVariant);

    const bool low = p.value(QLatin1String("low")) == QJsonValue(true);
    const QColor amber = QColor::fromRgba(tokens::warning);
    QRect stockCell = cells[2];
    if (low) {
        Icons::paint(*painter, QRectF(stockCell.left(), row.center().y() - 8, 16, 16), QStringLiteral("warning"), amber);
        stockCell.setLeft(stockCell.left() + 20);
    }
    text(stockCell, _qty(p.value(QLatin1String("stock"))) + QLatin1Char(' ') + textOf(p.value(QLatin1String("unit"))),
         bold, low ? amber : theme.colors.onSurface);
    const QString minimum = _qty(p.value(QLatin1String("minimum")));
    text(cells[3], minimum == QLatin1String("0") ? QStringLiteral("\u2014") : minimum, body, theme.colors.onSurface);
    text(cells[4], amount(p.value(QLatin1String("purchasePrice")), m_currency), body, theme.colors.onSurface);
    text(cells[5], amount(p.value(QLatin1String("sellingPrice")), m_currency), body, theme.colors.onSurface);
    QFont label = ThemeData::font(TextRole::LabelLarge);
    label.setWeight(QFont::Bold);
    text(adjustRect(row), QStringLiteral("Adjust"), label, theme.colors.primary, Qt::AlignCenter);
    painter->restore();
}

bool StockDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    if (adjustRect(option.rect).contains(mouse->position().toPoint()))
        emit adjust(index.row());
    else
        emit open(index.row());
    return true;
}

StockTab::StockTab(ManagerState& state, StockFilter filter, QVariant identity, QWidget* parent)
    : QWidget(parent), m_state(&state), m_filter(std::move(filter)) {
    setObjectName(QStringLiteral("stockTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ManagerState* app = m_state;
    const StockFilter f = m_filter;
    m_loader = new Loader(
        [app, f]() -> QCoro::Task<QJsonObject> {
            Query query{{QStringLiteral("branchId"), QString::number(app->branchId().value_or(0))}};
            if (!f.search.isEmpty())
                query.append({QStringLiteral("q"), f.search});
            if (f.lowOnly)
                query.append({QStringLiteral("lowOnly"), QStringLiteral("1")});
            const QJsonObject reply = co_await app->api().get(app->b() + QStringLiteral("/products"), query);
            // A malformed stock value fails the load here rather than the page.
            app->money(textOf(reply.value(QLatin1String("summary")).toObject().value(QLatin1String("stockValue"))));
            co_return reply;
        },
        [this](QWidget* p, const QJsonObject& reply, Loader::Reload reload) { return build(p, reply, reload); },
        identity, this);
    column->addWidget(m_loader);
}

QListView* StockTab::table() const {
    return findChild<QListView*>(QStringLiteral("stockTable"));
}

RecordListModel* StockTab::model() const {
    QListView* view = table();
    return view ? static_cast<RecordListModel*>(view->model()) : nullptr;
}

QWidget* StockTab::build(QWidget* parent, const QJsonObject& reply, Loader::Reload reload) {
    const ThemeData& theme = ThemeScope::of(this);
    const QString currency = m_state->currency();
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    const QJsonObject summary = reply.value(QLatin1String("summary")).toObject();
    const int low = summary.value(QLatin1String("low")).toInt();
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    tiles->addWidget(new StatTile(QStringLiteral("Products"), textOf(summary.value(QLatin1String("count"))), {},
                                  QStringLiteral("inventory_2"), std::nullopt, view), 1);
    tiles->addWidget(new StatTile(QStringLiteral("Running low"), QString::number(low), {}, QStringLiteral("warning"),
                                  QColor::fromRgba(low > 0 ? tokens::warning : tokens::good), view), 1);
    tiles->addWidget(new StatTile(QStringLiteral("Stock value (at cost)"),
                                  amount(summary.value(QLatin1String("stockValue")), currency), {},
                                  QStringLiteral("savings"), std::nullopt, view), 1);
    column->addLayout(tiles);

    auto* filters = new QHBoxLayout;
    auto* search = new QLineEdit(view);
    search->setObjectName(QStringLiteral("stockSearch"));
    search->setAccessibleName(QStringLiteral("Search name, SKU or barcode"));
    search->setPlaceholderText(QStringLiteral("Search name, SKU or barcode"));
    search->addAction(Icons::icon(QStringLiteral("search"), theme.colors.onSurfaceVariant), QLineEdit::LeadingPosition);
    search->setText(m_filter.search);  // the search in force stays in view
    connect(search, &QLineEdit::returnPressed, this, [this, search] { emit searchSubmitted(search->text().trimmed()); });
    filters->addWidget(search, 1);
    auto* lowChip = new Chip(QStringLiteral("Only running low"), view, QStringLiteral("lowOnly"));
    lowChip->setChecked(m_filter.lowOnly);
    connect(lowChip, &QPushButton::toggled, this, [this](bool on) { emit lowOnlyToggled(on); });
    filters->addWidget(lowChip);
    column->addLayout(filters);

    const QList<QJsonObject> products = objects(reply.value(QLatin1String("products")));
    if (products.isEmpty()) {
        column->addWidget(m_filter.lowOnly
                              ? new EmptyState(QStringLiteral("inventory_2"), QStringLiteral("Nothing is running low"),
                                               QStringLiteral("Set a minimum on a product to be told when it runs low."),
                                               nullptr, SalonObject::Spray, view)
                              : new EmptyState(QStringLiteral("inventory_2"), QStringLiteral("No products yet"),
                                               QStringLiteral("Add the shampoos, oils and kits you sell or use."),
                                               nullptr, SalonObject::Spray, view),
                          1);
        return view;
    }

    auto* card = new QFrame(view);
    card->setProperty("card", true);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(8, 8, 8, 8);
    inner->setSpacing(4);
    auto* header = new TableHeader({QStringLiteral("Product"), QStringLiteral("Category"), QStringLiteral("In stock"),
                                    QStringLiteral("Minimum"), QStringLiteral("Cost"), QStringLiteral("Price"), QString()},
                                   StockDelegate::weights(), card);
    inner->addWidget(header);
    auto* model = new RecordListModel(
        [](const QJsonObject& product) { return textOf(product.value(QLatin1String("name"))); }, card);
    model->setRecords(products);
    auto* table = new QListView(card);
    table->setObjectName(QStringLiteral("stockTable"));
    table->setModel(model);
    auto* delegate = new StockDelegate(currency, table);
    table->setItemDelegate(delegate);
    table->setUniformItemSizes(true);
    table->setMouseTracking(true);
    table->setFrameShape(QFrame::NoFrame);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    inner->addWidget(table, 1);
    column->addWidget(card, 1);

    ManagerState* app = m_state;
    connect(delegate, &StockDelegate::adjust, this, [this, app, model, reload](int row) {
        [](QWidget* self, ManagerState* state, QJsonObject product, Loader::Reload again) -> QCoro::Task<void> {
            auto alive = guard(self);
            const bool saved = co_await adjustDialog(self, *state, product);
            if (alive && saved)
                co_await again();
        }(this, app, model->record(row), reload);
    });
    connect(delegate, &StockDelegate::open, this, [this, app, model, reload](int row) {
        [](QWidget* self, ManagerState* state, qint64 id, Loader::Reload again) -> QCoro::Task<void> {
            auto alive = guard(self);
            co_await ProductDialog::open(self, *state, id);
            if (alive)
                co_await again();
        }(this, app, catalogue::idOf(model->record(row).value(QLatin1String("id"))), reload);
    });
    return view;
}

}  // namespace tavimo
