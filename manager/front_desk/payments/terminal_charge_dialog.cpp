/*
 * Takes a payment for a bill on a card machine, in one dialog with two faces. Without a charge it
 * shows the choice of machine, amount and mode; send() posts that, and from then on the charge in
 * m_charge decides what is drawn. Charges the service returns go through apply(), which stores
 * them, starts the next poll while one is pending and redraws on a change. Each action raises
 * m_generation, so an answer asked for before it is dropped. rebuild() replaces the frame from the
 * members, and open() returns the bill if an answer carried one.
 */
#include "manager/front_desk/payments/terminal_charge_dialog.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/brand.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"

#include <QJsonArray>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// Milliseconds until the next poll after an answer; the one below is for after a failure. All
// dialogs share them.
int g_afterAnswer = 2000;
int g_afterFailure = 3000;
constexpr int kWidth = 400;
const QString kTitle = QStringLiteral("Pay on the card machine");

// Machine names and the machine's messages come from the service: shown as they are, never as markup.
QLabel* centred(const QString& text, TextRole role, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(ThemeData::font(role));
    return label;
}

// What buildStatus() draws for a status. An empty icon stands for the loader, and the colour is
// then not used.
struct Look {
    QString icon;
    QRgb colour;
    QString title;
    QString body;
};

}  // namespace

void TerminalChargeDialog::setPollIntervals(int afterAnswerMs, int afterFailureMs) {
    g_afterAnswer = afterAnswerMs;
    g_afterFailure = afterFailureMs;
}

// Checks machine, readable amount and limit in this order and gives the first message that
// applies, or an empty string when the charge can be sent. With 500.00 due, "500" passes because
// an equal amount is allowed, "0" gives "Enter an amount" and "500.01" gives "More than the
// balance due".
QString TerminalChargeDialog::checkAmount(const QString& typed, const Money& balanceDue, bool machineChosen) {
    if (!machineChosen)
        return QStringLiteral("Choose a card machine");
    const std::optional<Money> amount = Money::tryParseInput(typed, balanceDue.currency());
    if (!amount || amount->minor() <= 0)
        return QStringLiteral("Enter an amount");
    if (amount->compareTo(balanceDue) > 0)
        return QStringLiteral("More than the balance due");
    return {};
}

TerminalChargeDialog::TerminalChargeDialog(qint64 invoiceId, Money balanceDue, qint64 branchId,
                                           std::optional<qint64> chargeId, QWidget* parent)
    : QWidget(parent), m_invoiceId(invoiceId), m_balance(balanceDue), m_branchId(branchId), m_startCharge(chargeId) {
    setObjectName(QStringLiteral("terminalCharge"));
    m_state = &ManagerScope::read(this);
    m_amount = balanceDue.toApi();
    m_poll = new QTimer(this);
    // The timer fires once for each start. apply() and the failure branch of poll() start it anew,
    // so the pause counts from the answer and a slow answer does not make polls pile up.
    m_poll->setSingleShot(true);
    connect(m_poll, &QTimer::timeout, this, [this] { poll(); });
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // Puts up the loader frame before init() asks the service, so the dialog is not empty while it
    // waits.
    rebuild();
    init();
}

TerminalChargeDialog::~TerminalChargeDialog() {
    m_poll->stop();
}

bool TerminalChargeDialog::pollPending() const {
    return m_poll->isActive();
}

// Shows the dialog and turns its answer into a bill or nothing. done() finishes with an empty
// object when no answer carried a bill, and a dismissed dialog gives no answer; both come back as
// nullopt.
QCoro::Task<std::optional<QJsonObject>> TerminalChargeDialog::open(QWidget* context, qint64 invoiceId,
                                                                   Money balanceDue, qint64 branchId,
                                                                   std::optional<qint64> chargeId) {
    DialogOptions options;
    options.scrimCloses = false;
    options.width = kWidth;
    options.title = kTitle;
    auto* dialog = new TerminalChargeDialog(invoiceId, balanceDue, branchId, chargeId, context);
    const std::optional<QVariant> answer = co_await showDialog<QVariant>(context, dialog, options);
    if (!answer || !answer->canConvert<QJsonObject>())
        co_return std::nullopt;
    const QJsonObject bill = answer->toJsonObject();
    if (bill.isEmpty())
        co_return std::nullopt;
    co_return bill;
}

