/*
 * Puts together a new bill in a form and posts it as an invoice, answering the caller with the new
 * invoice's id. The form is built once; today's completed, unbilled bookings are then fetched, and
 * choosing one shows its services and asks for its customer's loyalty. The rows a user adds live
 * twice, as widgets in a layout and as entries in m_charges, m_products, m_packages or m_payments,
 * and the request is built from those lists alone. body() and fieldFor() must agree on the order
 * and the skipping of rows, because the server's errors name rows by position. Each coroutine that
 * touches the dialog after a wait first checks that it still exists, and m_busy holds off closing
 * and a second submit while the post is running.
 */
#include "manager/front_desk/billing/new_invoice_dialog.h"

#include "api/api_client.h"
#include "api/json_fields.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/catalogue/product_picker.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/page.h"
#include "manager/widgets/tint_box.h"
#include "money/money.h"
#include "platform/clock.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"
#include "widgets/notes.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

const QString kQuickSale = QStringLiteral("None (quick sale)");
const QString kCreate = QStringLiteral("Create bill");
const QString kCreating = QStringLiteral("Creating\u2026");
const QString kTitle = QStringLiteral("New bill");
// Given to the host both when the dialog opens and each time setBusy() sets the options again, so
// both places must use the same width.
constexpr int kWidth = 560;
// The drop-down needs a value for every entry, so "no booking" is 0 there and std::nullopt
// everywhere else. The changed handler in buildForm() turns 0 into nullopt, and
// rebuildBookingChoice() turns nullopt back into 0.
constexpr qint64 kNoBooking = 0;  // the drop-down's value of "None (quick sale)"

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(ThemeData::font(TextRole::TitleSmall));
    return label;
}

// Plain text matters here because service names from the server pass through this label: a name
// holding "<b>" is shown as those characters and not read as markup.
QLabel* smallText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(ThemeData::font(TextRole::BodySmall));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// With autoDefault off, Enter typed in a field does not press one of these buttons when the form
// sits in a QDialog, where push buttons are otherwise candidates for the default.
QPushButton* textButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setProperty("variant", QStringLiteral("text"));
    button->setAutoDefault(false);
    return button;
}

// A heading with its buttons at the right.
QHBoxLayout* headingRow(const QString& text, QWidget* parent) {
    // The row has no parent yet; it gets an owner when the caller adds it to the frame's body. The
    // heading takes all the stretch, so buttons appended later end up at the right edge.
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    row->addWidget(heading(text, parent), 1);
    return row;
}

// Accepts an optional sign and one to nine digits, and gives nullopt for anything else. Nine
// digits keep the value at 999999999 or below, so toLongLong() cannot overflow. "250" gives 250
// and "+5" gives 5, while "2.5", an empty text and a ten-digit number give nullopt. The pattern
// allows no blanks, so the caller trims first.
std::optional<qint64> wholeNumber(const QString& text) {
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d{1,9}$"));
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

const QString kNoPackages = QStringLiteral("Create packages in Services \u203a New package.");

}  // namespace

