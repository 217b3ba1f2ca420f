/*
 * Lists a branch's purchases as a two-level tree and holds the dialog that records a new purchase
 * or corrects an old one. The tab's Loader fetches and checks the reply, then build() turns it
 * into a model that a delegate paints by hand; clicking an edit row opens the dialog and loads the
 * list again after a save. The dialog keeps its lines as typed text in m_lines, from which the
 * rows, the total and the request body are all derived. Every change to the lines ends in
 * refresh(), which brings the total and the save button up to date.
 */
#include "manager/catalogue/purchases_tab.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/catalogue/catalogue_text.h"
#include "api/json_fields.h"
#include "manager/catalogue/product_picker.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_errors.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/page.h"
#include "money/money.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"

#include <QJsonObject>
#include <QJsonArray>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

namespace tavimo {

namespace {

constexpr int kPurchaseRole = Qt::UserRole + 1;
// Set on the right-hand cell of an edit row alone and holds the whole purchase. Its presence tells
// both the delegate and the click handler that the row is the button, and its value is what the
// dialog opens with.
constexpr int kEditRole = Qt::UserRole + 2;

// Money::parse throws on a malformed amount. build() can call this freely because loadPurchases()
// has already parsed the same fields and failed the load if one was bad.
QString moneyText(const QJsonValue& value, const QString& currency) {
    return Money::parse(json::text(value), currency).format();
}

// A purchase in bold over its date and lines; opened, its lines under it; the totals at the right.
class PurchaseDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Column 0 is stretched by the header, so a width of 0 does no harm there; only column 1 is
    // sized from this hint. Heights tell the levels apart: 60 for a purchase, 48 for the rows
    // under it.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        int width = 0;
        if (index.data(kEditRole).isValid()) {
            // The button's width does not depend on the box, so an empty one will do. The 4 and 12
            // are the margins that paint() takes off the cell, without which the label would not
            // fit.
            width = editButtonRect(QRect(), index.data().toString()).width() + 4 + 12;
        } else if (index.column() == 1) {  // the totals' column is as wide as its widest text
            // Measured in the larger font of a purchase's own total, so the smaller line totals in
            // the same column fit as well.
            QFont bold = ThemeData::font(TextRole::BodyLarge);
            bold.setWeight(QFont::Bold);
            width = QFontMetrics(bold).horizontalAdvance(index.data().toString()) + 24 + 22;
        }
        return {width, index.parent().isValid() ? 48 : 60};
    }

    // Draws the whole cell itself and never calls the base class, so icon, alignment, colour and
    // font from the model count only where they are read here. Each early return must restore the
    // painter first.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ThemeData& theme = ThemeScope::of(option.widget);
        const bool head = !index.parent().isValid();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A divider goes above each purchase but the first. Column 0 starts its line at x 0
        // instead of the cell's left edge, so that it also crosses the indentation; column 1 draws
        // the rest of the line.
        if (head && index.row() > 0 && index.column() == 0) {
            painter->setPen(theme.colors.outlineVariant);
            painter->drawLine(QPoint(0, option.rect.top()), option.rect.topRight());
        } else if (head && index.row() > 0) {
            painter->setPen(theme.colors.outlineVariant);
            painter->drawLine(option.rect.topLeft(), option.rect.topRight());
        }
        QRect box = option.rect.adjusted(4, 0, -12, 0);
        if (index.data(kEditRole).isValid()) {
            paintEditButton(painter, theme, box, index.data().toString());
            painter->restore();
            return;
        }
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull() && index.column() == 0) {
            icon.paint(painter, QRect(box.left(), box.center().y() - 11, 22, 22));
            // The icon's 22 pixels and a gap of 12 make the 34 by which the text moves right.
            box.setLeft(box.left() + 34);
        }
        // The model packs two texts into one cell, separated by a line break: the name above, the
        // details below. Totals have a single text and are centred vertically instead.
        const QStringList lines = index.data().toString().split(QLatin1Char('\n'));
        QFont first = ThemeData::font(head ? TextRole::BodyLarge : TextRole::BodyMedium);
        first.setWeight(head || index.column() == 1 ? QFont::Bold : QFont::DemiBold);
        const QColor ink = index.data(Qt::ForegroundRole).canConvert<QBrush>()
                               ? index.data(Qt::ForegroundRole).value<QBrush>().color()
                               : theme.colors.onSurface;
        const Qt::Alignment side = index.column() == 1 ? Qt::AlignRight : Qt::AlignLeft;
        if (lines.size() < 2) {
            painter->setFont(first);
            painter->setPen(ink);
            painter->drawText(box, side | Qt::AlignVCenter, lines.value(0));
        } else {
            const QFont small = ThemeData::font(TextRole::BodySmall);
            painter->setFont(first);
            painter->setPen(ink);
            // The upper text sits at the bottom of its half and the lower one at the top of its
            // own, so they meet at the middle. In a row 60 high the upper box runs from 6 for 26
            // pixels, and the lower one starts at 31 for 24.
            painter->drawText(QRect(box.left(), box.top() + 6, box.width(), box.height() / 2 - 4), side | Qt::AlignBottom,
                              QFontMetrics(first).elidedText(lines[0], Qt::ElideRight, box.width()));
            painter->setFont(small);
            painter->setPen(theme.colors.onSurfaceVariant);
            painter->drawText(QRect(box.left(), box.center().y() + 2, box.width(), box.height() / 2 - 6), side | Qt::AlignTop,
                              QFontMetrics(small).elidedText(lines[1], Qt::ElideRight, box.width()));
        }
        painter->restore();
    }

    // Where the outlined "Edit purchase" button sits in its row: at the right, as wide as its label.
    static QRect editButtonRect(const QRect& box, const QString& label) {
        QFont font = ThemeData::font(TextRole::LabelLarge);
        font.setWeight(QFont::DemiBold);
        // The label, an icon of 18, a gap of 8 and 16 of padding at either end: a label 100 wide
        // gives a button of 158. paintEditButton() places its icon and label by the same numbers,
        // so they must change together.
        const int width = QFontMetrics(font).horizontalAdvance(label) + 18 + 8 + 2 * 16;
        return QRect(box.right() - width, box.center().y() - 18, width, 36);
    }