// Fills m_machines with the machines of this branch that can take a charge and picks the first. An
// empty optional means not loaded yet, an empty list means none usable, and buildChoice() draws
// them differently. Returns false if the dialog went away; a failed request throws through to
// init().
QCoro::Task<bool> TerminalChargeDialog::loadMachines() {
    QPointer<ManagerState> state = m_state;
    auto alive = guard(this);
    Query query;
    query.append({QStringLiteral("branchId"), QString::number(m_branchId)});
    const QJsonObject reply = co_await state->api().get(state->b() + QStringLiteral("/terminals"), query);
    if (!alive)
        co_return false;
    QList<QJsonObject> usable;
    for (const QJsonValue& value : reply.value(QLatin1String("terminals")).toArray()) {
        const QJsonObject machine = value.toObject();
        // Both must hold, and "configured" has to be the JSON value true: a missing value, 1 or
        // "true" does not count. An active machine that is not configured is left out, and so is a
        // configured one that is not active.
        if (machine.value(QLatin1String("status")).toString() == QLatin1String("active") &&
            machine.value(QLatin1String("configured")) == QJsonValue(true))
            usable.append(machine);
    }
    m_machines = usable;
    if (!usable.isEmpty())
        m_chosen = usable.first().value(QLatin1String("id")).toInteger();
    co_return true;
}

QCoro::Task<void> TerminalChargeDialog::init() {
    QPointer<ManagerState> state = m_state;
    auto alive = guard(this);
    try {
        if (m_startCharge) {
            const QJsonObject reply = co_await state->api().get(state->b() + QStringLiteral("/terminal-charges/") +
                                                                QString::number(*m_startCharge));
            if (!alive)
                co_return;
            apply(reply);
        }
        // Also when following a running charge, so "Try again" after it failed has machines to offer.
        co_await loadMachines();
        if (!alive)
            co_return;
        // The status view shows no machines, so it is not redrawn for them. If "Try again" was
        // pressed while they were loading, there is no charge any more and the choice gets its
        // list here.
        if (!m_charge)
            rebuild();
    } catch (...) {
        if (!alive)
            co_return;
        showError(this, std::current_exception());
        DialogHost::dismiss(this);
    }
}

// Checks the input, posts the charge and hands the answer to apply(). m_busy is set before the
// wait, so a second press ends at the first test. A machine busy with another charge is not
// treated as an error: that charge is fetched and followed in place of the new one.
QCoro::Task<void> TerminalChargeDialog::send() {
    if (m_busy)
        co_return;
    m_amountError = checkAmount(m_amount, m_balance, m_chosen.has_value());
    if (!m_amountError.isEmpty()) {
        rebuild();
        co_return;
    }
    setBusy(true);
    // Can be read without a test: checkAmount() has just parsed the same text in the same
    // currency, and nothing waited in between.
    const Money amount = *Money::tryParseInput(m_amount, m_balance.currency());
    JsonBody body;
    body.insert(QStringLiteral("terminalId"), *m_chosen);
    body.insert(QStringLiteral("amount"), amount.toApi());
    body.insert(QStringLiteral("mode"), m_mode);
    // A new key for every press, except after a press that had no clear outcome: that charge may be on the
    // machine already, and the same key gets its answer.
    const std::shared_ptr<RequestKey> key = m_key;
    QPointer<ManagerState> state = m_state;
    auto alive = guard(this);
    const quint64 generation = ++m_generation;
    // Carries the busy charge's id out of the handler, since co_await is not allowed inside a
    // catch block.
    std::optional<qint64> running;
    try {
        const QString path =
            state->b() + QStringLiteral("/invoices/") + QString::number(m_invoiceId) + QStringLiteral("/terminal-charges");
        const QJsonObject reply = co_await postKeyed(state->api(), path, body, key);
        if (alive && generation == m_generation)
            apply(reply);
    } catch (const ApiException& error) {
        // The id is a JSON number, so it may have a fraction: 42 equals its integer value and is
        // followed, 42.5 does not and the refusal is shown as an error.
        const QJsonValue id = error.details().value(QLatin1String("chargeId"));
        // The machine is busy with a charge: follow that one instead (only with a whole-number id).
        if (error.code() == QLatin1String("terminal_busy") && id.isDouble() && id.toDouble() == double(id.toInteger()))
            running = id.toInteger();
        else if (alive)
            showError(this, error);
    } catch (...) {
        if (alive)
            showError(this, std::current_exception());
    }
    if (alive && running) {
        try {
            const QJsonObject reply = co_await state->api().get(state->b() + QStringLiteral("/terminal-charges/") +
                                                                QString::number(*running));
            if (alive && generation == m_generation)
                apply(reply);
        } catch (...) {
            // The running charge could not be fetched: the choice stays, without a message.
        }
    }
    if (alive)
        setBusy(false);
}