// The order matters: the rebuild methods write into widgets that buildForm() creates and read
// m_state for currency. They run once before load() so that the form is complete while the request
// is under way. With booking 7 given, the drop-down shows "Booking #7" at once and gets the full
// entry if the reply contains it.
NewInvoiceDialog::NewInvoiceDialog(std::optional<qint64> bookingId, QWidget* parent)
    : QWidget(parent), m_given(bookingId), m_chosen(bookingId) {
    setObjectName(QStringLiteral("newInvoiceDialog"));
    // Kept as a pointer and tested before use. The coroutines copy it into a QPointer, which turns
    // null if the state is destroyed.
    m_state = &ManagerScope::read(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    buildForm();
    column->addWidget(m_frame);
    setProperty(DialogHost::scrollsOwnBodyProperty, true);
    rebuildBookingChoice();
    rebuildBookingInfo();
    rebuildLoyalty();
    load();
}

NewInvoiceDialog::~NewInvoiceDialog() = default;

// For callers that need only the id. It drops the uncertain flag, so a cancelled dialog and a post
// whose result is unknown both come back as nullopt.
QCoro::Task<std::optional<qint64>> NewInvoiceDialog::open(QWidget* context, std::optional<qint64> bookingId,
                                                          bool closeOnScrim) {
    const Outcome outcome = co_await openForOutcome(context, bookingId, closeOnScrim);
    co_return outcome.invoiceId;
}

// Shows the dialog and waits for its answer. The second part of the outcome is true only when no
// id came back and the request key is uncertain, meaning a bill may exist although none was
// reported. With an id, such as 42, the outcome is {42, false} whatever the key says.
QCoro::Task<NewInvoiceDialog::Outcome> NewInvoiceDialog::openForOutcome(QWidget* context,
                                                                       std::optional<qint64> bookingId,
                                                                       bool closeOnScrim) {
    auto* dialog = new NewInvoiceDialog(bookingId, context);
    dialog->m_scrimCloses = closeOnScrim;
    // A click outside closes it through askToDiscard, which asks first when rows were typed.
    if (closeOnScrim)
        if (DialogHost* host = DialogHost::of(context))
            connect(host, &DialogHost::scrimClicked, dialog, [dialog](QWidget* content) {
                if (content == dialog)
                    dialog->askToDiscard();
            });
    // The key outlives the dialog's content, which the host deletes once the answer is delivered.
    const std::shared_ptr<RequestKey> key = dialog->m_key;
    // scrimCloses stays false even when the caller wants closing on an outside click: the host
    // would otherwise close the dialog itself and the question about typed rows would be passed
    // by.
    DialogOptions options{.escapeCloses = true, .scrimCloses = false, .width = kWidth, .title = kTitle};
    const std::optional<qint64> id = co_await showDialog<qint64>(context, dialog, std::move(options));
    co_return Outcome{id, !id && key->uncertain()};
}

// Creates every fixed widget once, from top to bottom. Parts that change later get an empty
// container here: m_bookingInfo and the loyalty box are refilled by their rebuild methods, and the
// four row layouts grow as the add methods append to them. Because each row layout has its own
// place in the body, a row added late still appears under its own heading.
void NewInvoiceDialog::buildForm() {
    const ThemeData& theme = ThemeScope::of(this);
    m_frame = new DialogFrame(kTitle, this);
    QVBoxLayout* body = m_frame->body();
    body->setSpacing(8);

    // 1–2. The booking and what it brings.
    m_booking = new FormDropDown(QStringLiteral("From a completed booking"), m_frame);
    m_booking->setObjectName(QStringLiteral("booking"));
    connect(m_booking, &FormDropDown::changed, this, [this](const QVariant& value) {
        const qint64 id = value.toLongLong();
        chooseBooking(id == kNoBooking ? std::nullopt : std::optional<qint64>(id));
    });
    body->addWidget(m_booking);
    m_bookingInfo = new QWidget(m_frame);
    m_bookingInfo->setObjectName(QStringLiteral("bookingInfo"));
    auto* info = new QVBoxLayout(m_bookingInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(2);
    body->addWidget(m_bookingInfo);

    // 3. Extra charge lines.
    body->addSpacing(8);
    auto* chargesHead = headingRow(QStringLiteral("Extra items"), m_frame);
    auto* addItem = textButton(QStringLiteral("Add item"), m_frame);
    addItem->setObjectName(QStringLiteral("addItem"));
    addItem->setIcon(Icons::icon(QStringLiteral("add"), theme.colors.primary, 18));
    connect(addItem, &QPushButton::clicked, this, [this] { addCharge(); });
    chargesHead->addWidget(addItem);
    body->addLayout(chargesHead);
    m_chargeRows = new QVBoxLayout();
    m_chargeRows->setSpacing(6);
    body->addLayout(m_chargeRows);

    // 4. Products.
    auto* productsHead = headingRow(QStringLiteral("Products"), m_frame);
    m_addProduct = textButton(QStringLiteral("Add product"), m_frame);
    m_addProduct->setObjectName(QStringLiteral("addProduct"));
    m_addProduct->setIcon(Icons::icon(QStringLiteral("shopping_bag"), theme.colors.primary, 18));
    runOnPress(m_addProduct, [this] { return pickAndAddProduct(); });
    productsHead->addWidget(m_addProduct);
    body->addLayout(productsHead);
    m_productRows = new QVBoxLayout();
    m_productRows->setSpacing(6);
    body->addLayout(m_productRows);

    // 5. Packages.
    auto* packagesHead = headingRow(QStringLiteral("Packages"), m_frame);
    auto* addPackageButton = textButton(QStringLiteral("Add package"), m_frame);
    addPackageButton->setObjectName(QStringLiteral("addPackage"));
    addPackageButton->setIcon(Icons::icon(QStringLiteral("loyalty"), theme.colors.primary, 18));
    runOnPress(addPackageButton, [this] { return chooseAndAddPackage(); });
    packagesHead->addWidget(addPackageButton);
    body->addLayout(packagesHead);
    m_packageRows = new QVBoxLayout();
    m_packageRows->setSpacing(6);
    body->addLayout(m_packageRows);

    // 6. Discount and coupon.
    body->addSpacing(4);
    auto* money = new QHBoxLayout();
    money->setSpacing(12);
    m_discount = new FormField(QStringLiteral("Bill discount (amount)"), m_frame);
    m_discount->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_coupon = new FormField(QStringLiteral("Coupon code (optional)"), m_frame);
    m_coupon->input()->addAction(Icons::icon(QStringLiteral("sell"), theme.colors.onSurfaceVariant, 18),
                                 QLineEdit::LeadingPosition);
    money->addWidget(m_discount, 1);
    money->addWidget(m_coupon, 1);
    body->addLayout(money);

    // 7. The customer's loyalty.
    m_loyaltyBox = new TintBox(theme.colors.primaryContainer, m_frame);
    m_loyaltyBox->setObjectName(QStringLiteral("loyalty"));
    auto* loyalty = new QVBoxLayout(m_loyaltyBox);
    loyalty->setContentsMargins(14, 10, 14, 10);
    loyalty->setSpacing(6);
    m_member = new QLabel(m_loyaltyBox);
    m_member->setObjectName(QStringLiteral("member"));
    QFont bold = ThemeData::font(TextRole::BodyMedium);
    bold.setWeight(QFont::Bold);
    m_member->setFont(bold);
    m_member->setWordWrap(true);
    loyalty->addWidget(m_member);
    m_pointsText = new QLabel(m_loyaltyBox);
    m_pointsText->setObjectName(QStringLiteral("points"));
    m_pointsText->setWordWrap(true);
    loyalty->addWidget(m_pointsText);
    m_points = new FormField(QStringLiteral("Use points on this bill (optional)"), m_loyaltyBox);
    m_points->input()->setInputMethodHints(Qt::ImhDigitsOnly);
    loyalty->addWidget(m_points);
    body->addWidget(m_loyaltyBox);

    // 8–9. Payments taken now.
    body->addSpacing(4);
    auto* paymentsHead = headingRow(QStringLiteral("Payment now"), m_frame);
    // The lower-case word is what the request carries, and the upper-case form is only for
    // display. "upi" gives a button "+ UPI" named "add_upi", a field "UPI amount", and "method":
    // "upi" in the body.
    for (const QString& method : {QStringLiteral("cash"), QStringLiteral("upi"), QStringLiteral("card")}) {
        auto* add = textButton(QStringLiteral("+ ") + method.toUpper(), m_frame);
        add->setObjectName(QStringLiteral("add_") + method);
        connect(add, &QPushButton::clicked, this, [this, method] { addPayment(method); });
        paymentsHead->addWidget(add);
    }
    body->addLayout(paymentsHead);
    m_paymentRows = new QVBoxLayout();
    m_paymentRows->setSpacing(6);
    body->addLayout(m_paymentRows);
    auto* later = smallText(
        QStringLiteral("Leave payments empty to bill now and collect later (the balance shows as outstanding)."),
        m_frame);
    later->setProperty("tone", QStringLiteral("muted"));
    body->addWidget(later);

    m_cancel = m_frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    // Cancel closes at once, without the question that Escape and an outside click lead to.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            DialogHost::dismiss(this);
    });
    m_create = m_frame->addButton(kCreate, DialogFrame::Role::Confirm);
    m_create->setObjectName(QStringLiteral("createBill"));
    connect(m_create, &QPushButton::clicked, this, [this] { _create(); });
}

