/*
 * Shows a branch's products as a painted table under summary tiles and filters. The Loader runs
 * loadStock, which leaves the raw reply in a shared buffer, and build hands those bytes to a
 * RecordStream. The stream's head signal makes the tiles through buildHead, its batches fill the
 * RecordListModel, and its end leaves the table, an empty state or a failure page. StockDelegate
 * paints the rows and turns clicks and keys into open and adjust, whose dialogs can lead to a
 * reload.
 */
#include "manager/catalogue/stock_tab.h"

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/catalogue/catalogue_text.h"
#include "api/json_fields.h"
#include "manager/catalogue/product_detail.h"
#include "manager/catalogue/product_dialogs.h"
#include "manager/catalogue/record_list_model.h"
#include "manager/catalogue/record_stream.h"
#include "manager/widgets/list_table.h"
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

#include <QJsonObject>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <memory>

namespace tavimo {

namespace {

// sizeHint gives this height to every row, which the table's uniform item sizes rely on.
constexpr int kRowHeight = 60;

// Used while painting, where an exception must not escape into Qt's event handling. An unreadable
// price therefore costs one cell a dash and leaves the rest of the table readable.
QString amount(const QJsonValue& value, const QString& currency) {
    try {
        return Money::parse(json::text(value), currency).format();
    } catch (const MoneyFormatError&) {
        return QStringLiteral("\u2014");
    }
}

// Lists only what the product has. When the result is empty, paint gives the name the full height
// of the row instead of the upper half.
QString productLine(const QJsonObject& product) {
    QStringList parts;
    if (const auto sku = json::optionalText(product.value(QLatin1String("sku"))))
        parts << QStringLiteral("SKU ") + *sku;
    if (const auto supplier = json::optionalText(product.value(QLatin1String("supplier"))))
        parts << *supplier;
    if (product.value(QLatin1String("status")).toString() == QLatin1String("inactive"))
        parts << QStringLiteral("not for sale");
    return catalogue::joined(parts);
}

}  // namespace

StockDelegate::StockDelegate(QString currency, QObject* parent)
    : QStyledItemDelegate(parent), m_currency(std::move(currency)) {}

// Seven weights for the seven titles build gives the header, which shares this list so that titles
// and cells line up. They add up to 16, of which the product column has 4. paint addresses the
// cells by index, so a change here must be followed there.
const QList<int>& StockDelegate::weights() {
    static const QList<int> w{4, 2, 2, 2, 2, 2, 2};
    return w;
}

// The one source for the place of "Adjust": paint draws in it and editorEvent tests clicks against
// it, so the two cannot drift apart. In a row from y 0 to 59 the centre is 29, and the box covers
// y 13 to 44.
QRect StockDelegate::adjustRect(const QRect& row) {
    const QRect cell = ColumnWeights(weights()).textCells(row).last();
    return QRect(cell.right() - 72, row.center().y() - 16, 72, 32);
}

// A width of 0 makes no demand of its own; the list view stretches its rows to the viewport.
QSize StockDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {0, kRowHeight};
}

void StockDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemeData& theme = ThemeScope::of(option.widget);
    const QJsonObject p = index.data(RecordListModel::RecordRole).toJsonObject();
    // The view uses one painter for many rows, so the pens, fonts and brush set below must be
    // undone by the restore at the end. An early return in between would leak them into the next
    // row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(row, theme.colors.surfaceContainerLow);
    // Drawn at the top of each row but the first, so lines fall only between rows.
    if (index.row() > 0) {
        painter->setPen(theme.colors.outlineVariant);
        painter->drawLine(row.topLeft(), row.topRight());
    }
    const QList<QRect> cells = ColumnWeights(weights()).textCells(row);
    const QFont body = ThemeData::font(TextRole::BodyMedium);
    QFont bold = body;
    bold.setWeight(QFont::Bold);
    const QFont small = ThemeData::font(TextRole::BodySmall);
    // Sets font and pen on each call, so the order of the calls does not matter, and cuts text
    // that is too wide for its cell with an ellipsis.
    const auto text = [&](const QRect& cell, const QString& value, const QFont& font, const QColor& colour,
                          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(cell, align, QFontMetrics(font).elidedText(value, Qt::ElideRight, cell.width()));
    };

    // Product: the name over its SKU, supplier and whether it is for sale.
    const QString line = productLine(p);
    if (line.isEmpty()) {
        text(cells[0], json::text(p.value(QLatin1String("name"))), bold, theme.colors.onSurface);
    } else {
        // The two lines meet near the middle of the row. In a row from y 0 to 59 the name sits at
        // the bottom of y 10 to 31, and the small line starts at the top of y 31 to 50.
        const QRect top(cells[0].left(), row.top() + 10, cells[0].width(), row.height() / 2 - 8);
        const QRect bottom(cells[0].left(), row.center().y() + 2, cells[0].width(), row.height() / 2 - 10);
        text(top, json::text(p.value(QLatin1String("name"))), bold, theme.colors.onSurface, Qt::AlignLeft | Qt::AlignBottom);
        text(bottom, line, small, theme.colors.onSurfaceVariant, Qt::AlignLeft | Qt::AlignTop);
    }
    const auto category = json::optionalText(p.value(QLatin1String("category")));
    text(cells[1], category.value_or(QStringLiteral("\u2014")), body, theme.colors.onSurfaceVariant);

    // The flag comes with the record; stock and minimum are not compared here.
    const bool low = p.value(QLatin1String("low")) == QJsonValue(true);
    const QColor amber = QColor::fromRgba(tokens::warning);
    QRect stockCell = cells[2];
    if (low) {
        Icons::paint(*painter, QRectF(stockCell.left(), row.center().y() - 8, 16, 16), QStringLiteral("warning"), amber);
        // The icon is 16 wide, so a shift of 20 leaves a gap of 4 before the quantity.
        stockCell.setLeft(stockCell.left() + 20);
    }
    text(stockCell, _qty(p.value(QLatin1String("stock"))) + QLatin1Char(' ') + json::text(p.value(QLatin1String("unit"))),
         bold, low ? amber : theme.colors.onSurface);
    const QString minimum = _qty(p.value(QLatin1String("minimum")));
    // Compared after formatting: a minimum that reads "0" is shown as a dash, as no minimum.
    text(cells[3], minimum == QLatin1String("0") ? QStringLiteral("\u2014") : minimum, body, theme.colors.onSurface);
    text(cells[4], amount(p.value(QLatin1String("purchasePrice")), m_currency), body, theme.colors.onSurface);
    text(cells[5], amount(p.value(QLatin1String("sellingPrice")), m_currency), body, theme.colors.onSurface);
    QFont label = ThemeData::font(TextRole::LabelLarge);
    label.setWeight(QFont::Bold);
    text(adjustRect(row), QStringLiteral("Adjust"), label, theme.colors.primary, Qt::AlignCenter);
    if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
        // The keyboard's place: the row, or its "Adjust".
        painter->setPen(QPen(theme.colors.primary, 2));
        painter->setBrush(Qt::NoBrush);
        // The ring stands 2 px outside the "Adjust" box but 2 px inside the row, so that its 2 px
        // pen stays within the row and the next row does not paint over it.
        const QRectF ring = m_adjustFocused ? QRectF(adjustRect(row)).adjusted(-2, -2, 2, 2) : QRectF(row).adjusted(2, 2, -2, -2);
        painter->drawRoundedRect(ring, 8, 8);
    }
    painter->restore();
}

// rowClick decides which events count as a click; for the others the false return leaves the event
// to the view. The whole row is a target: inside the "Adjust" box the click adjusts, anywhere else
// it opens the product.
bool StockDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    const QMouseEvent* mouse = rowClick(event);
    if (!mouse)
        return false;
    if (adjustRect(option.rect).contains(mouse->position().toPoint()))
        emit adjust(index.row());
    else
        emit open(index.row());
    return true;
}