// Takes in a charge from the service. With the answers pending, pending, completed, the first
// draws the waiting view and starts the timer, an unchanged second only starts the timer, and the
// third draws the result and leaves the timer stopped. A bill, once seen, is kept for done() even
// if a later answer has none.
void TerminalChargeDialog::apply(const QJsonObject& reply) {
    const QJsonObject charge = reply.value(QLatin1String("charge")).toObject();
    const QJsonValue bill = charge.value(QLatin1String("invoice"));
    if (bill.isObject())
        m_invoice = bill.toObject();
    m_poll->stop();
    // Compared before m_charge is overwritten. The whole object counts, so a new message with the
    // same status redraws too.
    const bool changed = !m_charge || *m_charge != charge;
    m_charge = charge;
    if (charge.value(QLatin1String("status")).toString() == QLatin1String("pending"))
        m_poll->start(g_afterAnswer);
    // An unchanged answer repaints nothing.
    if (changed)
        rebuild();
}

// Asks once for the present charge. The id and the generation are noted before the wait and
// compared after it; if either differs, the answer belongs to a state the user has left.
QCoro::Task<void> TerminalChargeDialog::poll() {
    if (!m_charge)
        co_return;
    const qint64 id = m_charge->value(QLatin1String("id")).toInteger();
    const quint64 generation = m_generation;
    QPointer<ManagerState> state = m_state;
    auto alive = guard(this);
    try {
        const QJsonObject reply =
            co_await state->api().get(state->b() + QStringLiteral("/terminal-charges/") + QString::number(id));
        if (!alive)
            co_return;
        // An answer from before the last action, or of another charge, would bring back what it ended.
        if (generation != m_generation || !m_charge || m_charge->value(QLatin1String("id")).toInteger() != id)
            co_return;
        // Read before the count is reset. apply() repaints nothing for an unchanged charge, so
        // without the extra rebuild() the "cannot be reached" note would stay after the service is
        // back.
        const bool wasUnreachable = unreachable();
        m_failedPolls = 0;
        apply(reply);
        if (wasUnreachable)
            rebuild();
    } catch (...) {
        if (!alive || generation != m_generation || !m_charge)
            co_return;
        ++m_failedPolls;
        // Only the third failure in a row redraws; later ones keep polling without a repaint. With
        // the default pauses and instant failures it comes about 2 + 3 + 3 = 8 seconds after the
        // last answer.
        if (m_failedPolls == 3)
            rebuild();
        m_poll->start(g_afterFailure);
    }
}

// Sends a command for the present charge: "cancel" for charge 42 goes to a path ending in
// /terminal-charges/42/cancel. The reply goes through apply() like a polled one. The arguments are
// taken by value, as the coroutine outlives the click that started it.
QCoro::Task<void> TerminalChargeDialog::act(QString action, QJsonObject body) {
    if (m_busy || !m_charge)
        co_return;
    const qint64 id = m_charge->value(QLatin1String("id")).toInteger();
    const quint64 generation = ++m_generation;
    setBusy(true);
    QPointer<ManagerState> state = m_state;
    auto alive = guard(this);
    try {
        const QJsonObject reply = co_await state->api().post(
            state->b() + QStringLiteral("/terminal-charges/") + QString::number(id) + QLatin1Char('/') + action, body);
        if (alive && generation == m_generation)
            apply(reply);
    } catch (...) {
        if (alive)
            showError(this, std::current_exception());
    }
    if (alive)
        setBusy(false);
}