// Formats an amount from the server for display. With business set, the text is read through the
// manager state's money(); otherwise it is parsed in the state's currency, or in INR when there is
// no state.
QString NewInvoiceDialog::amountText(const QJsonValue& value, bool business) const {
    const QString currency = m_state ? m_state->currency() : QStringLiteral("INR");
    const QString text = json::text(value);
    try {
        return (business && m_state ? m_state->money(text) : Money::parse(text, currency)).format();
    } catch (const MoneyFormatError&) {
        return text;  // shown as it came rather than not at all: nothing is worked out from it here
    }
}

// Finds a booking among those load() kept. It gives nullopt both for "no booking" and for an id
// that is not in the list, so callers can't tell these apart. A listed booking whose own id can't
// be read compares as nullopt and so never matches.
std::optional<QJsonObject> NewInvoiceDialog::loadedBooking(std::optional<qint64> id) const {
    if (!id)
        return std::nullopt;
    for (const QJsonObject& booking : m_bookings)
        if (json::id(booking.value(QLatin1String("id"))) == id)
            return booking;
    return std::nullopt;
}

// Refills the drop-down from m_bookings and puts the current choice back. It runs before the
// bookings arrive and again after, so it must work with an empty list.
void NewInvoiceDialog::rebuildBookingChoice() {
    QList<FormDropDown::Item> items{{QVariant(kNoBooking), kQuickSale}};
    for (const QJsonObject& booking : m_bookings) {
        const qint64 id = json::id(booking.value(QLatin1String("id"))).value_or(kNoBooking);
        items.append({QVariant(id), json::text(booking.value(QLatin1String("ref"))) + QStringLiteral(" \u00b7 ") +
                                        booking.value(QLatin1String("customer")).toObject()
                                            .value(QLatin1String("name")).toString() +
                                        QStringLiteral(" \u00b7 ") +
                                        amountText(booking.value(QLatin1String("money")).toObject()
                                                       .value(QLatin1String("total")), true)});
    }
    // A booking the caller named that is not (or not yet) among them can still be billed by its id.
    if (m_given && !loadedBooking(m_given))
        items.append({QVariant(*m_given), QStringLiteral("Booking #") + QString::number(*m_given)});
    m_booking->setItems(items);
    m_booking->setValue(QVariant(m_chosen.value_or(kNoBooking)));
}

