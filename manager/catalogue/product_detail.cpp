/*
 * Shows one product in a dialog whose Loader fetches the product and its movements in one reply
 * and hands it to build(), which makes the whole view from it. The buttons and the minimum tile
 * start coroutines: after a saved edit or minimum these await reload, while a successful delete
 * closes the dialog. The dialog can be gone when a wait ends, so they check guard(this) before
 * touching it again. MovementDelegate paints the history from the records of a RecordListModel.
 */
#include "manager/catalogue/product_detail.h"

#include "api/api_client.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/catalogue/catalogue_text.h"
#include "api/json_fields.h"
#include "manager/catalogue/product_dialogs.h"
#include "manager/catalogue/record_list_model.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/page.h"
#include "widgets/notes.h"
#include "money/money.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"
#include "widgets/stat_tile.h"

#include <QJsonObject>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// Turns a click on a view that has no click of its own into a call.
class ClickFilter : public QObject {
public:
    // The filter is a child of the view it watches, so it lives exactly as long as needed and the
    // caller keeps no pointer to it.
    ClickFilter(QWidget* view, std::function<void()> onClick) : QObject(view), m_onClick(std::move(onClick)) {
        view->installEventFilter(this);
        view->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_onClick();
        // The event is watched, not consumed: the view still handles its own release.
        return false;
    }

private:
    std::function<void()> m_onClick;
};

// The coroutines below get what they use as parameters, which their frames keep; a lambda that is itself a
// coroutine would keep only a reference to its captures.
QCoro::Task<QJsonObject> loadMovements(ManagerState* app, qint64 id) {
    const QString path =
        app->br() + QStringLiteral("/products/") + QString::number(id) + QStringLiteral("/movements");
    co_return co_await app->api().get(path);
}

// The minimum travels as the typed text, so "2.5" is not passed through a floating-point number.
// An exception from the request is not caught here and reaches whoever awaits the task.
QCoro::Task<void> saveMinimum(QPointer<ManagerState> state, qint64 id, QString text) {
    if (!state)
        co_return;
    QJsonObject minimum;
    minimum.insert(QString::fromUtf8("minimum"), text);
    const QString path =
        state->br() + QString::fromUtf8("/products/") + QString::number(id) + QString::fromUtf8("/minimum");
    co_await state->api().put(path, minimum);
}

// The direction is read from the sign in the text: "-2.000" is a decrease, while text without a
// leading minus, zero included, counts as an increase.
bool decrease(const QJsonObject& movement) {
    return json::text(movement.value(QLatin1String("quantity"))).startsWith(QLatin1Char('-'));
}

}  // namespace

// Only the plus is added here, since a decrease brings its own minus: "12.500" ends the title as
// "+12.5" and "-2.000" as "-2".
QString MovementDelegate::title(const QJsonObject& m) {
    return Fmt::label(json::text(m.value(QLatin1String("type")))) + QStringLiteral(" \u00b7 ") +
           (decrease(m) ? QString() : QStringLiteral("+")) + _qty(m.value(QLatin1String("quantity")));
}

// The date always takes the first place in the list, and the bill, note and author follow only
// when present. joined() then drops a part that is empty, so no separator is left dangling.
QString MovementDelegate::subtitle(const QJsonObject& m) {
    QStringList parts{Fmt::dateTime(m.value(QLatin1String("at")))};
    if (const auto bill = json::optionalText(m.value(QLatin1String("invoiceNo"))))
        parts << QStringLiteral("bill ") + *bill;
    if (const auto note = json::optionalText(m.value(QLatin1String("note"))))
        parts << *note;
    if (const auto by = json::optionalText(m.value(QLatin1String("by"))))
        parts << QStringLiteral("by ") + *by;
    return catalogue::joined(parts);
}

// The height is 8 pixels of margin above and below two text lines of 20 each, as paint() divides
// it. The width is left at 0 because the list stretches its rows to the viewport.
QSize MovementDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {0, 56};
}

void MovementDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemeData& theme = ThemeScope::of(option.widget);
    const QJsonObject m = index.data(RecordListModel::RecordRole).toJsonObject();
    // The view uses one painter for all its rows, so the font, pen and render hint set here must
    // be undone by restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect.adjusted(8, 0, -8, 0);
    const bool down = decrease(m);
    Icons::paint(*painter, QRectF(row.left(), row.center().y() - 11, 22, 22),
                 down ? QStringLiteral("south_east") : QStringLiteral("north_east"),
                 QColor::fromRgba(down ? tokens::gradientMid : tokens::good));
    QFont after = ThemeData::font(TextRole::LabelLarge);
    // The stock text is measured before the rest is placed, because the title and subtitle get
    // only what it leaves. With a row 600 wide and afterWidth 60, the texts are 600 - 36 - 60 - 12
    // = 492 wide; the 36 is the 22-pixel icon and a gap of 14.
    const QString left = _qty(m.value(QLatin1String("after"))) + QStringLiteral(" left");
    const int afterWidth = QFontMetrics(after).horizontalAdvance(left) + 8;
    const QRect texts(row.left() + 36, row.top() + 8, row.width() - 36 - afterWidth - 12, row.height() - 16);
    QFont titleFont = ThemeData::font(TextRole::BodyMedium);
    titleFont.setWeight(QFont::DemiBold);
    painter->setFont(titleFont);
    painter->setPen(theme.colors.onSurface);
    painter->drawText(QRect(texts.left(), texts.top(), texts.width(), texts.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                      title(m));
    const QFont small = ThemeData::font(TextRole::BodySmall);
    painter->setFont(small);
    painter->setPen(theme.colors.onSurfaceVariant);
    painter->drawText(QRect(texts.left(), texts.center().y(), texts.width(), texts.height() / 2),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(small).elidedText(subtitle(m), Qt::ElideRight, texts.width()));
    painter->setFont(after);
    painter->setPen(theme.colors.onSurface);
    // Drawn over the whole row but aligned right, so it falls in the strip that texts left free.
    painter->drawText(row, Qt::AlignRight | Qt::AlignVCenter, left);
    painter->restore();
}