private:
    static void paintEditButton(QPainter* painter, const ThemeData& theme, const QRect& box, const QString& label) {
        const QRect button = editButtonRect(box, label);
        painter->setPen(QPen(theme.colors.outline, 1));
        painter->setBrush(Qt::NoBrush);
        // Moved in by half a pixel so that the one-pixel outline falls on whole pixels and stays
        // sharp. A radius of half the height makes the ends round.
        painter->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), button.height() / 2.0,
                                 button.height() / 2.0);
        Icons::paint(*painter, QRectF(button.left() + 16, button.center().y() - 9, 18, 18), QStringLiteral("edit"),
                     theme.colors.primary);
        QFont font = ThemeData::font(TextRole::LabelLarge);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(theme.colors.primary);
        painter->drawText(button.adjusted(16 + 18 + 8, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
};

}  // namespace

// A missing supplier is named as such, while a missing reference is left out together with its
// dot.
QString PurchasesTab::title(const QJsonObject& p) {
    QString text = json::optionalText(p.value(QLatin1String("supplier"))).value_or(QStringLiteral("No supplier"));
    if (const auto ref = json::optionalText(p.value(QLatin1String("reference"))))
        text += QStringLiteral(" \u00b7 ") + *ref;
    return text;
}

QString PurchasesTab::subtitle(const QJsonObject& p) {
    // Counts the lines of the purchase, not the units bought: one line of 12 bottles reads 1
    // product.
    const qsizetype count = p.value(QLatin1String("items")).toArray().size();
    QString text = Fmt::date(p.value(QLatin1String("date"))) + QStringLiteral(" \u00b7 ") + QString::number(count) +
                   (count == 1 ? QStringLiteral(" product") : QStringLiteral(" products"));
    // The expense id may be null or absent, and QJsonObject gives two different values for these,
    // so both are tested.
    if (!p.value(QLatin1String("expenseId")).isNull() && !p.value(QLatin1String("expenseId")).isUndefined())
        text += QStringLiteral(" \u00b7 in Expenses");
    return text;
}

namespace {

// Takes the state as a pointer, which the coroutine keeps in its own frame across the wait; the
// state itself must outlive the request. With no branch selected, the id sent is 0.
QCoro::Task<QJsonObject> loadPurchases(ManagerState* app) {
    Query branch;
    branch.append({QStringLiteral("branchId"), QString::number(app->branchId().value_or(0))});
    const QJsonObject reply = co_await app->api().get(app->b() + QStringLiteral("/purchases"), branch);
    // Every amount is read here: a malformed one fails the load, never the page.
    for (const QJsonObject& p : json::objects(reply.value(QLatin1String("purchases")))) {
        // The parsed value is thrown away: the call is here only for the exception it raises. An
        // amount that build() starts to show must be checked here too.
        Money::parse(json::text(p.value(QLatin1String("total"))), app->currency());
        for (const QJsonObject& item : json::objects(p.value(QLatin1String("items")))) {
            Money::parse(json::text(item.value(QLatin1String("unitCost"))), app->currency());
            Money::parse(json::text(item.value(QLatin1String("total"))), app->currency());
        }
    }
    co_return reply;
}

}  // namespace