// Shows the chosen booking's services and what was paid online, or hides the block when no loaded
// booking is chosen. A booking known only by its id has no details, so it is hidden too.
void NewInvoiceDialog::rebuildBookingInfo() {
    QLayout* info = m_bookingInfo->layout();
    // takeAt() hands the layout item to the caller, so the item is deleted here; the label it held
    // belongs to m_bookingInfo and has to be removed separately, or old lines would stay behind
    // the new ones.
    while (QLayoutItem* item = info->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const std::optional<QJsonObject> booking = loadedBooking(m_chosen);
    m_bookingInfo->setVisible(booking.has_value());
    if (!booking)
        return;
    for (const QJsonObject& service : json::objects(booking->value(QLatin1String("services")))) {
        const QJsonValue employee = service.value(QLatin1String("employeeName"));
        auto* line = smallText(QStringLiteral("\u2022 ") + service.value(QLatin1String("name")).toString() +
                                   QStringLiteral(" \u2014 ") + amountText(service.value(QLatin1String("lineTotal")), false) +
                                   QStringLiteral(" (") + (employee.isString() ? employee.toString() : QString()) +
                                   QStringLiteral(")"),
                               m_bookingInfo);
        line->setObjectName(QStringLiteral("bookingService"));
        info->addWidget(line);
    }
    const QJsonValue paid = booking->value(QLatin1String("money")).toObject().value(QLatin1String("paid"));
    // Stays empty when there is no state or the amount can't be read. Then, as with a paid amount
    // of zero, the line is left out, because it makes a statement about money received.
    std::optional<Money> paidMoney;
    try {
        if (m_state)
            paidMoney = m_state->money(json::text(paid));
    } catch (const MoneyFormatError&) {
    }
    if (paidMoney && paidMoney->minor() > 0) {
        auto* online = smallText(QStringLiteral("Already paid online: ") + paidMoney->format(), m_bookingInfo);
        online->setObjectName(QStringLiteral("paidOnline"));
        online->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(tokens::good).name()));
        info->addWidget(online);
    }
}

// Brings the loyalty box in line with m_loyalty. The membership line and the points part are shown
// independently: a member with 0 points sees only the membership line, and the points field stays
// hidden, which also keeps redeemPoints out of body().
void NewInvoiceDialog::rebuildLoyalty() {
    if (!m_loyalty) {
        m_loyaltyBox->hide();
        updateGeometry();
        return;
    }
    const QJsonValue membership = m_loyalty->value(QLatin1String("membershipDiscount"));
    if (membership.isObject()) {
        const QJsonObject plan = membership.toObject();
        m_member->setText(QStringLiteral("Member: ") + plan.value(QLatin1String("name")).toString() +
                          QStringLiteral(" \u00b7 ") + json::text(plan.value(QLatin1String("percent"))) +
                          QStringLiteral("% off is applied automatically"));
    }
    m_member->setVisible(membership.isObject());
    const qint64 points = json::id(m_loyalty->value(QLatin1String("points"))).value_or(0);
    m_pointsText->setText(QString::number(points) + QStringLiteral(" loyalty points (worth ") +
                          amountText(m_loyalty->value(QLatin1String("pointsWorth")), true) + QStringLiteral(")"));
    m_pointsText->setVisible(points > 0);
    m_points->setVisible(points > 0);
    // A customer with neither points nor a membership has nothing to show: no empty box.
    m_loyaltyBox->setVisible(membership.isObject() || points > 0);
    updateGeometry();
}

// Handles a new choice in the drop-down. The booking's details come from the loaded list at once,
// while the loyalty needs a request. A QCoro task starts running when called, so the former
// customer's loyalty is already cleared when this method returns, and the task goes on by itself
// although its result is not kept.
void NewInvoiceDialog::chooseBooking(std::optional<qint64> bookingId) {
    m_chosen = bookingId;
    rebuildBookingInfo();
    const std::optional<QJsonObject> booking = loadedBooking(m_chosen);
    std::optional<qint64> customer;
    if (booking)
        customer = json::id(booking->value(QLatin1String("customer")).toObject().value(QLatin1String("id")));
    _loyaltyFor(customer);
}

// Fetches today's completed bookings of the branch and keeps those not yet billed. loaded() is
// emitted on each path on which the dialog still exists, including failure and a missing branch,
// so a listener is not left waiting.
QCoro::Task<void> NewInvoiceDialog::load() {
    QPointer<ManagerState> state = m_state;
    if (!state || !state->branchId()) {
        emit loaded();
        co_return;
    }
    // Must be taken before the wait. The user can close the dialog while the request is running,
    // and then no member may be touched, not even to emit a signal.
    auto alive = guard(this);
    const QString today = Fmt::ymd(Clock::now().date());
    Query query;
    query.append({QStringLiteral("from"), today});
    query.append({QStringLiteral("to"), today});
    query.append({QStringLiteral("status"), QStringLiteral("completed")});
    QJsonObject reply;
    try {
        reply = co_await state->api().get(state->br() + QStringLiteral("/bookings"), query);
    } catch (...) {
        // The drop-down keeps its first entries; the bill can still be made.
        if (alive)
            emit loaded();
        co_return;
    }
    if (!alive)
        co_return;
    m_bookings.clear();
    // A booking counts as unbilled when invoiceId is null or absent. One that already carries an
    // invoice id is left out of the choice.
    for (const QJsonObject& booking : json::objects(reply.value(QLatin1String("bookings"))))
        if (booking.value(QLatin1String("invoiceId")).isNull() || booking.value(QLatin1String("invoiceId")).isUndefined())
            m_bookings.append(booking);
    rebuildBookingChoice();
    rebuildBookingInfo();
    // Emitted before the loyalty request, so loaded() speaks only for the bookings;
    // loyaltyChanged() reports the rest. The choice is looked up again from m_chosen, as the user
    // may have changed it during the wait. A booking given by the caller gets its loyalty here,
    // since its customer was unknown until now.
    emit loaded();
    if (const std::optional<QJsonObject> chosen = loadedBooking(m_chosen))
        co_await _loyaltyFor(json::id(chosen->value(QLatin1String("customer")).toObject().value(QLatin1String("id"))));
}

