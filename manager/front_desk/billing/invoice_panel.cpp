/*
 * Draws one bill with its lines, totals, payments and refunds, and runs the actions that change
 * it. A GET, an action's reply or the card machine dialog supplies the bill's JSON, which is kept
 * in m_invoice. rebuild() then draws a whole new view from it and place() swaps that view in, so a
 * drawn view is replaced rather than edited. The actions are coroutines: the panel, and in some
 * steps the manager state, can be gone when one resumes, so guards or QPointers are checked before
 * members are used again. Changes are passed on through the onChanged callback.
 */
#include "manager/front_desk/billing/invoice_panel.h"


#include "api/api_client.h"
#include "api/json_fields.h"
#include "api/request_key.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/front_desk/billing/invoice_pdf.h"
#include "manager/front_desk/billing/payment_dialogs.h"
#include "manager/front_desk/billing/payment_methods.h"
#include "manager/front_desk/payments/terminal_charge_launch.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/tint_box.h"
#include "money/money.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/brand.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/plain_text.h"
#include "widgets/notes.h"
#include "widgets/status_pill.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

const QString kWalkIn = QStringLiteral("Walk-in sale");
const QString kShortReason = QStringLiteral("Give a short reason (at least 3 letters).");
const QString kFailed = QStringLiteral("Could not load this bill");
// Serves two cases: an amount that fails to parse while the bill is drawn, and a first load whose
// reply holds no invoice object.
const QString kUnreadable = QStringLiteral("This bill has an amount that cannot be read.");
// The true minus character and a space, put before coupon and discount amounts. Those amounts are
// positive themselves, so the sign is for display and takes no part in any sum.
const QString kMinusSign = QStringLiteral("\u2212 ");
const QString kReason = QStringLiteral("reason");

// The status pill beside the bill's number, or, when the panel is too narrow for both on one line (a small
// window), at the end of the line under it: the number is never cut and the amounts keep their room.
class PillPlace : public QObject {
public:
    PillPlace(QScrollArea* scroll, QWidget* content, QHBoxLayout* top, QHBoxLayout* below, QWidget* pill)
        : QObject(content), m_scroll(scroll), m_viewport(scroll->viewport()), m_content(content), m_top(top),
          m_below(below), m_pill(pill) {
        // The scroll area's viewport is watched because its width also changes when the vertical
        // scroll bar comes or goes, not just when the window is resized. The pill starts in the
        // top line and is placed properly at the first resize.
        m_viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Told apart by the viewport kept, never by asking a scroll area that may be being destroyed.
        if (m_scroll && watched == m_viewport && event->type() == QEvent::Resize && m_pill)
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    // Adds up the widths wanted by the top line's other widgets and moves the pill only when its
    // line has to change.
    void place() {
        // The room is the scroll area's (beside its bar when it shows), not the content's, which is at
        // least as wide as what it holds.
        const QMargins margins = m_content->layout()->contentsMargins();
        const int room = m_scroll->viewport()->width() - margins.left() - margins.right();
        int needed = 0;
        // The pill is left out of the sum wherever it now stands, so the answer does not depend on
        // its present place. Each other widget brings one spacing, and the last of these is the
        // gap before the pill.
        for (int i = 0; i < m_top->count(); ++i)
            if (QWidget* w = m_top->itemAt(i)->widget(); w && w != m_pill)
                needed += w->sizeHint().width() + m_top->spacing();
        // With widgets of 180, 28 and 28 and a spacing of 4, needed is 248. A pill of 60 then
        // needs 308: a viewport of 348 less two margins of 20 leaves just that, so it stays
        // beside, while 347 sends it below.
        const bool beside = needed + m_pill->sizeHint().width() <= room;
        QHBoxLayout* into = beside ? m_top : m_below;
        // Already in the right line: stopping here spares a new layout at each resize step.
        if (into->indexOf(m_pill) >= 0)
            return;
        (beside ? m_below : m_top)->removeWidget(m_pill);
        // Both layouts belong to the same content widget, so the pill changes line without
        // changing parent or owner.
        into->addWidget(m_pill, 0, beside ? Qt::AlignVCenter : Qt::AlignTop);
    }

    // The scroll area and the pill are held by QPointer because either may be destroyed before
    // this object, which lives as long as the content widget.
    QPointer<QScrollArea> m_scroll;
    // A plain pointer: after the constructor it is compared with the event's sender and not
    // followed, so it may outlast the viewport.
    QWidget* m_viewport;
    QWidget* m_content;
    QHBoxLayout* m_top;
    QHBoxLayout* m_below;
    QPointer<QWidget> m_pill;
};

// HexArgb keeps the alpha part, so a translucent colour stays translucent in the sheet. Opaque red
// gives "color: #ffff0000;".
QString textColourSheet(const QColor& colour) {
    return QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb));
}