// Goes back to the choice. Raising the generation drops a late answer about the old charge, and
// the stopped timer asks for no more. Machine, amount and mode stay in their members, so the form
// comes back as it was sent.
void TerminalChargeDialog::tryAgain() {
    ++m_generation;
    m_poll->stop();
    m_charge.reset();
    m_failedPolls = 0;
    rebuild();
}

void TerminalChargeDialog::done() {
    DialogHost::finish(this, m_invoice ? QVariant(*m_invoice) : QVariant(QJsonObject()));
}

// The buttons read m_busy only when they are made, so the change needs a rebuild. What was typed
// survives because the inputs write each change into members.
void TerminalChargeDialog::setBusy(bool busy) {
    m_busy = busy;
    rebuild();
}

// While the charge waits on the machine the dialog stays, unless the service cannot be reached.
void TerminalChargeDialog::refreshOptions() {
    // Escape is off while a charge is pending or a request runs. An unreachable service does not
    // change this; the way out then is the "Close" button that buildStatus() adds.
    const bool pending = m_charge && m_charge->value(QLatin1String("status")).toString() == QLatin1String("pending");
    DialogOptions options;
    options.escapeCloses = !pending && !m_busy;
    options.scrimCloses = false;
    options.width = kWidth;
    options.title = kTitle;
    DialogHost::setOptions(this, options);
}

// Replaces the whole frame. The old one is hidden at once but deleted later, because this can run
// from a click on one of its own buttons, and a sender must not be destroyed inside its signal.
// The options come last, as they depend on the same state.
void TerminalChargeDialog::rebuild() {
    DialogFrame* next = m_charge ? buildStatus() : buildChoice();
    if (m_frame) {
        m_column->removeWidget(m_frame);
        m_frame->hide();
        m_frame->deleteLater();
    }
    m_frame = next;
    m_column->addWidget(next);
    next->show();
    updateGeometry();
    refreshOptions();
}

// Draws one of three bodies: the loader while the machines are unknown, a hint when none is
// usable, or the form. The buttons are added first, so all three have them, but "Send to machine"
// can be pressed only with the form.
DialogFrame* TerminalChargeDialog::buildChoice() {
    auto* frame = new DialogFrame(kTitle, this);
    QVBoxLayout* body = frame->body();
    QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    cancel->setEnabled(!m_busy);
    QPushButton* send = frame->addButton(QStringLiteral("Send to machine"), DialogFrame::Role::Confirm);
    send->setObjectName(QStringLiteral("sendToMachine"));
    send->setIcon(Icons::icon(QStringLiteral("mobile_arrow_right"), ThemeScope::of(this).colors.onPrimary, 18));
    send->setEnabled(!m_busy && m_machines && !m_machines->isEmpty());
    connect(send, &QPushButton::clicked, this, [this] { this->send(); });
    if (!m_machines) {
        auto* band = new QWidget(frame);
        band->setFixedHeight(120);
        auto* centre = new QVBoxLayout(band);
        centre->addWidget(new TavimoLoader(64, band), 0, Qt::AlignCenter);
        body->addWidget(band);
        return frame;
    }
    if (m_machines->isEmpty()) {
        QLabel* none = centred(QStringLiteral("No card machine is set up for this branch. Add one in Settings \u2192 Card "
                                              "machines (the app key and username are needed)."),
                               TextRole::BodyMedium, frame);
        none->setObjectName(QStringLiteral("noMachines"));
        none->setAlignment(Qt::AlignLeft);
        body->addWidget(none);
        return frame;
    }
    auto* machine = new FormDropDown(QStringLiteral("Card machine"), frame);
    for (const QJsonObject& m : *m_machines)
        machine->addItem(m.value(QLatin1String("id")).toInteger(), m.value(QLatin1String("name")).toString());
    if (m_chosen)
        machine->setValue(*m_chosen);
    // Connected after the value is set, so filling the box is not taken for a choice. An invalid
    // value clears m_chosen, and checkAmount() then asks for a machine.
    connect(machine, &FormDropDown::changed, this, [this](const QVariant& id) {
        m_chosen = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    });
    body->addWidget(machine);
    auto* amount = new FormField(QStringLiteral("Amount"), frame);
    amount->setText(m_amount);
    amount->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amount->setHelper(QStringLiteral("Balance due ") + m_balance.format() + QStringLiteral(" \u00b7 less is a partial payment"));
    amount->setError(m_amountError);
    connect(amount->input(), &QLineEdit::textChanged, this, [this](const QString& text) { m_amount = text; });
    connect(amount, &FormField::submitted, this, [this] { this->send(); });
    body->addWidget(amount);
    // The amount is what the desk types first (the machine is already chosen), and after a refusal it is
    // what to correct.
    QTimer::singleShot(0, amount->input(), [input = amount->input()] { input->setFocus(); });
    body->addSpacing(8);
    auto* mode = new SegmentedChoice({{QStringLiteral("any"), QStringLiteral("Card or UPI")},
                                      {QStringLiteral("card"), QStringLiteral("Card"), QStringLiteral("credit_card")},
                                      {QStringLiteral("upi"), QStringLiteral("UPI"), QStringLiteral("qr_code_2")}},
                                     m_mode, frame);
    mode->setObjectName(QStringLiteral("chargeMode"));
    connect(mode, &SegmentedChoice::changed, this, [this](const QString& value) { m_mode = value; });
    body->addWidget(mode);
    return frame;
}