// Replaces the loyalty shown with that of the given customer, or with nothing for nullopt. The old
// data is cleared before the request goes out, so one customer's points are not on screen while
// another's are being fetched.
QCoro::Task<void> NewInvoiceDialog::_loyaltyFor(std::optional<qint64> customerId) {
    // Numbers the calls so that a late reply can be told from the current one. Choosing booking A
    // makes request 1 and B makes request 2; if A's reply arrives last, 1 no longer equals
    // m_loyaltyRequest and it is dropped. The count rises before the early return below, so
    // switching to a quick sale also makes a pending reply void.
    const quint64 request = ++m_loyaltyRequest;
    m_loyalty.reset();
    rebuildLoyalty();
    emit loyaltyChanged();
    QPointer<ManagerState> state = m_state;
    if (!customerId || !state)
        co_return;
    auto alive = guard(this);
    QJsonObject reply;
    try {
        reply = co_await state->api().get(state->b() + QStringLiteral("/customers/") + QString::number(*customerId) +
                                          QStringLiteral("/loyalty"));
    } catch (...) {
        co_return;  // no box; the bill can still be made
    }
    // An answer for a booking that is no longer chosen would offer one customer's points on another's bill.
    if (!alive || request != m_loyaltyRequest)
        co_return;
    m_loyalty = reply;
    rebuildLoyalty();
    emit loyaltyChanged();
}