QLabel* label(const QString& text, TextRole role, QWidget* parent, bool muted = false) {
    auto* l = new QLabel(text, parent);
    l->setFont(ThemeData::font(role));
    // Names, descriptions and reasons come from the service. Left to its default, QLabel guesses
    // the format and would draw text that looks like HTML as markup.
    l->setTextFormat(Qt::PlainText);
    if (muted)
        l->setProperty("tone", QStringLiteral("muted"));
    return l;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setProperty("divider", true);
    line->setObjectName(QStringLiteral("divider"));
    return line;
}

QLabel* iconLabel(const QString& name, const QColor& colour, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(Icons::pixmap(name, colour, 20));
    icon->setFixedSize(24, 24);
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

// 2.000 → 2.0, 0.500 → 0.5, 1.250 → 1.25: the quantity's shortest form with at least one decimal, made
// from the decimal text itself.
QString quantityText(const QString& quantity) {
    QString text = quantity.trimmed();
    static const QRegularExpression decimal(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    if (!decimal.match(text).hasMatch())
        return text;
    // Whole numbers must leave before the zeros are stripped: "10" becomes "10.0" here, while the
    // loop below would cut it down to "1".
    if (!text.contains(QLatin1Char('.')))
        return text + QStringLiteral(".0");
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    // "2.000" has lost its zeros and stands at "2." by now, so one zero is put back to make "2.0".
    // "1.250" stopped at "1.25" and needs nothing.
    if (text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('0');
    return text;
}

// Reads an amount from a nested record such as a line, tax, charge, payment or refund. A
// MoneyFormatError raised while the bill is being drawn is left to rebuild(), which shows the
// failure view instead.
Money amountOf(const QJsonObject& record, const char* key, const QString& currency) {
    return Money::parse(json::text(record.value(QLatin1String(key))), currency);
}

// The parameters are taken by value so that they live in the coroutine's own frame while the post
// is under way. The panel may close during that time without harming the send.
QCoro::Task<void> sendReasonNow(QPointer<ManagerState> state, QString path, QPointer<InvoicePanel> panel,
                                std::function<void()> onChanged, QString reason) {
    // With the manager state gone there is no client to send through, so the caller gets the same
    // error as for a lost connection.
    if (!state)
        throw ApiException::network();
    QJsonObject body;
    body.insert(kReason, reason);
    const QJsonObject reply = co_await state->api().post(path, body);
    // The panel is tested after the wait, not before it. _apply() calls the panel's own onChanged,
    // so the copy is called only when the panel has gone; calling both would report one change
    // twice.
    if (panel)
        panel->_apply(reply);
    else if (onChanged)
        onChanged();
}

// The save of a void or cancellation: sends the reason and shows the bill that comes back.
std::function<QCoro::Task<void>(QString)> sendReason(QPointer<ManagerState> state, QString path,
                                                     QPointer<InvoicePanel> panel, std::function<void()> onChanged) {
    // The lambda is not a coroutine itself. It passes copies of its captures to sendReasonNow(),
    // so a send under way does not depend on this function object staying alive.
    return [state, path, panel, onChanged](QString reason) {
        return sendReasonNow(state, path, panel, onChanged, reason);
    };
}

QCoro::Task<void> sendKeyed(QPointer<ManagerState> state, QString path, std::shared_ptr<RequestKey> key,
                            QPointer<InvoicePanel> panel, JsonBody body) {
    if (!state)
        throw ApiException::network();
    // The key is shared with the method that opened the dialog, which asks it afterwards whether
    // the last try was left uncertain.
    const QJsonObject reply = co_await postKeyed(state->api(), path, std::move(body), key);
    if (panel)
        panel->_apply(reply);
}

// The step a payment or refund dialog runs on confirming: sent under `key`, so a try after no answer is the
// same request, and the answer is shown on the panel while there is one.
SaveBody keyedSend(QPointer<ManagerState> state, QString path, std::shared_ptr<RequestKey> key,
                   QPointer<InvoicePanel> panel) {
    return [state, path, key, panel](JsonBody body) { return sendKeyed(state, path, key, panel, body); };
}

// The ask of a void or a cancel: confirmed in red, with a reason of three letters or more.
AskOptions reasonOptions(QString ok) {
    AskOptions options;
    options.danger = true;
    options.ok = std::move(ok);
    // An empty optional means the text is accepted; a string is the message that refuses it. "ab"
    // has size 2 and is refused, "abc" passes.
    options.validate = [](const QString& text) -> std::optional<QString> {
        return text.size() < 3 ? std::optional<QString>(kShortReason) : std::nullopt;
    };
    return options;
}

}  // namespace

// The order matters: place() needs m_column before the loading view can be added, and _load()
// gives up at once without m_state. The load is started without being awaited; a QCoro task runs
// on by itself, and its result arrives through rebuild() or showFailure().
InvoicePanel::InvoicePanel(qint64 invoiceId, std::function<void()> onChanged, QWidget* parent)
    : QFrame(parent), m_invoiceId(invoiceId), m_onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("invoicePanel"));
    setProperty("card", true);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // A change of permissions shows or hides the payment menus and "Cancel invoice".
    m_state = &ManagerScope::of(this, [this] { rebuild(); });
    showLoading();
    _load();
}