PurchasesTab::PurchasesTab(ManagerState& state, QVariant identity, QWidget* parent) : QWidget(parent), m_state(&state) {
    setObjectName(QStringLiteral("purchasesTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ManagerState* app = m_state;
    // The first function fetches and the second turns the reply into the widget to show. The
    // reload handle passed to build() is what lets a saved edit fetch the list again.
    m_loader = new Loader(
        [app] { return loadPurchases(app); },
        [this](QWidget* p, const QJsonObject& reply, Loader::Reload reload) { return build(p, reply, reload); },
        identity, this);
    column->addWidget(m_loader);
}

// Found by the object name set in build(), so the two must match. It is null until a reply has
// been built, and also when the branch has no purchases.
QTreeView* PurchasesTab::tree() const {
    return findChild<QTreeView*>(QStringLiteral("purchases"));
}

QWidget* PurchasesTab::build(QWidget* parent, const QJsonObject& reply, Loader::Reload reload) {
    const QList<QJsonObject> purchases = json::objects(reply.value(QLatin1String("purchases")));
    if (purchases.isEmpty())
        return new EmptyState(QStringLiteral("local_shipping"), QStringLiteral("No purchases yet"),
                              QStringLiteral("Record stock you buy: it is added to this branch at once."), nullptr,
                              SalonObject::Spray, parent);
    const ThemeData& theme = ThemeScope::of(this);
    const QString currency = m_state->currency();
    // Without this right no edit rows are added, and so the click handler below finds nothing to
    // open.
    const bool mayEdit = m_state->can(QStringLiteral("inventory.manage"));
    auto* card = new QFrame(parent);
    card->setProperty("card", true);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(8, 8, 8, 8);
    // A view does not own its model, so the card is made the parent and both go together when the
    // list is replaced. The delegate is parented to the tree for the same reason.
    auto* model = new QStandardItemModel(card);
    QFont bold = ThemeData::font(TextRole::BodyMedium);
    bold.setWeight(QFont::Bold);
    for (const QJsonObject& p : purchases) {
        auto* head = new QStandardItem(Icons::icon(QStringLiteral("local_shipping"), theme.colors.primary),
                                       title(p) + QLatin1Char('\n') + subtitle(p));
        head->setData(p, kPurchaseRole);
        head->setEditable(false);
        auto* total = new QStandardItem(moneyText(p.value(QLatin1String("total")), currency));
        total->setFont(bold);
        total->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        total->setEditable(false);
        // Each product becomes a child row, and children hang on the first cell of the purchase's
        // row. The line break parts the name from the quantity and unit cost for the delegate.
        for (const QJsonObject& item : json::objects(p.value(QLatin1String("items")))) {
            auto* line = new QStandardItem(json::text(item.value(QLatin1String("product"))) + QLatin1Char('\n') +
                                           _qty(item.value(QLatin1String("quantity"))) + QStringLiteral(" \u00d7 ") +
                                           moneyText(item.value(QLatin1String("unitCost")), currency));
            line->setEditable(false);
            auto* lineTotal = new QStandardItem(moneyText(item.value(QLatin1String("total")), currency));
            lineTotal->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            lineTotal->setEditable(false);
            head->appendRow({line, lineTotal});
        }
        if (mayEdit) {
            // The edit row is the last child, so it shows only when the purchase is opened. Its
            // first cell is empty; the second one has the label and the purchase.
            auto* edit = new QStandardItem(QString());
            edit->setEditable(false);
            auto* button = new QStandardItem(QStringLiteral("Edit purchase"));
            button->setData(p, kEditRole);
            button->setForeground(theme.colors.primary);
            button->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            button->setEditable(false);
            head->appendRow({edit, button});
        }
        model->appendRow({head, total});
    }
    auto* tree = new QTreeView(card);
    tree->setObjectName(QStringLiteral("purchases"));
    tree->setModel(model);
    tree->setHeaderHidden(true);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setSelectionMode(QAbstractItemView::NoSelection);
    // A click already opens and closes a purchase in the handler below, and the tree's own
    // double-click toggle would flip it once more.
    tree->setExpandsOnDoubleClick(false);
    // The last column would otherwise take up spare width; it has to keep the width that the
    // delegate reports, leaving the remainder to the stretched first column.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tree->setIconSize(QSize(22, 22));
    tree->setItemDelegate(new PurchaseDelegate(tree));
    // Rows are 60 or 48 high, and uniform heights would make the tree use one height for all of
    // them.
    tree->setUniformRowHeights(false);
    tree->setIndentation(24);
    inner->addWidget(tree);
    ManagerState* app = m_state;
    connect(tree, &QTreeView::clicked, this, [this, tree, app, reload](const QModelIndex& index) {
        // Rows are expanded through their first cell, so a click on the total has to be moved
        // there to toggle the purchase as well.
        const QModelIndex first = index.siblingAtColumn(0);
        if (!first.parent().isValid()) {
            tree->setExpanded(first, !tree->isExpanded(first));
            return;
        }
        // Read from column 1 whichever cell was clicked, so the whole edit row acts as the button.
        // Product rows have no such value and ignore the click.
        const QVariant edit = index.siblingAtColumn(1).data(kEditRole);
        if (!edit.isValid())
            return;
        // Captures nothing and gets everything as parameters: those are copied into the
        // coroutine's frame, while captures would be gone with the lambda object after the first
        // suspension.
        [](QWidget* self, ManagerState* state, QJsonObject purchase, Loader::Reload again) -> QCoro::Task<void> {
            auto alive = guard(self);
            const bool saved = co_await PurchaseDialog::open(self, *state, purchase);
            // The tab may have been replaced while the dialog was open, so it must still live
            // before its list is loaded again.
            if (alive && saved)
                co_await again();
        }(this, app, edit.toJsonObject(), reload);
    });
    return card;
}

// ---- purchase dialog ----

PurchaseDialog::PurchaseDialog(ManagerState& state, std::optional<QJsonObject> purchase, QWidget* parent)
    : QWidget(parent), m_state(&state), m_pu(std::move(purchase)), m_expense(!m_pu) {
    setObjectName(QStringLiteral("purchaseDialog"));
    // A new purchase reads from an empty object: the lookups below then find no supplier id, no
    // reference and no lines, and need no branch of their own.
    const QJsonObject pu = m_pu.value_or(QJsonObject());
    const ThemeData& theme = ThemeScope::of(parent);
    const auto branch = state.branch();
    auto* frame = new DialogFrame(
        m_pu ? QStringLiteral("Edit purchase of ") + Fmt::date(pu.value(QLatin1String("date")))
             : QStringLiteral("Purchase for ") +
                   (branch ? json::text(branch->value(QLatin1String("name"))) : QStringLiteral("this branch")),
        this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(frame);
    QVBoxLayout* body = frame->body();

    auto* top = new QWidget(frame);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(12);
    m_supplier = new FormDropDown(QStringLiteral("Supplier"), top);
    m_supplier->addItem(QVariant(), QStringLiteral("None"));
    // The purchase's own supplier is added at once, so that the field shows it while the full list
    // is still loading.
    if (const auto id = json::id(pu.value(QLatin1String("supplierId"))))
        m_supplier->addItem(*id, json::text(pu.value(QLatin1String("supplier"))));
    m_supplier->setValue(json::id(pu.value(QLatin1String("supplierId"))) ? QVariant(*json::id(pu.value(QLatin1String("supplierId"))))
                                                                     : QVariant());
    // None has an invalid value and is picked by its position, which relies on it being added
    // first.
    if (!m_supplier->value().isValid())
        m_supplier->input()->setCurrentIndex(0);
    m_ref = new FormField(QStringLiteral("Supplier bill no. (optional)"), top);
    m_ref->setText(json::text(pu.value(QLatin1String("reference"))));
    topRow->addWidget(m_supplier, 1);
    topRow->addWidget(m_ref, 1);
    // The style can change the size of the fields, and it applies once they are polished; a height
    // taken earlier could be too small.
    top->ensurePolished();
    top->setMinimumHeight(top->sizeHint().height());
    body->addWidget(top);

    for (const QJsonObject& item : json::objects(pu.value(QLatin1String("items")))) {
        Line line;
        // Gives a recorded item the shape of a product from the picker, so rebuildLines() and
        // body() can read the name and id of either in the same way.
        line.product = QJsonObject{{QStringLiteral("id"), item.value(QLatin1String("productId"))},
                                   {QStringLiteral("name"), item.value(QLatin1String("product"))},
                                   {QStringLiteral("purchasePrice"), item.value(QLatin1String("unitCost"))}};
        line.qty = _qty(item.value(QLatin1String("quantity")));
        try {
            line.cost = Money::parse(json::text(item.value(QLatin1String("unitCost"))), state.currency()).toApi();
        } catch (const MoneyFormatError&) {
            // A cost that cannot be parsed starts as zero instead of stopping the dialog from
            // opening.
            line.cost = QStringLiteral("0.00");
        }
        m_lines << line;
    }
    m_linesBox = new QWidget(frame);
    m_linesColumn = new QVBoxLayout(m_linesBox);
    m_linesColumn->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_linesBox);
    auto* add = new QPushButton(Icons::icon(QStringLiteral("add"), theme.colors.primary), QStringLiteral("Add product"), frame);
    add->setObjectName(QStringLiteral("addProduct"));
    add->setProperty("variant", QStringLiteral("text"));
    body->addWidget(add, 0, Qt::AlignLeft);
    runOnPress(add, [this] { return addProduct(); });
    auto* divider = new QFrame(frame);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme.colors.outlineVariant.name(QColor::HexArgb)));
    body->addWidget(divider);

    // When the purchase already has an expense, the switch and the payment methods are not made at
    // all. This is why the other methods test both pointers before using them.
    const bool hasExpense = m_pu && !pu.value(QLatin1String("expenseId")).isNull() &&
                            !pu.value(QLatin1String("expenseId")).isUndefined();
    if (m_pu) {
        auto* note = new QLabel(hasExpense ? QStringLiteral("Stock changes by the difference. The expense in Expenses is updated "
                                                            "to the new total (removed if the total is \u20b90).")
                                           : QStringLiteral("Stock changes by the difference from what was recorded."),
                                frame);
        note->setWordWrap(true);
        note->setFont(ThemeData::font(TextRole::BodySmall));
        note->setProperty("tone", QStringLiteral("muted"));
        body->addWidget(note);
    }
    if (!hasExpense) {
        m_expenseSwitch = new QCheckBox(QStringLiteral("Record as an expense"), frame);
        m_expenseSwitch->setProperty("switch", true);
        m_expenseSwitch->setAccessibleName(m_expenseSwitch->text());
        // Set before toggled is connected, so setExpense() does not run yet. The payment methods
        // get their first visibility from refresh(), at the end of the constructor.
        m_expenseSwitch->setChecked(m_expense);
        body->addWidget(m_expenseSwitch);
        auto* line = new QLabel(QStringLiteral("Adds it to Expenses (Product purchases) so profit is right. Turn off if you "
                                               "will add the bill yourself."),
                                frame);
        line->setWordWrap(true);
        line->setFont(ThemeData::font(TextRole::BodySmall));
        line->setProperty("tone", QStringLiteral("muted"));
        body->addWidget(line);
        // The drawer is a choice of this dialog only: body() sends it as cash together with a
        // separate flag.
        m_methods = new SegmentedChoice({{QStringLiteral("cash_drawer"), QStringLiteral("Cash from the drawer")},
                                         {QStringLiteral("cash"), QStringLiteral("Cash")},
                                         {QStringLiteral("upi"), QStringLiteral("UPI")},
                                         {QStringLiteral("bank_transfer"), QStringLiteral("Bank")},
                                         {QStringLiteral("credit"), QStringLiteral("Pay later")}},
                                        m_method, frame);
        m_methods->setObjectName(QStringLiteral("paymentMethod"));
        body->addWidget(m_methods);
        connect(m_expenseSwitch, &QCheckBox::toggled, this, [this](bool on) { setExpense(on); });
        connect(m_methods, &SegmentedChoice::changed, this, [this](const QString& method) { m_method = method; });
    }
    m_total = new QLabel(frame);
    m_total->setObjectName(QStringLiteral("purchaseTotal"));
    QFont bold = ThemeData::font(TextRole::TitleMedium);
    bold.setWeight(QFont::Bold);
    m_total->setFont(bold);
    body->addWidget(m_total);

    QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    m_save = frame->addButton(m_pu ? QStringLiteral("Save changes") : QStringLiteral("Add to stock"), DialogFrame::Role::Confirm);
    connect(cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // Comes last because it ends in refresh(), which writes to the total label and the save
    // button. The supplier list then loads in the background while the dialog can already be used.
    rebuildLines();
    loadSuppliers();
}

// Serves the switch and direct calls alike. Changing the switch emits toggled and enters here
// again, but by then its state equals the value, so it ends after one round.
void PurchaseDialog::setExpense(bool on) {
    m_expense = on;
    if (m_expenseSwitch && m_expenseSwitch->isChecked() != on)
        m_expenseSwitch->setChecked(on);
    if (m_methods)
        m_methods->setVisible(on);
}

// The method is kept even when the choice is not shown, since body() reads m_method and not the
// widget.
void PurchaseDialog::setMethod(const QString& method) {
    m_method = method;
    if (m_methods)
        m_methods->setValue(method);
}

// Starts with a quantity of 1 at the product's purchase price, or at 0.00 if that price cannot be
// parsed. Lines are not merged: a product picked twice gives two lines, and both are sent.
void PurchaseDialog::addLine(const QJsonObject& product) {
    QString cost = QStringLiteral("0.00");
    try {
        cost = m_state->money(json::text(product.value(QLatin1String("purchasePrice")))).toApi();
    } catch (const MoneyFormatError&) {
    }
    m_lines << Line{product, QStringLiteral("1"), cost};
    rebuildLines();
}

// An index outside the list is ignored. The rows are built again because their fields take their
// text from m_lines only when they are created.
void PurchaseDialog::setLine(int index, const QString& qty, const QString& cost) {
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines[index].qty = qty;
    m_lines[index].cost = cost;
    rebuildLines();
}

// The lines are few and typed into, so each is a row of its own; a removed line rebuilds the rows.
void PurchaseDialog::rebuildLines() {
    // takeAt() hands over the layout item but not its widget, so both are deleted. The widgets go
    // at once, which is why this must not run inside a signal sent by one of the rows.
    while (QLayoutItem* item = m_linesColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ThemeData& theme = ThemeScope::of(this);
    // Used by the headings and the rows alike; together with the same spacing and stretch, this
    // keeps the labels above their fields.
    constexpr int qtyWidth = 90, costWidth = 140, removeWidth = 28;
    if (!m_lines.isEmpty()) {
        // The fields start filled, so their placeholders never show: the columns are named above them.
        auto* heads = new QWidget(m_linesBox);
        heads->setObjectName(QStringLiteral("purchaseLineLabels"));
        auto* headRow = new QHBoxLayout(heads);
        headRow->setContentsMargins(0, 0, 0, 0);
        headRow->setSpacing(10);
        const auto label = [heads](const QString& text, const QString& name) {
            auto* view = new QLabel(text, heads);
            view->setObjectName(name);
            view->setFont(ThemeData::font(TextRole::LabelMedium));
            view->setProperty("tone", QStringLiteral("muted"));
            return view;
        };
        // Empty views where the line has its name and its remove button, so the labels line up over the fields.
        headRow->addWidget(new QWidget(heads), 3);
        QLabel* qty = label(QStringLiteral("Qty"), QStringLiteral("qtyLabel"));
        qty->setFixedWidth(qtyWidth);
        headRow->addWidget(qty);
        QLabel* cost = label(QStringLiteral("Cost each (\u20b9)"), QStringLiteral("costLabel"));
        cost->setFixedWidth(costWidth);
        headRow->addWidget(cost);
        auto* removeRoom = new QWidget(heads);
        removeRoom->setFixedWidth(removeWidth);
        headRow->addWidget(removeRoom);
        m_linesColumn->addWidget(heads);
        heads->show();
    }
    for (int i = 0; i < m_lines.size(); ++i) {
        auto* rowBox = new QWidget(m_linesBox);
        rowBox->setObjectName(QStringLiteral("purchaseLine"));
        auto* row = new QHBoxLayout(rowBox);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(10);
        auto* name = new QLabel(json::text(m_lines[i].product.value(QLatin1String("name"))), rowBox);
        QFont semi = ThemeData::font(TextRole::BodyMedium);
        semi.setWeight(QFont::DemiBold);
        name->setFont(semi);
        // A label otherwise guesses the format, and a product name that looks like markup would be
        // shown as rich text.
        name->setTextFormat(Qt::PlainText);
        row->addWidget(name, 3);
        // Plain fields, named by what they hold: a row is one line high.
        auto* qty = new QLineEdit(m_lines[i].qty, rowBox);
        qty->setAccessibleName(QStringLiteral("Qty"));
        qty->setPlaceholderText(QStringLiteral("Qty"));
        qty->setToolTip(QStringLiteral("Qty"));
        qty->setFixedWidth(qtyWidth);
        row->addWidget(qty);
        auto* cost = new QLineEdit(m_lines[i].cost, rowBox);
        cost->setAccessibleName(QStringLiteral("Cost each (\u20b9)"));
        cost->setPlaceholderText(QStringLiteral("Cost each (\u20b9)"));
        cost->setToolTip(QStringLiteral("Cost each (\u20b9)"));
        cost->setFixedWidth(costWidth);
        row->addWidget(cost);
        auto* remove = new QToolButton(rowBox);
        remove->setObjectName(QStringLiteral("removeLine"));
        remove->setAccessibleName(QStringLiteral("Remove"));
        remove->setIcon(Icons::icon(QStringLiteral("close"), theme.colors.onSurfaceVariant));
        remove->setAutoRaise(true);
        remove->setFixedWidth(removeWidth);
        row->addWidget(remove);
        // Keeps the text exactly as typed, even when it is no number yet. Only refresh() follows,
        // not a rebuild, so the field keeps its focus and cursor.
        connect(qty, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            m_lines[i].qty = text;
            refresh();
        });
        connect(cost, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            m_lines[i].cost = text;
            refresh();
        });
        connect(remove, &QToolButton::clicked, this, [this, i] {
            m_lines.removeAt(i);
            // Queued because the rebuild deletes the very button whose click is still being
            // handled.
            QMetaObject::invokeMethod(this, [this] { rebuildLines(); }, Qt::QueuedConnection);
            refresh();
        });
        m_linesColumn->addWidget(rowBox);
        // The card is fitted to the content's height for its width; rows added later must not be
        // squeezed below their own height.
        rowBox->show();
    }
    refresh();
}