// Appends an empty charge row and puts the cursor in its description. The list entry holds only
// pointers; the fields belong to the row widget. There is no remove button, but a row whose
// description is empty is left out of the request.
void NewInvoiceDialog::addCharge() {
    auto* row = new QWidget(m_frame);
    row->setObjectName(QStringLiteral("chargeRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    ChargeRow charge;
    charge.description = new FormField(QStringLiteral("Description"), row);
    charge.price = new FormField(QStringLiteral("Price"), row);
    charge.price->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    h->addWidget(charge.description, 3);
    h->addWidget(charge.price, 1);
    m_chargeRows->addWidget(row);
    m_charges.append(charge);
    charge.description->input()->setFocus();
    updateGeometry();
}

// Appends a product row with quantity 1. The product's whole JSON is kept in the list, because
// body() takes its id, name and price from there and not from the label. Adding the same product
// twice gives two separate rows.
void NewInvoiceDialog::addProduct(const QJsonObject& product) {
    const ThemeData& theme = ThemeScope::of(this);
    auto* row = new QWidget(m_frame);
    row->setObjectName(QStringLiteral("productRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* name = new QLabel(product.value(QLatin1String("name")).toString() + QStringLiteral(" \u00b7 ") +
                                amountText(product.value(QLatin1String("sellingPrice")), false) +
                                QStringLiteral(" each"),
                            row);
    QFont semi = ThemeData::font(TextRole::BodyMedium);
    semi.setWeight(QFont::DemiBold);
    name->setFont(semi);
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    h->addWidget(name, 1);
    auto* quantity = new FormField(QStringLiteral("Qty"), row);
    quantity->setFixedWidth(90);
    quantity->setText(QStringLiteral("1"));
    h->addWidget(quantity);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("removeProduct"));
    remove->setAccessibleName(QStringLiteral("Remove"));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAutoRaise(true);
    remove->setIcon(Icons::icon(QStringLiteral("close"), theme.colors.onSurfaceVariant, 18));
    // Looks the row up by its widget when clicked instead of remembering an index, because indexes
    // shift: after row 0 of three is removed, the row that was at 2 is at 1. A widget appears in
    // the list once, so at most one entry is removed.
    connect(remove, &QToolButton::clicked, this, [this, row] {
        for (qsizetype i = 0; i < m_products.size(); ++i)
            if (m_products[i].view == row)
                removeProduct(int(i));
    });
    h->addWidget(remove);
    m_productRows->addWidget(row);
    m_products.append(ProductRow{product, quantity, row});
    updateGeometry();
}

void NewInvoiceDialog::removeProduct(int index) {
    if (index < 0 || index >= m_products.size())
        return;
    // The entry leaves the list at once, so body() no longer sends it. The widget must go through
    // deleteLater(), as this runs inside the clicked signal of a button that is a child of the
    // row, and deleting it now would destroy the button during its own signal.
    m_products.takeAt(index).view->deleteLater();
    updateGeometry();
}

// Appends a package row. It has no input, so there is nothing in it that fieldFor() could mark
// with an error.
void NewInvoiceDialog::addPackage(const QJsonObject& package) {
    const ThemeData& theme = ThemeScope::of(this);
    auto* row = new QWidget(m_frame);
    row->setObjectName(QStringLiteral("packageRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(package.value(QLatin1String("name")).toString() + QStringLiteral(" \u00b7 ") +
                                amountText(package.value(QLatin1String("price")), false),
                            row);
    QFont semi = ThemeData::font(TextRole::BodyMedium);
    semi.setWeight(QFont::DemiBold);
    name->setFont(semi);
    name->setTextFormat(Qt::PlainText);
    h->addWidget(name, 1);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("removePackage"));
    remove->setAccessibleName(QStringLiteral("Remove"));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAutoRaise(true);
    remove->setIcon(Icons::icon(QStringLiteral("close"), theme.colors.onSurfaceVariant, 18));
    // Searches by widget for the same reason as in addProduct(): removing another row changes the
    // indexes.
    connect(remove, &QToolButton::clicked, this, [this, row] {
        for (qsizetype i = 0; i < m_packages.size(); ++i)
            if (m_packages[i].view == row)
                removePackage(int(i));
    });
    h->addWidget(remove);
    m_packageRows->addWidget(row);
    m_packages.append(PackageRow{package, row});
    updateGeometry();
}

void NewInvoiceDialog::removePackage(int index) {
    if (index < 0 || index >= m_packages.size())
        return;
    // Deferred as in removeProduct(), since the button being clicked is inside this row.
    m_packages.takeAt(index).view->deleteLater();
    updateGeometry();
}

// Appends an amount field for one method. The same method can be added more than once, and each
// row that reads as an amount becomes a payment of its own.
void NewInvoiceDialog::addPayment(const QString& method) {
    PaymentRow payment;
    payment.method = method;
    payment.amount = new FormField(method.toUpper() + QStringLiteral(" amount"), m_frame);
    payment.amount->setObjectName(QStringLiteral("paymentRow"));
    payment.amount->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_paymentRows->addWidget(payment.amount);
    m_payments.append(payment);
    payment.amount->input()->setFocus();
    updateGeometry();
    // The new field takes the typing: in a small window it is below the fold, so the body scrolls to it,
    // again each time the dialog grows around it while it has the focus (the body's height settles over
    // the next turns of the event loop, after this field has been focused).
    FormField* field = payment.amount;
    const auto reveal = [field] {
        if (field->input()->hasFocus())
            ensureVisibleInScrollAreas(field);
    };
    // Walks up to the window and listens to each scroll area on the way, since areas may be
    // nested. The field is the context object, so these connections and the timer below end with
    // it, and the lambda's pointer is not used after the field is gone.
    for (QWidget* w = field->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, field, reveal);
    // The zero timer waits until control is back in the event loop, for the first scroll should
    // not use the position the field had before the layout placed it.
    QTimer::singleShot(0, field, reveal);
}

// Waits for the picker and adds what was chosen; a picker closed without a choice adds nothing. No
// picker opens while a bill is being posted.
QCoro::Task<void> NewInvoiceDialog::pickAndAddProduct() {
    QPointer<ManagerState> state = m_state;
    if (!state || m_busy)
        co_return;
    auto alive = guard(this);
    const std::optional<QJsonObject> product = co_await pickProduct(this, *state);
    if (alive && product)
        addProduct(*product);
}

// Fetches the packages anew on each press, lets the user pick one of the active ones in a second
// dialog, and adds it as a row. Both waits are followed by a check that this dialog still exists.
QCoro::Task<void> NewInvoiceDialog::chooseAndAddPackage() {
    QPointer<ManagerState> state = m_state;
    if (!state || m_busy)
        co_return;
    auto alive = guard(this);
    QJsonObject reply;
    try {
        reply = co_await state->api().get(state->b() + QStringLiteral("/packages"));
    } catch (...) {
        co_return;  // nothing is reported and no choice opens
    }
    if (!alive)
        co_return;
    QList<QJsonObject> active;
    for (const QJsonObject& package : json::objects(reply.value(QLatin1String("packages"))))
        if (package.value(QLatin1String("status")).toString() == QLatin1String("active"))
            active.append(package);

    auto* chooser = new DialogFrame(QStringLiteral("Sell a package"), this);
    chooser->setObjectName(QStringLiteral("packageChooser"));
    // With no active package the chooser holds only the hint on where to create one, so it can be
    // closed but gives no index.
    if (active.isEmpty())
        chooser->body()->addWidget(smallText(kNoPackages, chooser));
    for (qsizetype i = 0; i < active.size(); ++i) {
        auto* option = new QPushButton(active[i].value(QLatin1String("name")).toString() + QStringLiteral(" \u00b7 ") +
                                           amountText(active[i].value(QLatin1String("price")), false),
                                       chooser);
        option->setObjectName(QStringLiteral("packageOption"));
        option->setProperty("variant", QStringLiteral("text"));
        option->setStyleSheet(QStringLiteral("QPushButton { text-align: left; }"));
        const int index = int(i);
        // Ends the chooser and not the bill dialog. The answer is an int position in active,
        // matching showDialog<int>() below; active lives in the coroutine across the wait, so the
        // position still refers to the same package afterwards.
        connect(option, &QPushButton::clicked, chooser, [chooser, index] { DialogHost::finish(chooser, index); });
        chooser->body()->addWidget(option);
    }
    DialogOptions options{.escapeCloses = true, .scrimCloses = true, .width = 400, .title = QString()};
    options.title = QStringLiteral("Sell a package");
    const std::optional<int> chosen = co_await showDialog<int>(this, chooser, std::move(options));
    if (!alive || !chosen || *chosen < 0 || *chosen >= active.size())
        co_return;
    addPackage(active.at(*chosen));
}

// Builds the request from the form as it stands, without changing anything. Items go in a fixed
// order, charges, products, packages, and rows that carry nothing are skipped. Any change to the
// order or the skipping must be repeated in fieldFor(), or errors will be shown at the wrong row.
JsonBody NewInvoiceDialog::body() const {
    const QString currency = m_state ? m_state->currency() : QStringLiteral("INR");
    JsonBody body;
    if (m_chosen)
        body.insert(QStringLiteral("bookingId"), double(*m_chosen));
    QList<JsonBody> items;
    for (const ChargeRow& charge : m_charges) {
        const QString description = charge.description->text();
        if (description.isEmpty())
            continue;  // a description of blanks is not empty and goes as typed
        const std::optional<Money> price = Money::tryParseInput(charge.price->text(), currency);
        JsonBody item;
        item.insert(QStringLiteral("type"), QStringLiteral("charge"));
        item.insert(QStringLiteral("description"), description);
        // A price that doesn't read as an amount goes as "0", while the row itself is still sent
        // because it has a description.
        item.insert(QStringLiteral("unitPrice"), price ? price->toApi() : QStringLiteral("0"));
        items << item;
    }
    for (const ProductRow& row : m_products) {
        const QString quantity = row.quantity->text().trimmed();
        JsonBody item;
        item.insert(QStringLiteral("type"), QStringLiteral("product"));
        item.insert(QStringLiteral("productId"), row.product.value(QLatin1String("id")));
        item.insert(QStringLiteral("description"), row.product.value(QLatin1String("name")));
        // The quantity goes as the typed text, not as a number, and judging it is left to the
        // server; the error comes back to this field through fieldFor(). An emptied field counts
        // as 1.
        item.insert(QStringLiteral("quantity"), quantity.isEmpty() ? QStringLiteral("1") : quantity);
        item.insert(QStringLiteral("unitPrice"), row.product.value(QLatin1String("sellingPrice")));
        items << item;
    }
    for (const PackageRow& row : m_packages) {
        JsonBody item;
        item.insert(QStringLiteral("type"), QStringLiteral("package"));
        item.insert(QStringLiteral("packageId"), row.package.value(QLatin1String("id")));
        item.insert(QStringLiteral("unitPrice"), row.package.value(QLatin1String("price")));
        items << item;
    }
    body.insert(QStringLiteral("items"), items);

    const QString coupon = m_coupon->text().trimmed();
    if (!coupon.isEmpty())
        body.insert(QStringLiteral("couponCode"), coupon);
    const QString discount = m_discount->text();
    // An empty field leaves the key out altogether. Text that doesn't read as an amount sends the
    // key with null, so the request still shows that something was entered.
    if (!discount.isEmpty()) {
        const std::optional<Money> amount = Money::tryParseInput(discount, currency);
        body.insert(QStringLiteral("discount"), amount ? QJsonValue(amount->toApi()) : QJsonValue(QJsonValue::Null));
    }
    // Points go only while their field is shown: a field the user cannot see spends nothing. Hidden, it
    // keeps its text for when the box comes back.
    if (!m_points->isHidden() && !m_loyaltyBox->isHidden())
        if (const std::optional<qint64> points = wholeNumber(m_points->text().trimmed()))
            body.insert(QStringLiteral("redeemPoints"), double(*points));

    QList<JsonBody> payments;
    for (const PaymentRow& row : m_payments)
        if (const std::optional<Money> amount = Money::tryParseInput(row.amount->text(), currency)) {
            JsonBody payment;
            payment.insert(QStringLiteral("method"), row.method);
            payment.insert(QStringLiteral("amount"), amount->toApi());
            payments << payment;
        }
    body.insert(QStringLiteral("payments"), payments);
    return body;
}

// Finds the field that a server error key refers to, or nullptr when there is none. Keys are plain
// names such as "discount" or paths such as "items.1.unitPrice", whose number is a position in the
// list that was sent and not in the rows on screen.
FormField* NewInvoiceDialog::fieldFor(const QString& key) const {
    if (key == QLatin1String("couponCode"))
        return m_coupon;
    if (key == QLatin1String("discount"))
        return m_discount;
    if (key == QLatin1String("redeemPoints"))
        return m_points;
    static const QRegularExpression path(QStringLiteral("^(items|payments)\\.(\\d+)\\.(\\w+)$"));
    const QRegularExpressionMatch match = path.match(key);
    if (!match.hasMatch())
        return nullptr;
    const int index = match.captured(2).toInt();
    const QString field = match.captured(3);
    if (match.captured(1) == QLatin1String("payments")) {
        // Only the rows that read as an amount were sent.
        int sent = 0;
        // Counts only readable rows. If the first of two rows doesn't read as an amount,
        // payments.0 is the second row.
        for (const PaymentRow& row : m_payments)
            if (Money::tryParseInput(row.amount->text(), m_state ? m_state->currency() : QStringLiteral("INR")))
                if (sent++ == index)
                    return row.amount;
        return nullptr;
    }
    // The items went as the charges with a description, then the products, then the packages.
    int at = 0;
    for (const ChargeRow& row : m_charges) {
        if (row.description->text().isEmpty())
            continue;
        if (at++ == index)
            return field == QLatin1String("unitPrice") ? row.price : row.description;
    }
    for (const ProductRow& row : m_products)
        if (at++ == index)
            return row.quantity;
    return nullptr;
}

// Clears every field's error and then sets the new ones, so calling it with no errors just clears
// the form. When several keys lead to the same field, the first text stays. Keys without a field
// are passed over here; _create() reports the failure as a whole as well.
void NewInvoiceDialog::showFieldErrors(const FieldErrors& errors) {
    QList<FormField*> fields{m_coupon, m_discount, m_points};
    for (const ChargeRow& row : m_charges)
        fields << row.description << row.price;
    for (const ProductRow& row : m_products)
        fields << row.quantity;
    for (const PaymentRow& row : m_payments)
        fields << row.amount;
    for (FormField* field : fields)
        field->setError({});
    for (const auto& [key, text] : errors.entries())
        if (FormField* field = fieldFor(key); field && field->error().isEmpty())
            field->setError(text);
}

// Switches the form between editing and posting. Only the two bottom buttons are disabled; closing
// by other ways is held off by m_busy in askToDiscard() and by the options set below.
void NewInvoiceDialog::setBusy(bool busy) {
    m_busy = busy;
    m_create->setEnabled(!busy);
    m_create->setText(busy ? kCreating : kCreate);
    m_cancel->setEnabled(!busy);
    // While the bill is being made neither Escape nor a click outside closes the dialog.
    DialogHost::setOptions(this, {.escapeCloses = !busy, .scrimCloses = false, .width = kWidth, .title = kTitle});
}

// Tells whether closing would lose anything worth asking about. A product or package row counts by
// existing, since it was picked on purpose, whereas charge and payment rows count only once they
// hold text. The chosen booking does not count.
bool NewInvoiceDialog::hasTypedRows() const {
    if (!m_products.isEmpty() || !m_packages.isEmpty())
        return true;
    for (const ChargeRow& row : m_charges)
        if (!row.description->text().isEmpty() || !row.price->text().isEmpty())
            return true;
    for (const PaymentRow& row : m_payments)
        if (!row.amount->text().isEmpty())
            return true;
    for (const FormField* field : {m_discount, m_coupon, m_points})
        if (!field->text().trimmed().isEmpty())
            return true;
    return false;
}

void NewInvoiceDialog::keyPressEvent(QKeyEvent* event) {
    // Taken here, before the dialog host's own Escape, which would close without asking.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        askToDiscard();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The common way out for Escape and an outside click: closes at once when nothing was entered,
// otherwise asks first.
QCoro::Task<void> NewInvoiceDialog::askToDiscard() {
    if (m_busy || m_asking)
        co_return;  // while the bill is being made a click outside changes nothing
    if (!hasTypedRows()) {
        DialogHost::dismiss(this);
        co_return;
    }
    auto alive = guard(this);
    // Stops a second Escape or click from opening another question on top of the first. It is
    // reset only after the check on alive, since it is a member of the dialog.
    m_asking = true;
    const QString title = QStringLiteral("Discard this bill?");
    const QString message = QStringLiteral("The rows you added are not saved.");
    const QString yes = QStringLiteral("Discard");
    const QString no = QStringLiteral("Keep editing");
    const bool discard = co_await confirm(this, title, message, yes, true, no);
    if (!alive)
        co_return;
    m_asking = false;
    // m_busy is read again because the first check was made before the wait.
    if (discard && !m_busy)
        DialogHost::dismiss(this);
}

// Posts the bill and closes the dialog with its id. On any failure the dialog stays open with the
// rows as they were, so the user can correct them and try again.
QCoro::Task<void> NewInvoiceDialog::_create() {
    QPointer<ManagerState> state = m_state;
    if (m_busy || !state || !state->branchId())
        co_return;
    // Set before the first wait, so a second press during the request returns at the check above.
    setBusy(true);
    showFieldErrors({});
    const JsonBody body = this->body();
    const QString path = state->br() + QStringLiteral("/invoices");
    auto alive = guard(this);
    std::optional<QJsonObject> reply;
    std::exception_ptr failure;
    try {
        // The key is the object that openForOutcome() also holds, so what the post leaves in it
        // can still be read after the dialog is gone.
        reply = co_await postKeyed(state->api(), path, body, m_key);
    } catch (...) {
        // Stored instead of handled here, so that success and failure share the steps that follow:
        // the check on alive, leaving the busy state, and createEnded(), which is emitted when the
        // buttons are already usable again.
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    setBusy(false);
    emit createEnded();
    if (failure) {
        try {
            // Thrown again only to sort by type. An ApiException brings errors for single fields;
            // any other kind has none, and both go on to the general message below.
            std::rethrow_exception(failure);
        } catch (const ApiException& error) {
            showFieldErrors(error.fields());
        } catch (...) {
        }
        showError(this, failure);
        co_return;
    }
    // reply holds a value here, because the only way for it to stay empty is an exception, and
    // that case has returned already.
    const QJsonObject invoice = reply->value(QLatin1String("invoice")).toObject();
    const std::optional<qint64> id = json::id(invoice.value(QLatin1String("id")));
    // A reply without a readable id gives the caller nothing to return, so it is treated as an
    // error and the dialog stays open.
    if (!id) {
        showError(this, QStringLiteral("Something went wrong. Please try again."));
        co_return;
    }
    const QString number = json::text(invoice.value(QLatin1String("number")));
    showToast(this, number.isEmpty() ? QStringLiteral("Bill created.")
                                     : QStringLiteral("Bill ") + number + QStringLiteral(" created."));
    // Comes last, since the host deletes the dialog after delivering the answer. The QVariant
    // holds a qint64, the type that showDialog<qint64>() waits for in openForOutcome().
    DialogHost::finish(this, QVariant(*id));
}

}  // namespace tavimo