InvoicePanel::~InvoicePanel() = default;

// Swaps the panel's single view and records its kind, which _load() reads to tell a drawn bill
// from a failure.
void InvoicePanel::place(QWidget* view, View kind) {
    if (m_current) {
        // The old view is hidden at once but deleted later, because this call can come from a
        // click on a button inside it, such as "Try again". Deleting it here would destroy the
        // button while its signal is still being delivered.
        m_current->hide();
        m_current->deleteLater();
    }
    m_current = view;
    m_view = kind;
    m_column->addWidget(view);
    view->show();
}

void InvoicePanel::showLoading() {
    auto* box = new QWidget(this);
    auto* center = new QVBoxLayout(box);
    center->addStretch(1);
    center->addWidget(new TavimoLoader(64, box), 0, Qt::AlignCenter);
    center->addStretch(1);
    place(box, View::Loading);
}

void InvoicePanel::showFailure(const QString& text) {
    m_failure = text;
    auto* retry = new QPushButton(QStringLiteral("Try again"));
    retry->setObjectName(QStringLiteral("tryAgain"));
    retry->setProperty("variant", QStringLiteral("outlined"));
    // The loader is shown only when there is no bill data yet. If a bill was received but could
    // not be drawn, the failure view stays until the new answer replaces it.
    connect(retry, &QPushButton::clicked, this, [this] {
        if (!m_invoice)
            showLoading();
        _load();
    });
    auto* view = new EmptyState(QStringLiteral("error"), kFailed, text, retry, std::nullopt, this);
    place(view, View::Failure);
}

// Draws the kept bill again from the start, after new data or a change of permissions. Nothing
// happens before the first bill. Afterwards rebuilt() is emitted whether the bill or the failure
// view came out.
void InvoicePanel::rebuild() {
    if (!m_invoice)
        return;
    try {
        // The new view is built in full before place() touches the old one, so an amount that
        // throws halfway never leaves part of a bill in the column.
        QWidget* bill = buildBill(*m_invoice);
        m_failure.clear();
        place(bill, View::Bill);
    } catch (const MoneyFormatError&) {
        // One malformed amount makes no half-drawn bill: the failure view offers to load it again.
        showFailure(kUnreadable);
    }
    emit rebuilt();
}

// What is still owed, as handed to the payment and card machine dialogs. With no bill, no state or
// an unreadable balance it is zero instead of an exception, so callers need no handling of their
// own.
Money InvoicePanel::balance() const {
    if (!m_invoice || !m_state)
        return Money(0, m_state ? m_state->currency() : QStringLiteral("INR"));
    try {
        return m_state->money(json::text(m_invoice->value(QLatin1String("balance"))));
    } catch (const MoneyFormatError&) {
        return Money(0, m_state->currency());
    }
}

// Fetches the bill and shows it. The result is true only when the reply held an invoice and its
// view could be drawn; a bill with an unreadable amount gives false although its data is kept.
QCoro::Task<bool> InvoicePanel::_load() {
    QPointer<ManagerState> state = m_state;
    // One load at a time: a second call does not wait for the first but ends with false straight
    // away.
    if (!state || m_loading)
        co_return false;
    m_loading = true;
    // The guard has to be made before the wait, while the panel surely exists, and it is asked
    // before any member is touched again.
    auto alive = guard(this);
    std::optional<QJsonObject> reply;
    QString failure;
    try {
        reply = co_await state->api().get(state->b() + QStringLiteral("/invoices/") + QString::number(m_invoiceId));
    } catch (const ApiException& error) {
        failure = error.isNetwork() ? QStringLiteral("You are offline. Check the connection and try again.")
                                    : error.message();
    } catch (...) {
        failure = QStringLiteral("Something went wrong. Please try again.");
    }
    if (!alive)
        co_return false;
    m_loading = false;
    const QJsonValue invoice = reply ? reply->value(QLatin1String("invoice")) : QJsonValue();
    const bool ok = invoice.isObject();
    if (ok) {
        m_invoice = invoice.toObject();
        rebuild();
    } else if (!m_invoice) {
        // Before a first bill there is nothing to keep showing: say why, and offer to try again.
        showFailure(failure.isEmpty() ? kUnreadable : failure);
    }
    emit loadEnded();
    co_return ok && m_view == View::Bill;
}