ProductDialog::ProductDialog(ManagerState& state, qint64 id, QWidget* parent)
    : QWidget(parent), m_state(&state), m_id(id) {
    setObjectName(QStringLiteral("productDetail"));
    setFixedSize(680, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ManagerState* app = m_state;
    // The first function fetches, the second builds the view from the reply. The reload handed to
    // build() is what the edit and the minimum await after a save, so the tiles and history show
    // what the service now holds.
    m_loader = new Loader([app, id] { return loadMovements(app, id); },
                          [this](QWidget* p, const QJsonObject& reply, Loader::Reload reload) {
                              return build(p, reply, reload);
                          },
                          id, this);
    column->addWidget(m_loader);
}

// Makes a fresh view for each reply. The widgets, the model and the click filter hang under that
// view, so they and their connections go when it is deleted; the handlers keep copies of product
// and reload and don't depend on the reply.
QWidget* ProductDialog::build(QWidget* parent, const QJsonObject& reply, Loader::Reload reload) {
    const ThemeData& theme = ThemeScope::of(this);
    const QJsonObject product = reply.value(QLatin1String("product")).toObject();
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(json::text(product.value(QLatin1String("name"))), view);
    title->setFont(ThemeData::dialogTitleFont());
    title->setTextFormat(Qt::PlainText);
    header->addWidget(title, 1);
    auto* edit = new QPushButton(Icons::icon(QStringLiteral("edit"), theme.colors.primary), QStringLiteral("Edit"), view);
    edit->setObjectName(QStringLiteral("edit"));
    edit->setProperty("variant", QStringLiteral("text"));
    header->addWidget(edit);
    const QColor red = QColor::fromRgba(tokens::error);
    auto* remove = new QPushButton(Icons::icon(QStringLiteral("delete"), red), QStringLiteral("Delete"), view);
    remove->setObjectName(QStringLiteral("delete"));
    remove->setProperty("variant", QStringLiteral("text"));
    remove->setStyleSheet(QStringLiteral("color: %1;").arg(red.name()));
    header->addWidget(remove);
    auto* close = new QToolButton(view);
    close->setObjectName(QStringLiteral("close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setIcon(Icons::icon(QStringLiteral("close"), theme.colors.onSurfaceVariant));
    close->setAutoRaise(true);
    header->addWidget(close);
    column->addLayout(header);

    // Only a JSON true counts: a missing field, null or the text "true" leaves the tile in its
    // normal colour.
    const bool low = product.value(QLatin1String("low")) == QJsonValue(true);
    QString price = QStringLiteral("\u2014");
    // A price that can't be read as money leaves the dash in place, so the rest of the product
    // still shows.
    try {
        price = m_state->money(json::text(product.value(QLatin1String("sellingPrice")))).format();
    } catch (const MoneyFormatError&) {
    }
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    tiles->addWidget(new StatTile(QStringLiteral("In stock here"),
                                  _qty(product.value(QLatin1String("stock"))) + QLatin1Char(' ') +
                                      json::text(product.value(QLatin1String("unit"))),
                                  {}, QStringLiteral("inventory_2"),
                                  low ? std::optional<QColor>(QColor::fromRgba(tokens::warning)) : std::nullopt, view),
                     1);
    tiles->addWidget(new StatTile(QStringLiteral("Selling price"), price, {}, QStringLiteral("sell"), std::nullopt, view), 1);
    auto* minimum = new StatTile(QStringLiteral("Minimum (tap to change)"), _qty(product.value(QLatin1String("minimum"))),
                                 {}, QStringLiteral("notifications"), std::nullopt, view);
    minimum->setObjectName(QStringLiteral("minimumTile"));
    // Its label is the longest of the three: the tile takes the room to keep it on one line.
    minimum->setMinimumWidth(minimum->oneLineLabelWidth());
    tiles->addWidget(minimum, 1);
    column->addLayout(tiles);

    auto* history = new QLabel(QStringLiteral("History"), view);
    history->setFont(ThemeData::font(TextRole::TitleSmall));
    column->addWidget(history);
    const QList<QJsonObject> movements = json::objects(reply.value(QLatin1String("movements")));
    if (movements.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("No movements yet."), view);
        none->setObjectName(QStringLiteral("noMovements"));
        none->setAlignment(Qt::AlignCenter);
        none->setProperty("tone", QStringLiteral("muted"));
        column->addWidget(none, 1);
    } else {
        // The model's text for a row is made by the same two functions the delegate paints with,
        // so both say the same.
        auto* model = new RecordListModel(
            [](const QJsonObject& m) { return MovementDelegate::title(m) + QStringLiteral(" | ") + MovementDelegate::subtitle(m); },
            view);
        model->setRecords(movements);
        auto* list = new QListView(view);
        list->setObjectName(QStringLiteral("movements"));
        // A QListView owns neither its model nor its delegate, which is why the model is given the
        // view as parent and the delegate the list.
        list->setModel(model);
        list->setItemDelegate(new MovementDelegate(list));
        // Holds because sizeHint() gives the same height for every row; a delegate with varying
        // heights would need this removed.
        list->setUniformItemSizes(true);
        list->setFrameShape(QFrame::NoFrame);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->addWidget(list, 1);
    }

    connect(close, &QToolButton::clicked, this, [this] { DialogHost::dismiss(this); });
    // The local button named edit hides the method, so the call needs this->; the same goes for
    // remove below.
    runOnPress(edit, [this, product, reload] { return this->edit(product, reload); });
    // The task is dropped without being awaited: a QCoro task starts at once and runs on without
    // its handle. remove() therefore handles its own errors.
    connect(remove, &QPushButton::clicked, this, [this, product] { this->remove(product); });
    new ClickFilter(minimum, [this, reload] { changeMinimum(reload); });
    return view;
}

// The product is taken by value, so the coroutine's frame keeps it through the wait. A cancelled
// form causes no reload, and alive is tested first because reload belongs to a dialog that may
// have closed meanwhile.
QCoro::Task<void> ProductDialog::edit(QJsonObject product, Loader::Reload reload) {
    auto alive = guard(this);
    const bool saved = co_await productDialog(this, *m_state, product);
    if (alive && saved)
        co_await reload();
}

// Asks first, then deletes. Both the dialog and the state may go while the question is open, so
// both are checked before the request, and the dialog again after it. Past that point the request
// no longer depends on the dialog, except for showing its outcome.
QCoro::Task<void> ProductDialog::remove(QJsonObject product) {
    auto alive = guard(this);
    QPointer<ManagerState> state = m_state;
    const QString name = json::text(product.value(QLatin1String("name")));
    const bool yes = co_await confirm(this, QStringLiteral("Delete ") + name + QStringLiteral("?"),
                                      QStringLiteral("It disappears from lists and new bills. Past bills and the stock history keep it."),
                                      QStringLiteral("Delete"), true);
    if (!alive || !yes || !state)
        co_return;
    try {
        co_await state->api().del(state->b() + QStringLiteral("/products/") + QString::number(m_id));
    } catch (...) {
        // A delete the service refused is said: the product is still there.
        if (alive)
            showError(this, std::current_exception());
        co_return;
    }
    if (alive)
        DialogHost::finish(this, true);
}

std::optional<QString> minimumProblem(const QString& text) {
    // Decimals as people type them: 5, 2.5, .5 and 5. alike; never below 0.
    static const QRegularExpression number(QString::fromUtf8("^(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!number.match(text).hasMatch())
        return QString::fromUtf8("Enter a number, for example 5 (0 for no alert).");
    return std::nullopt;
}

// Asks for the new minimum, with the branch's name in the label since the value is kept per
// branch, and reloads only after a save. Without a selected branch the label says "this branch".
QCoro::Task<void> ProductDialog::changeMinimum(Loader::Reload reload) {
    auto alive = guard(this);
    QPointer<ManagerState> state = m_state;
    const auto branch = state->branch();
    const QString where = branch ? json::text(branch->value(QLatin1String("name"))) : QStringLiteral("this branch");
    AskOptions options;
    options.keyboardType = KeyboardType::Decimal;
    options.validate = minimumProblem;
    const qint64 id = m_id;
    // Every argument is a named value: GCC 12 frees the temporaries of a co_await expression twice.
    const QString label = QString::fromUtf8("Minimum at ") + where + QString::fromUtf8(" (0 = no alert)");
    const QString title = QStringLiteral("Alert when stock falls to");
    // A plain function that starts saveMinimum(), whose frame keeps its own copies. It captures
    // the weak state and the id but not the dialog, so a save under way needs nothing from this
    // object.
    std::function<QCoro::Task<void>(QString)> save = [state, id](QString text) {
        return saveMinimum(state, id, std::move(text));
    };
    const bool saved = co_await askAndSave(this, label, save, title, options);
    if (alive && saved)
        co_await reload();
}

// The width matches the fixed 680 of the dialog itself. The result of showDialog is dropped, so a
// caller can't tell a delete from a plain close and must refresh its own list either way.
QCoro::Task<void> ProductDialog::open(QWidget* context, ManagerState& state, qint64 id) {
    auto* dialog = new ProductDialog(state, id, context);
    DialogOptions options;
    options.width = 680;
    options.scrimCloses = true;
    options.title = QStringLiteral("Product");
    co_await showDialog<QVariant>(context, dialog, options);
}

}  // namespace tavimo