// Draws the charge by its status. Pending has its own buttons and returns early; the others end
// with "Done". A status not named here is drawn as "Not paid".
DialogFrame* TerminalChargeDialog::buildStatus() {
    const QJsonObject& charge = *m_charge;
    const QString status = charge.value(QLatin1String("status")).toString();
    QString amount;
    // An amount that cannot be read as money is shown as the service sent it, so the status is
    // still drawn.
    try {
        amount = m_state ? m_state->money(charge.value(QLatin1String("amount")).toString()).format() : QString();
    } catch (const MoneyFormatError&) {
        amount = charge.value(QLatin1String("amount")).toString();
    }
    const QString message = charge.value(QLatin1String("message")).toString();
    Look look;
    if (status == QLatin1String("pending")) {
        look = {{}, 0, QStringLiteral("Waiting for the customer\u2026"),
                amount + QStringLiteral(" is on ") +
                    charge.value(QLatin1String("terminal")).toObject().value(QLatin1String("name")).toString() +
                    QStringLiteral(". Ask the customer to tap, insert or scan.")};
    } else if (status == QLatin1String("completed")) {
        // Empty parts are left out, so no separator is left hanging: "upi" with code A1 and no
        // card digits gives "UPI · Auth A1".
        QStringList parts;
        if (const QString by = charge.value(QLatin1String("paidBy")).toString(); !by.isEmpty())
            parts << by.toUpper();
        if (const QString last = charge.value(QLatin1String("cardLast4")).toString(); !last.isEmpty())
            parts << QStringLiteral("\u2022\u2022\u2022\u2022 ") + last;
        if (const QString auth = charge.value(QLatin1String("authCode")).toString(); !auth.isEmpty())
            parts << QStringLiteral("Auth ") + auth;
        look = {QStringLiteral("check_circle"), tokens::good, QStringLiteral("Paid ") + amount,
                parts.join(QStringLiteral(" \u00b7 "))};
    } else if (status == QLatin1String("needs_attention")) {
        look = {QStringLiteral("warning"), tokens::warning, QStringLiteral("Check this payment"),
                message.isEmpty() ? QStringLiteral("Check the machine's receipt before taking this payment again.")
                                  : message};
    } else if (status == QLatin1String("cancelled")) {
        look = {QStringLiteral("cancel"), tokens::neutral, QStringLiteral("Cancelled"),
                QStringLiteral("Nothing was charged.")};
    } else {
        look = {QStringLiteral("error"), tokens::error, QStringLiteral("Not paid"),
                message.isEmpty() ? QStringLiteral("The machine did not take the payment.") : message};
    }

    auto* frame = new DialogFrame(kTitle, this);
    QVBoxLayout* body = frame->body();
    body->setSpacing(8);
    if (look.icon.isEmpty()) {
        body->addWidget(new TavimoLoader(64, frame), 0, Qt::AlignHCenter);
    } else {
        auto* mark = new QLabel(frame);
        mark->setObjectName(QStringLiteral("statusIcon"));
        mark->setPixmap(Icons::pixmap(look.icon, QColor::fromRgba(look.colour), 56));
        mark->setAlignment(Qt::AlignCenter);
        body->addWidget(mark);
    }
    QLabel* title = centred(look.title, TextRole::TitleLarge, frame);
    title->setObjectName(QStringLiteral("statusTitle"));
    body->addWidget(title);
    QLabel* text = centred(look.body, TextRole::BodyMedium, frame);
    text->setObjectName(QStringLiteral("statusBody"));
    text->setProperty("tone", QStringLiteral("muted"));
    body->addWidget(text);

    if (status == QLatin1String("pending")) {
        if (unreachable()) {
            QLabel* lost = centred(QStringLiteral("Tavimo cannot be reached. The charge keeps running on the machine; "
                                                  "you can close this and open it again from the bill."),
                                   TextRole::BodySmall, frame);
            lost->setObjectName(QStringLiteral("unreachable"));
            lost->setProperty("tone", QStringLiteral("error"));
            body->addWidget(lost);
            QPushButton* close = frame->addButton(QStringLiteral("Close"), DialogFrame::Role::Cancel);
            connect(close, &QPushButton::clicked, this, [this] { done(); });
        }
        // The simulated outcome comes back through act() as an ordinary charge, so it is stored
        // and drawn just like a real one.
        if (charge.value(QLatin1String("terminal")).toObject().value(QLatin1String("provider")).toString() ==
            QLatin1String("dev")) {
            // The simulator's own buttons, above the dialog's.
            auto* play = new QHBoxLayout();
            play->addStretch(1);
            auto* decline = new QPushButton(QStringLiteral("Simulate decline"), frame);
            decline->setProperty("variant", QStringLiteral("outlined"));
            decline->setEnabled(!m_busy);
            connect(decline, &QPushButton::clicked, this,
                    [this] { act(QStringLiteral("simulate"), {{QStringLiteral("outcome"), QStringLiteral("declined")}}); });
            play->addWidget(decline);
            auto* tap = new QPushButton(QStringLiteral("Simulate tap"), frame);
            tap->setProperty("variant", QStringLiteral("outlined"));
            tap->setEnabled(!m_busy);
            connect(tap, &QPushButton::clicked, this,
                    [this] { act(QStringLiteral("simulate"), {{QStringLiteral("outcome"), QStringLiteral("approved")}}); });
            play->addWidget(tap);
            play->addStretch(1);
            body->addSpacing(8);
            body->addLayout(play);
        }
        QPushButton* stop = frame->addButton(QStringLiteral("Cancel on machine"), DialogFrame::Role::Danger);
        stop->setEnabled(!m_busy);
        connect(stop, &QPushButton::clicked, this, [this] { act(QStringLiteral("cancel"), QJsonObject()); });
        return frame;
    }
    // No second try after a payment or one that needs checking, as that could charge the customer
    // twice. Cancelled, failed and unknown statuses offer it.
    if (status != QLatin1String("completed") && status != QLatin1String("needs_attention")) {
        QPushButton* again = frame->addButton(QStringLiteral("Try again"), DialogFrame::Role::Plain);
        connect(again, &QPushButton::clicked, this, [this] { tryAgain(); });
    }
    QPushButton* finish = frame->addButton(QStringLiteral("Done"), DialogFrame::Role::Confirm);
    connect(finish, &QPushButton::clicked, this, [this] { done(); });
    return frame;
}

}  // namespace tavimo