// Takes the reply of a void, cancellation, payment or refund. A reply without an invoice object
// leaves the shown bill as it is, but onChanged is still called, since the request itself went
// through. The callback comes last, after the panel shows the new state.
void InvoicePanel::_apply(const QJsonObject& reply) {
    const QJsonValue invoice = reply.value(QLatin1String("invoice"));
    if (invoice.isObject()) {
        m_invoice = invoice.toObject();
        rebuild();
    }
    if (m_onChanged)
        m_onChanged();
}

// One line of the totals, the name at the left and the amount at the right. Bold applies to both,
// the colour to the amount alone. The accessible name joins them, so a screen reader can read
// "Total: " and the amount together.
QWidget* InvoicePanel::_row(const QString& labelText, const QString& value, bool bold, std::optional<QColor> color,
                            QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto* name = label(labelText, TextRole::BodyMedium, row);
    auto* amount = label(value, TextRole::BodyMedium, row);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (bold) {
        QFont f = name->font();
        f.setWeight(QFont::Bold);
        name->setFont(f);
        amount->setFont(f);
    }
    if (color)
        amount->setStyleSheet(textColourSheet(*color));
    line->addWidget(name, 1);
    line->addWidget(amount);
    row->setAccessibleName(labelText + QStringLiteral(": ") + value);
    return row;
}