// Gets the table's own key presses, since build installs the delegate as a filter on it. True
// swallows the key; false lets the view act on it too, which is how Up and Down still move the
// current row after the flag is cleared.
bool StockDelegate::eventFilter(QObject* watched, QEvent* event) {
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    if (!view || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    const QModelIndex current = view->currentIndex();
    // Combinations such as Ctrl+Enter are left to the view. The keypad flag is excused because the
    // keypad's Enter and arrows carry it.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Right:
    case Qt::Key_Left:
        // One flag serves the whole table and applies to the current row. The index does not
        // change here, so the view would not repaint by itself and the row is updated by hand.
        m_adjustFocused = key->key() == Qt::Key_Right;
        if (current.isValid())
            view->update(current);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        m_adjustFocused = false;  // another row starts on the row itself
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!current.isValid())
            return false;
        if (m_adjustFocused)
            emit adjust(current.row());
        else
            emit open(current.row());
        return true;
    default:
        return false;
    }
}

namespace {

// The answer travels through bytes; the empty object returned only satisfies the Loader. Filter
// and buffer are taken by value, so the coroutine holds its own copies across the wait. Without a
// branch the id sent is 0, and filters that are not set are left out of the query.
QCoro::Task<QJsonObject> loadStock(ManagerState* app, StockFilter f, std::shared_ptr<QByteArray> bytes) {
    Query query{{QStringLiteral("branchId"), QString::number(app->branchId().value_or(0))}};
    if (!f.search.isEmpty())
        query.append({QStringLiteral("q"), f.search});
    if (f.lowOnly)
        query.append({QStringLiteral("lowOnly"), QStringLiteral("1")});
    *bytes = co_await app->api().getBytes(app->b() + QStringLiteral("/products"), query);
    co_return QJsonObject();
}

}  // namespace