// Gives the sum in minor units. Each line is rounded before it is added: 2.5 at 99.99 is 24997.5,
// which becomes 24998, so two such lines make 49996 and not 49995.
qint64 PurchaseDialog::total() const {
    qint64 sum = 0;
    for (const Line& line : m_lines) {
        const std::optional<Money> cost = Money::tryParseInput(line.cost, m_state->currency());
        bool ok = false;
        const double qty = line.qty.trimmed().toDouble(&ok);
        const double share = double(cost ? cost->minor() : 0) * (ok ? qty : 0.0);
        sum += qint64(std::round(share));  // halves away from zero
    }
    return sum;
}

void PurchaseDialog::refresh() {
    m_total->setText(QStringLiteral("Total ") + Money(total(), m_state->currency()).format());
    // Saving needs at least one line and no request under way. Whether the quantities make sense
    // is not tested here.
    m_save->setEnabled(!m_busy && !m_lines.isEmpty());
    if (m_methods)
        m_methods->setVisible(m_expense);
}

JsonBody PurchaseDialog::body() const {
    JsonBody body;
    const QVariant supplier = m_supplier->value();
    // Sent as null when there is no supplier, so that an edit can also take the supplier off a
    // purchase.
    body.insert(QStringLiteral("supplierId"), supplier.isValid() ? QJsonValue(supplier.toLongLong()) : QJsonValue(QJsonValue::Null));
    const QString ref = m_ref->text().trimmed();
    // An empty reference is left out of a new purchase, but sent as null in an edit, where leaving
    // it out would not say that it was cleared.
    if (!ref.isEmpty() || m_pu)
        body.insert(QStringLiteral("reference"), ref.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ref));
    QList<JsonBody> items;
    for (const Line& line : m_lines) {
        const std::optional<Money> cost = Money::tryParseInput(line.cost, m_state->currency());
        JsonBody item;
        item.insert(QStringLiteral("productId"), line.product.value(QLatin1String("id")));
        // The quantity goes out as typed apart from outer spaces, so the service judges it, while
        // a cost that cannot be read goes out as 0, as total() counts it.
        item.insert(QStringLiteral("quantity"), line.qty.trimmed());
        item.insert(QStringLiteral("unitCost"), cost ? cost->toApi() : QStringLiteral("0"));
        items << item;
    }
    body.insert(QStringLiteral("items"), items);
    // Without the switch the purchase already has its expense, and no second one is asked for.
    const bool expense = m_expense && m_expenseSwitch;
    body.insert(QStringLiteral("recordExpense"), expense);
    // With the expense on, cash_drawer is sent as cash with fromCashRegister true, and plain cash
    // as cash with it false. With the expense off the method is still sent, but the flag stays
    // false.
    body.insert(QStringLiteral("paymentMethod"), m_method == QLatin1String("cash_drawer") ? QStringLiteral("cash") : m_method);
    body.insert(QStringLiteral("fromCashRegister"), expense && m_method == QLatin1String("cash_drawer"));
    return body;
}