// Builds the whole bill as a detached scroll view, from top to bottom in the numbered steps, and
// returns it for rebuild() to place. The "billing.void" permission decides on "Cancel invoice"
// here and on the payment menus in paymentLine().
QWidget* InvoicePanel::buildBill(const QJsonObject& invoice) {
    ManagerState* state = m_state;
    const QString currency = state ? state->currency() : QStringLiteral("INR");
    auto money = [&](const char* key) { return state->money(json::text(invoice.value(QLatin1String(key)))); };
    const ThemeData& theme = ThemeScope::of(this);
    const QString status = invoice.value(QLatin1String("status")).toString();
    const bool cancelled = status == QLatin1String("cancelled");
    const bool canVoid = state && state->can(QStringLiteral("billing.void"));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no sideways scrolling, content has to fit the width: long texts wrap, the number
    // shrinks and the pill may move down a line.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("invoiceContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);

    // 1. Number, PDF, print, status.
    auto* header = new QHBoxLayout();
    header->setSpacing(4);
    // The number is never cut: in a narrow panel it is set smaller.
    auto* number = new FittedLabel(invoice.value(QLatin1String("number")).toString(),
                                   ThemeData::font(TextRole::TitleLarge), content);
    number->setObjectName(QStringLiteral("invoiceNumber"));
    header->addWidget(number, 1);
    auto iconButton = [&](const QString& icon, const QString& tip) {
        auto* button = new QToolButton(content);
        button->setIcon(Icons::icon(icon, theme.colors.onSurfaceVariant, 20));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setAutoRaise(true);
        header->addWidget(button);
        return button;
    };
    connect(iconButton(QStringLiteral("download"), QStringLiteral("Download PDF")), &QToolButton::clicked, this,
            [this] { downloadPdf(); });
    connect(iconButton(QStringLiteral("print"), QStringLiteral("Print")), &QToolButton::clicked, this,
            [this] { print(); });
    auto* pill = StatusPill::payment(status, content);
    pill->setObjectName(QStringLiteral("status"));
    header->addWidget(pill, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // 2. Date, customer, booking.
    const QJsonObject customer = invoice.value(QLatin1String("customer")).toObject();
    const QString customerName = customer.value(QLatin1String("name")).toString();
    QString line = Fmt::date(invoice.value(QLatin1String("date"))) + QStringLiteral(" \u00b7 ") +
                   (customerName.isEmpty() ? kWalkIn : customerName);
    const QJsonValue bookingRef = invoice.value(QLatin1String("bookingRef"));
    // A bill without a booking leaves out the separator as well, so the line does not end in a
    // loose dot.
    if (!bookingRef.isNull() && !bookingRef.isUndefined())
        line += QStringLiteral(" \u00b7 ") + json::text(bookingRef);
    auto* small = label(line, TextRole::BodySmall, content, true);
    small->setObjectName(QStringLiteral("invoiceLine"));
    small->setWordWrap(true);
    auto* below = new QHBoxLayout();
    below->setSpacing(8);
    below->addWidget(small, 1);
    column->addLayout(below);
    // The object is not kept in a variable: its parent is the content widget, which deletes it
    // together with the bill.
    new PillPlace(scroll, content, header, below, pill);

    // 3. The lines.
    column->addWidget(divider(content));
    for (const QJsonObject& item : json::objects(invoice.value(QLatin1String("items")))) {
        auto* row = new QWidget(content);
        row->setObjectName(QStringLiteral("invoiceItem"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        auto* left = new QVBoxLayout();
        left->setSpacing(0);
        QString description = item.value(QLatin1String("description")).toString();
        const QString quantity = json::text(item.value(QLatin1String("quantity")));
        // The comparison is on the exact text, so a quantity of "1.000" adds nothing, while
        // "2.000" puts "× 2.0" after the description.
        if (quantity != QLatin1String("1.000"))
            description += QStringLiteral(" \u00d7 ") + quantityText(quantity);
        auto* what = label(description, TextRole::BodyMedium, row);
        what->setWordWrap(true);
        left->addWidget(what);
        const QJsonValue employee = item.value(QLatin1String("employeeName"));
        if (employee.isString())
            left->addWidget(label(employee.toString(), TextRole::BodySmall, row, true));
        h->addLayout(left, 1);
        const QString total = amountOf(item, "lineTotal", currency).format();
        h->addWidget(label(total, TextRole::BodyMedium, row), 0, Qt::AlignTop);
        row->setAccessibleName(description + QStringLiteral(": ") + total);
        column->addWidget(row);
    }

    // 4. The totals.
    column->addWidget(divider(content));
    auto addRow = [&](const QString& name, const QString& value, bool bold = false,
                      std::optional<QColor> colour = std::nullopt) {
        QWidget* row = _row(name, value, bold, colour, content);
        row->setObjectName(QStringLiteral("totalRow"));
        column->addWidget(row);
    };
    addRow(QStringLiteral("Subtotal"), money("subtotal").format());
    // Coupon, discount and charges get a row only when they are above zero, compared in the
    // currency's minor units. Subtotal, total, paid and balance are always listed.
    if (const Money coupon = money("couponDiscount"); coupon.minor() > 0)
        addRow(QStringLiteral("Coupon"), kMinusSign + coupon.format());
    if (const Money discount = money("discountTotal"); discount.minor() > 0)
        addRow(QStringLiteral("Discount"), kMinusSign + discount.format());
    for (const QJsonObject& tax : json::objects(invoice.value(QLatin1String("taxBreakdown"))))
        addRow(tax.value(QLatin1String("name")).toString(), amountOf(tax, "amount", currency).format());
    if (const Money charges = money("chargesTotal"); charges.minor() > 0)
        addRow(QStringLiteral("Charges"), charges.format());
    addRow(QStringLiteral("Total"), money("total").format(), true);
    addRow(QStringLiteral("Paid"), money("paid").format(), false, QColor::fromRgba(tokens::good));
    // The balance steers two things: its own warning colour, and whether the payment buttons are
    // offered below.
    const Money due = money("balance");
    const bool owing = due.minor() > 0;
    addRow(QStringLiteral("Balance due"), due.format(), true,
           owing ? std::optional<QColor>(QColor::fromRgba(tokens::warning)) : std::nullopt);

    // 5–6. Take payment, card machine.
    const QList<QJsonObject> charges = json::objects(invoice.value(QLatin1String("terminalCharges")));
    // One pending charge is enough to hide the "Card machine" button, so that a second charge is
    // not begun beside it. That charge's own box has an "Open" button instead, and "Take payment"
    // stays available.
    bool pendingCharge = false;
    for (const QJsonObject& charge : charges)
        pendingCharge = pendingCharge || charge.value(QLatin1String("status")).toString() == QLatin1String("pending");
    if (owing && !cancelled) {
        column->addSpacing(8);
        auto* pay = new QPushButton(QStringLiteral("Take payment (") + due.format() + QStringLiteral(" due)"), content);
        pay->setObjectName(QStringLiteral("takePayment"));
        pay->setIcon(Icons::icon(QStringLiteral("payments"), theme.colors.onPrimary, 20));
        connect(pay, &QPushButton::clicked, this, [this] { takePayment(); });
        column->addWidget(pay);
        if (!pendingCharge) {
            auto* machine = new QPushButton(QStringLiteral("Card machine"), content);
            machine->setObjectName(QStringLiteral("cardMachine"));
            machine->setProperty("variant", QStringLiteral("outlined"));
            machine->setIcon(Icons::icon(QStringLiteral("point_of_sale"), theme.colors.primary, 20));
            connect(machine, &QPushButton::clicked, this, [this] { _cardMachine(); });
            column->addWidget(machine);
        }
    }

    // 7. Charges on a card machine.
    for (const QJsonObject& charge : charges)
        column->addWidget(chargeBox(charge, currency, content));

    // 8–10. Payments and refunds.
    column->addSpacing(8);
    column->addWidget(label(QStringLiteral("Payments"), TextRole::TitleSmall, content));
    const QList<QJsonObject> payments = json::objects(invoice.value(QLatin1String("payments")));
    if (payments.isEmpty()) {
        auto* none = label(QStringLiteral("No payments yet."), TextRole::BodySmall, content, true);
        none->setObjectName(QStringLiteral("noPayments"));
        column->addWidget(none);
    }
    for (const QJsonObject& payment : payments)
        column->addWidget(paymentLine(payment, currency, content));
    for (const QJsonObject& refund : json::objects(invoice.value(QLatin1String("refunds"))))
        column->addWidget(refundLine(refund, currency, content));

    // 11. Cancel the bill.
    if (!cancelled && canVoid) {
        column->addSpacing(4);
        column->addWidget(divider(content));
        auto* cancel = new QPushButton(QStringLiteral("Cancel invoice"), content);
        cancel->setObjectName(QStringLiteral("cancelInvoice"));
        cancel->setProperty("variant", QStringLiteral("text"));
        cancel->setStyleSheet(QStringLiteral("QPushButton { ") + textColourSheet(QColor::fromRgba(tokens::error)) +
                              QStringLiteral(" }"));
        cancel->setIcon(Icons::icon(QStringLiteral("block"), QColor::fromRgba(tokens::error), 20));
        connect(cancel, &QPushButton::clicked, this, [this] { cancelInvoice(); });
        column->addWidget(cancel, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    // The content is handed over once its layout is set and filled, and the scroll area owns it
    // from then on.
    scroll->setWidget(content);
    return scroll;
}

// Draws a charge in one of two ways. A pending one is a calm box with "Open"; any other status is
// treated as a problem, shown with its message in the warning colour and without a button.
QWidget* InvoicePanel::chargeBox(const QJsonObject& charge, const QString& currency, QWidget* parent) {
    const ThemeData& theme = ThemeScope::of(this);
    const bool pending = charge.value(QLatin1String("status")).toString() == QLatin1String("pending");
    const QString amount = amountOf(charge, "amount", currency).format();
    auto* box = new TintBox(pending ? theme.colors.primaryContainer
                                    : tokens::withOpacity(QColor::fromRgba(tokens::warning), 0.15),
                            parent);
    box->setObjectName(pending ? QStringLiteral("pendingCharge") : QStringLiteral("chargeProblem"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    const QString text = pending ? QStringLiteral("Waiting on the card machine for ") + amount
                                 : amount + QStringLiteral(" on the card machine: ") +
                                       json::text(charge.value(QLatin1String("message")));
    row->addWidget(iconLabel(pending ? QStringLiteral("contactless") : QStringLiteral("warning"),
                             pending ? theme.colors.onPrimaryContainer : QColor::fromRgba(tokens::warning), box));
    auto* words = label(text, TextRole::BodyMedium, box);
    words->setWordWrap(true);
    row->addWidget(words, 1);
    box->setAccessibleName(text);
    if (pending) {
        auto* open = new QPushButton(QStringLiteral("Open"), box);
        open->setObjectName(QStringLiteral("openCharge"));
        open->setProperty("variant", QStringLiteral("text"));
        const std::optional<qint64> id = json::id(charge.value(QLatin1String("id")));
        // The id goes along so that the dialog is opened for this charge; the "Card machine"
        // button passes none.
        connect(open, &QPushButton::clicked, this, [this, id] { _cardMachine(id); });
        row->addWidget(open);
    }
    return box;
}

// Draws a payment with its method, amount and time. A voided one stays in the list, struck through
// and with its reason, but gets no menu, so it cannot be refunded or voided again from here.
QWidget* InvoicePanel::paymentLine(const QJsonObject& payment, const QString& currency, QWidget* parent) {
    const ThemeData& theme = ThemeScope::of(this);
    const bool voided = payment.value(QLatin1String("status")).toString() == QLatin1String("voided");
    const QColor iconColour = voided ? QColor::fromRgba(tokens::neutral) : theme.colors.onSurfaceVariant;
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("paymentLine"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(10);
    h->addWidget(iconLabel(payment_method::icon(json::text(payment.value(QLatin1String("kind")))), iconColour, row),
                 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    const QString title = json::text(payment.value(QLatin1String("methodName"))) + QStringLiteral(" \u00b7 ") +
                          amountOf(payment, "amount", currency).format();
    auto* titleLabel = label(title, TextRole::BodyMedium, row);
    if (voided) {
        QFont struck = titleLabel->font();
        struck.setStrikeOut(true);
        titleLabel->setFont(struck);
        titleLabel->setProperty("tone", QStringLiteral("muted"));
    }
    texts->addWidget(titleLabel);
    QString subtitle = Fmt::dateTime(payment.value(QLatin1String("receivedAt")));
    const QJsonValue reference = payment.value(QLatin1String("reference"));
    if (!reference.isNull() && !reference.isUndefined())
        subtitle += QStringLiteral(" \u00b7 ") + json::text(reference);
    if (voided)
        subtitle += QStringLiteral(" \u00b7 voided: ") + json::text(payment.value(QLatin1String("voidReason")));
    auto* sub = label(subtitle, TextRole::BodySmall, row, true);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    row->setAccessibleName(title + QStringLiteral(", ") + subtitle);
    row->setProperty("voided", voided);

    if (!voided && m_state && m_state->can(QStringLiteral("billing.void"))) {
        auto* more = new QToolButton(row);
        more->setObjectName(QStringLiteral("paymentMenu"));
        more->setAccessibleName(QStringLiteral("Payment actions"));
        more->setIcon(Icons::icon(QStringLiteral("more_vert"), theme.colors.onSurfaceVariant, 20));
        more->setAutoRaise(true);
        more->setPopupMode(QToolButton::InstantPopup);
        more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
        // setMenu() does not take ownership, so the button is made the menu's parent and the two
        // are deleted together.
        auto* menu = new QMenu(more);
        connect(menu->addAction(QStringLiteral("Refund\u2026")), &QAction::triggered, this,
                [this, payment] { refund(payment); });
        // A payment marked online can only be refunded from this menu. A missing "online" field
        // reads as false, so "Void" is then offered.
        if (payment.value(QLatin1String("online")).toBool() != true)
            connect(menu->addAction(QStringLiteral("Void (entered by mistake)")), &QAction::triggered, this,
                    [this, payment] { voidPayment(payment); });
        more->setMenu(menu);
        h->addWidget(more, 0, Qt::AlignTop);
    }
    return row;
}

// Draws a refund as plain information: its title has the amount and the method, the line under it
// the reason and the status. There are no actions on it.
QWidget* InvoicePanel::refundLine(const QJsonObject& refund, const QString& currency, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("refundLine"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(10);
    h->addWidget(iconLabel(QStringLiteral("undo"), QColor::fromRgba(tokens::error), row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    const QString title = QStringLiteral("Refund ") + amountOf(refund, "amount", currency).format() +
                          QStringLiteral(" \u00b7 ") + payment_method::label(json::text(refund.value(QLatin1String("method"))));
    const QString subtitle = json::text(refund.value(QLatin1String("reason"))) + QStringLiteral(" \u00b7 ") +
                             Fmt::label(json::text(refund.value(QLatin1String("status"))));
    texts->addWidget(label(title, TextRole::BodyMedium, row));
    auto* sub = label(subtitle, TextRole::BodySmall, row, true);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    row->setAccessibleName(title + QStringLiteral(", ") + subtitle);
    return row;
}

// Called when a payment or refund dialog ended without success. If the key is not uncertain there
// is nothing to find out, and the bill on screen stays.
QCoro::Task<void> InvoicePanel::settleUncertain(std::shared_ptr<RequestKey> key) {
    if (!key->uncertain())
        co_return;
    // The last try may have been done without its answer reaching us: show what the service now holds.
    std::function<void()> onChanged = m_onChanged;
    co_await _load();
    if (onChanged)
        onChanged();
}

QCoro::Task<void> InvoicePanel::takePayment() {
    QPointer<ManagerState> state = m_state;
    if (!state || !m_invoice)
        co_return;
    const QString path = state->b() + QStringLiteral("/invoices/") +
                         QString::number(json::id(m_invoice->value(QLatin1String("id"))).value_or(m_invoiceId)) +
                         QStringLiteral("/payments");
    // One key for each opening of the dialog. Every try made in it is sent under this key, so a
    // repeat counts as the same request; opening the dialog again makes a new key and so a new
    // payment.
    auto key = std::make_shared<RequestKey>();
    SaveBody send = keyedSend(state, path, key, this);
    auto alive = guard(this);
    const bool paid = co_await PaymentDialog::open(this, balance(), state->currency(), std::move(send));
    // After a success there is nothing left to do, because keyedSend() has already handed the
    // reply to _apply(). The guard is asked before the panel's own method is called.
    if (!paid && alive)
        co_await settleUncertain(key);
}

// The payment is taken by value, since the menu and the row it came from may be deleted while the
// dialog is open. The rest follows takePayment(), with the key made for this one dialog.
QCoro::Task<void> InvoicePanel::refund(QJsonObject payment) {
    QPointer<ManagerState> state = m_state;
    if (!state)
        co_return;
    // Starts at zero only to have a value of the right currency; the payment's own amount replaces
    // it. If that cannot be read, the error is shown and no dialog opens.
    Money max(0, state->currency());
    try {
        max = state->money(json::text(payment.value(QLatin1String("amount"))));
    } catch (const MoneyFormatError& error) {
        showError(this, error.message());
        co_return;
    }
    const QString path = state->b() + QStringLiteral("/payments/") +
                         QString::number(json::id(payment.value(QLatin1String("id"))).value_or(0)) +
                         QStringLiteral("/refund");
    auto key = std::make_shared<RequestKey>();
    SaveBody send = keyedSend(state, path, key, this);
    auto alive = guard(this);
    const bool done = co_await RefundDialog::open(this, max, std::move(send));
    if (!done && alive)
        co_await settleUncertain(key);
}

// Asks for a reason and posts it to the payment's void path; for payment 41 the path ends in
// "/payments/41/void". The reply is shown by sendReason(), so nothing remains to be done after the
// dialog.
QCoro::Task<void> InvoicePanel::voidPayment(QJsonObject payment) {
    QPointer<ManagerState> state = m_state;
    if (!state)
        co_return;
    const QString path = state->b() + QStringLiteral("/payments/") +
                         QString::number(json::id(payment.value(QLatin1String("id"))).value_or(0)) +
                         QStringLiteral("/void");
    QPointer<InvoicePanel> self = this;
    // A copy for sendReasonNow(), which can then report the void even if the panel was closed
    // before the answer came.
    std::function<void()> onChanged = m_onChanged;
    AskOptions options = reasonOptions(QStringLiteral("Void"));
    // Named, not temporaries inside the co_await: GCC 12 miscompiles literals there.
    QString label = QStringLiteral("Why? (entered by mistake, wrong amount\u2026)");
    QString title = QStringLiteral("Void payment");
    std::function<QCoro::Task<void>(QString)> save = sendReason(state, path, self, onChanged);
    co_await askAndSave(this, std::move(label), std::move(save), std::move(title), std::move(options));
}

QCoro::Task<void> InvoicePanel::cancelInvoice() {
    QPointer<ManagerState> state = m_state;
    if (!state || !m_invoice)
        co_return;
    // The id in the bill itself comes first; the one the panel was opened with stands in when the
    // bill has none that can be read.
    const QString path = state->b() + QStringLiteral("/invoices/") +
                         QString::number(json::id(m_invoice->value(QLatin1String("id"))).value_or(m_invoiceId)) +
                         QStringLiteral("/cancel");
    QString title = QStringLiteral("Cancel invoice ") + m_invoice->value(QLatin1String("number")).toString();
    QPointer<InvoicePanel> self = this;
    std::function<void()> onChanged = m_onChanged;
    AskOptions options = reasonOptions(QStringLiteral("Cancel invoice"));
    QString label = QStringLiteral("Reason");
    std::function<QCoro::Task<void>(QString)> save = sendReason(state, path, self, onChanged);
    co_await askAndSave(this, std::move(label), std::move(save), std::move(title), std::move(options));
}

// Opens the card machine dialog, for a given charge or without one, then brings the bill up to
// date whatever the dialog returned.
QCoro::Task<void> InvoicePanel::_cardMachine(std::optional<qint64> chargeId) {
    QPointer<ManagerState> state = m_state;
    if (!state || !m_invoice)
        co_return;
    const QJsonObject bill = *m_invoice;
    const qint64 id = json::id(bill.value(QLatin1String("id"))).value_or(m_invoiceId);
    // The branch named on the bill wins over the one now chosen in the manager, because the two
    // can differ. Zero is used when neither is known.
    const qint64 branchId = json::id(bill.value(QLatin1String("branch")).toObject().value(QLatin1String("id")))
                                .value_or(state->branchId().value_or(0));
    auto alive = guard(this);
    const std::optional<QJsonObject> after = co_await openTerminalCharge(this, id, balance(), branchId, chargeId);
    if (!alive)
        co_return;
    // A bill returned by the dialog is shown at once, without waiting for the reload that follows.
    if (after) {
        m_invoice = *after;
        rebuild();
    }
    const bool loaded = co_await _load();
    // The load is a second wait, so the guard is asked again, and first in the test: m_onChanged
    // may not be read once the panel is gone. Unlike settleUncertain(), this reports a change only
    // after a load that drew the bill.
    if (alive && loaded && m_onChanged)
        m_onChanged();
}

// Like print(), works from the bill held in memory and does not load it again first. Without a
// state or a bill it ends quietly.
QCoro::Task<void> InvoicePanel::downloadPdf() {
    QPointer<ManagerState> state = m_state;
    if (!state || !m_invoice)
        co_return;
    co_await downloadInvoice(this, *state, *m_invoice);
}

QCoro::Task<void> InvoicePanel::print() {
    QPointer<ManagerState> state = m_state;
    if (!state || !m_invoice)
        co_return;
    co_await printInvoice(this, *state, *m_invoice);
}

}  // namespace tavimo