StockTab::StockTab(ManagerState& state, StockFilter filter, QVariant identity, QWidget* parent)
    : QWidget(parent), m_state(&state), m_filter(std::move(filter)) {
    setObjectName(QStringLiteral("stockTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ManagerState* app = m_state;
    const StockFilter f = m_filter;
    // A big salon's list is megabytes of JSON: it is read as bytes and decoded on a worker thread.
    auto bytes = std::make_shared<QByteArray>();
    // Both lambdas share the buffer: the first fills it and the second moves the bytes out,
    // leaving an empty array so that the reply is not held twice. Each reload fills it again.
    m_loader = new Loader([app, f, bytes] { return loadStock(app, f, bytes); },
                          [this, bytes](QWidget* p, const QJsonObject&, Loader::Reload reload) {
                              return build(p, std::exchange(*bytes, QByteArray()), reload);
                          },
                          identity, this);
    column->addWidget(m_loader);
}

// Looked up by name because each build makes a new table; null until the first one has run.
QListView* StockTab::table() const {
    return findChild<QListView*>(QStringLiteral("stockTable"));
}

RecordListModel* StockTab::model() const {
    QListView* view = table();
    // The cast holds because build gives this table a RecordListModel and nothing else.
    return view ? static_cast<RecordListModel*>(view->model()) : nullptr;
}

// Returns before the rows are in; the stream's signals complete the page afterwards. The stack
// lets a failure cover a page that is already partly filled.
QWidget* StockTab::build(QWidget* parent, QByteArray reply, Loader::Reload reload) {
    auto* view = new QWidget(parent);
    auto* stack = new QStackedLayout(view);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget(view);
    stack->addWidget(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* card = new QFrame(page);
    card->setProperty("card", true);
    card->hide();  // until the first rows are in
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(8, 8, 8, 8);
    inner->setSpacing(4);
    auto* header = new TableHeader({QStringLiteral("Product"), QStringLiteral("Category"), QStringLiteral("In stock"),
                                    QStringLiteral("Minimum"), QStringLiteral("Cost"), QStringLiteral("Price"), QString()},
                                   StockDelegate::weights(), card);
    inner->addWidget(header);
    auto* model = new RecordListModel(
        [](const QJsonObject& product) { return json::text(product.value(QLatin1String("name"))); }, card);
    auto* table = new QListView(card);
    table->setObjectName(QStringLiteral("stockTable"));
    table->setModel(model);
    // setItemDelegate and setModel take no ownership. The parents do: the delegate goes with the
    // table, the model with the card.
    auto* delegate = new StockDelegate(m_state->currency(), table);
    table->setItemDelegate(delegate);
    // Lets the view measure one row instead of all of them, which matters for a long list.
    table->setUniformItemSizes(true);
    // Hover needs mouse moves without a pressed button; paint tints the row under the pointer.
    table->setMouseTracking(true);
    table->setFrameShape(QFrame::NoFrame);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::StrongFocus);
    table->setAccessibleName(QStringLiteral("Products"));
    // A delegate is not sent the view's own keys unless it is installed as a filter.
    table->installEventFilter(delegate);
    makeViewportOpaque(table);  // on the card's surface
    inner->addWidget(table, 1);

    // Stays true until finished, which clears it and emits decoded after success and failure
    // alike.
    m_decoding = true;
    auto* stream = new RecordStream(std::move(reply), QLatin1String("products"));
    // The connections hang on view and model, so once a reload has destroyed those, a late signal
    // from the old stream reaches nothing. The card joins the layout only after buildHead, which
    // puts it below the tiles and filters.
    connect(stream, &RecordStream::head, view, [this, page, column, card, stack, reload](const QJsonObject& rest) {
        if (!buildHead(page, column, rest.value(QLatin1String("summary")).toObject())) {
            showFailure(stack, QStringLiteral("The service's answer could not be read."), reload);
            return;
        }
        column->addWidget(card, 1);
    });
    // The first batch reveals the card. If none comes it stays hidden, and the empty state added
    // at the end has the room.
    connect(stream, &RecordStream::records, model, [card, model](QList<QJsonObject> batch) {
        model->append(std::move(batch));
        card->show();
    });
    connect(stream, &RecordStream::finished, view,
            [this, page, column, stack, model, reload](bool ok, const QString& error) {
                m_decoding = false;
                if (!ok) {
                    showFailure(stack, error, reload);
                } else if (model->rowCount() == 0 && stack->currentWidget() == page) {
                    // Needs no rows and the page still on top: after an unreadable head the stack
                    // shows the failure, and a "No products yet" must not be added behind it.
                    column->addWidget(
                        m_filter.lowOnly
                            ? new EmptyState(QStringLiteral("inventory_2"), QStringLiteral("Nothing is running low"),
                                             QStringLiteral("Set a minimum on a product to be told when it runs low."),
                                             nullptr, SalonObject::Spray, page)
                            : new EmptyState(QStringLiteral("inventory_2"), QStringLiteral("No products yet"),
                                             QStringLiteral("Add the shampoos, oils and kits you sell or use."),
                                             nullptr, SalonObject::Spray, page),
                        1);
                }
                emit decoded();
            });
    // Started only after all three connections are made, so no signal can be missed.
    stream->start();

    ManagerState* app = m_state;
    connect(delegate, &StockDelegate::adjust, this, [this, app, model, reload](int row) {
        // The coroutine lambda captures nothing and takes all it needs as parameters. Parameters
        // are copied into the coroutine's frame, while captures would die with the temporary
        // lambda at the end of this statement, long before the dialog closes. The product is a
        // copy for the same reason.
        [](QWidget* self, ManagerState* state, QJsonObject product, Loader::Reload again) -> QCoro::Task<void> {
            auto alive = guard(self);
            const bool saved = co_await adjustDialog(self, *state, product);
            if (alive && saved)
                co_await again();
        }(this, app, model->record(row), reload);
    });
    connect(delegate, &StockDelegate::open, this, [this, app, model, reload](int row) {
        // Takes just the id, or -1 if the record has none that can be read. Unlike adjust, it
        // reloads however the dialog ended, as long as the tab is still there.
        [](QWidget* self, ManagerState* state, qint64 id, Loader::Reload again) -> QCoro::Task<void> {
            auto alive = guard(self);
            co_await ProductDialog::open(self, *state, id);
            if (alive)
                co_await again();
        }(this, app, json::id(model->record(row).value(QLatin1String("id"))).value_or(-1), reload);
    });
    return view;
}

bool StockTab::buildHead(QWidget* page, QVBoxLayout* column, const QJsonObject& summary) {
    const ThemeData& theme = ThemeScope::of(this);
    const QString currency = m_state->currency();
    // A malformed stock value fails the tab rather than showing a wrong figure.
    try {
        // Parsed only for the exception. The check has to come first because amount, used for the
        // tile below, would turn the same bad value into a dash; at this point nothing has been
        // added to the page yet.
        Money::parse(json::text(summary.value(QLatin1String("stockValue"))), currency);
    } catch (const MoneyFormatError&) {
        return false;
    }
    const int low = summary.value(QLatin1String("low")).toInt();
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    tiles->addWidget(new StatTile(QStringLiteral("Products"), json::text(summary.value(QLatin1String("count"))), {},
                                  QStringLiteral("inventory_2"), std::nullopt, page), 1);
    tiles->addWidget(new StatTile(QStringLiteral("Running low"), QString::number(low), {}, QStringLiteral("warning"),
                                  QColor::fromRgba(low > 0 ? tokens::warning : tokens::good), page), 1);
    tiles->addWidget(new StatTile(QStringLiteral("Stock value (at cost)"),
                                  amount(summary.value(QLatin1String("stockValue")), currency), {},
                                  QStringLiteral("savings"), std::nullopt, page), 1);
    column->addLayout(tiles);

    auto* filters = new QHBoxLayout;
    auto* search = new QLineEdit(page);
    search->setObjectName(QStringLiteral("stockSearch"));
    search->setAccessibleName(QStringLiteral("Search name, SKU or barcode"));
    search->setPlaceholderText(QStringLiteral("Search name, SKU or barcode"));
    search->addAction(Icons::icon(QStringLiteral("search"), theme.colors.onSurfaceVariant), QLineEdit::LeadingPosition);
    search->setText(m_filter.search);  // the search in force stays in view
    // Searches on Return and not on each keystroke. The tab leaves its own filter alone and only
    // passes the trimmed text on.
    connect(search, &QLineEdit::returnPressed, this, [this, search] { emit searchSubmitted(search->text().trimmed()); });
    filters->addWidget(search, 1);
    auto* lowChip = new Chip(QStringLiteral("Only running low"), page, QStringLiteral("lowOnly"));
    // Set before the connection is made, so that restoring the filter in force does not count as a
    // toggle and ask for another load.
    lowChip->setChecked(m_filter.lowOnly);
    connect(lowChip, &QPushButton::toggled, this, [this](bool on) { emit lowOnlyToggled(on); });
    filters->addWidget(lowChip);
    column->addLayout(filters);
    return true;
}

// Puts a failure page over whatever the stack shows; the earlier page stays underneath until a
// reload. The reload is captured by value because the button is pressed long after build has
// returned. If the head fails and the stream then ends in an error, a second page with the later
// message covers the first.
void StockTab::showFailure(QStackedLayout* stack, const QString& message, Loader::Reload reload) {
    auto* retry = new QPushButton(Loader::tryAgainText);
    retry->setObjectName(QStringLiteral("tryAgain"));
    connect(retry, &QPushButton::clicked, this, [reload] { reload(); });
    auto* failure = new EmptyState(QStringLiteral("cloud_off"), Loader::failedTitle, message, retry, std::nullopt,
                                   stack->parentWidget());
    failure->setObjectName(QStringLiteral("stockFailure"));
    stack->addWidget(failure);
    // Adding to a stack that already has a page does not bring the new one to the front.
    stack->setCurrentWidget(failure);
}

}  // namespace tavimo