QCoro::Task<void> PurchaseDialog::loadSuppliers() {
    auto alive = guard(this);
    QPointer<ManagerState> state = m_state;
    QJsonObject reply;
    try {
        reply = co_await state->api().get(state->b() + QStringLiteral("/suppliers"));
    } catch (...) {
        co_return;  // the drop-down keeps "None"
    }
    if (!alive)
        co_return;
    // Read after the reply has come, so a supplier chosen while the list was loading is kept.
    const QVariant chosen = m_supplier->value();
    QList<FormDropDown::Item> items{{QVariant(), QStringLiteral("None")}};
    // None is in the new list from the start, so it counts as kept. Otherwise the chosen id has to
    // turn up among the suppliers.
    bool kept = !chosen.isValid();
    for (const QJsonObject& s : json::objects(reply.value(QLatin1String("suppliers")))) {
        items.append({json::id(s.value(QLatin1String("id"))).value_or(-1), json::text(s.value(QLatin1String("name")))});
        kept = kept || json::id(s.value(QLatin1String("id"))).value_or(-1) == chosen.toLongLong();
    }
    if (!kept)  // a removed supplier still named on this purchase
        items.append({chosen, m_supplier->currentText()});
    // Replaces all entries, which is why the name of a supplier no longer listed was read from the
    // drop-down before this.
    m_supplier->setItems(items);
    m_supplier->setValue(chosen);
    if (!chosen.isValid())
        m_supplier->input()->setCurrentIndex(0);
}

QCoro::Task<void> PurchaseDialog::addProduct() {
    auto alive = guard(this);
    // Uses the picker that offers every product of the branch, since stock can be bought for one
    // that is not on sale. Cancelling it gives no product and adds no line.
    const std::optional<QJsonObject> product = co_await pickStockProduct(this, *m_state);
    if (alive && product)
        addLine(*product);
}

// Takes the stored exception and throws it again, so that the handlers can tell a service refusal
// with field texts from any other failure.
void PurchaseDialog::showRefusal(std::exception_ptr failure) {
    const FieldInputs inputs{{QStringLiteral("supplierId"), m_supplier}, {QStringLiteral("reference"), m_ref}};
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        showFieldErrors(inputs, error.fields());
        // A line's texts name its product; what has no input at all is said as it came.
        QStringList note;
        for (const auto& [key, text] : error.fields().entries()) {
            // A key such as items.1.quantity has three parts, and its 1 points to the second line,
            // so the text is put after that product's name. This relies on body() sending the
            // items in the order of m_lines. Keys of another shape, or with an index outside the
            // list, add their text alone.
            const QStringList parts = key.split(QLatin1Char('.'));
            bool isNumber = false;
            const int index = parts.size() == 3 && parts[0] == QLatin1String("items") ? parts[1].toInt(&isNumber) : -1;
            if (isNumber && index >= 0 && index < m_lines.size())
                note << json::text(m_lines[index].product.value(QLatin1String("name"))) + QStringLiteral(": ") + text;
            else if (key != QLatin1String("supplierId") && key != QLatin1String("reference"))
                note << text;
        }
        // With no texts collected, as when only the supplier or reference was refused, the general
        // message of the error is shown beside the marks on the fields.
        showError(this, note.isEmpty() ? error.message() : note.join(QLatin1Char(' ')));
    } catch (...) {
        showError(this, failure);
    }
}

QCoro::Task<void> PurchaseDialog::save() {
    // A second press during a request, or one without lines, does nothing, even if it does not
    // come through the disabled button.
    if (m_busy || m_lines.isEmpty())
        co_return;
    auto alive = guard(this);
    QPointer<ManagerState> state = m_state;
    m_busy = true;
    refresh();
    // Taken once, before the first wait, so the key and the request are made from the same content
    // whatever is typed meanwhile.
    const JsonBody sent = body();
    // Both handlers store the failure here, so one path below ends the busy state and reports it.
    std::exception_ptr failure;
    try {
        if (m_pu) {
            co_await state->api().patch(state->b() + QStringLiteral("/purchases/") +
                                            QString::number(json::id(m_pu->value(QLatin1String("id"))).value_or(-1)),
                                        sent);
        } else {
            // A new key per press, except after a press that got no definite answer: that one may have added
            // the stock already, and the same key gets its answer instead of a second purchase.
            m_lastKey = m_key->keyFor(sent);
            const QString path = state->br() + QStringLiteral("/purchases");
            co_await state->api().post(path, sent, m_lastKey);
            m_key->answered();
        }
    } catch (const ApiException& error) {
        if (!m_pu)
            m_key->failed(error);
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // Cleared for success and failure alike. After a failure the dialog stays open with its lines
    // as typed, and refresh() lets the user press save again.
    m_busy = false;
    refresh();
    if (failure) {
        showRefusal(failure);
        emit saveEnded();
        co_return;
    }
    clearErrorNotes(this);  // a failure said before no longer holds
    showToast(this, m_pu ? QStringLiteral("Purchase corrected") : QStringLiteral("Stock added"));
    // Ends the dialog with the true that open() returns. The toast comes before it because it
    // takes this dialog as its context.
    DialogHost::finish(this, true);
}

QCoro::Task<bool> PurchaseDialog::open(QWidget* context, ManagerState& state, std::optional<QJsonObject> purchase) {
    auto* dialog = new PurchaseDialog(state, std::move(purchase), context);
    DialogOptions options;
    options.width = 620;
    options.title = QStringLiteral("Purchase");
    // A dialog dismissed without a result gives false, so callers load their list again only after
    // a real save.
    co_return (co_await showDialog<bool>(context, dialog, options)).value_or(false);
}

}  // namespace tavimo
