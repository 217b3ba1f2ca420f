/*
 * Lists a business's card machines and lets users with the business.manage right add or edit them.
 * The loader fetches the terminals and hands each reply to build, which draws one card per
 * machine. Both the add button and a card's pen go through edit, which opens the dialog and
 * reloads the list only after a save. The dialog gathers its fields into a form, turns that into a
 * JSON body and sends it itself, staying open with the input intact when the request fails. Code
 * that resumes after a wait checks a guard before touching its widget.
 */
#include "manager/front_desk/payments/card_machine_settings.h"

#include "api/api_client.h"
#include "api/request_key.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/settings/settings_layout.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/business_loader.h"
#include "manager/widgets/page.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/dialog_host.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/plain_text.h"
#include "widgets/section.h"
#include "widgets/switch_row.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// Searches the branches held in the state by id. An id that is not among them gives the plain word
// "Branch", so a card's line never starts with an empty part.
QString branchName(const ManagerState& state, qint64 id) {
    for (const QJsonObject& branch : state.branches())
        if (branch.value(QLatin1String("id")).toInteger() == id)
            return branch.value(QLatin1String("name")).toString();
    return QStringLiteral("Branch");
}

// Asks the input method not to learn, predict or capitalise what is typed, since a key altered by
// the keyboard would no longer match. These hints do not mask the text; the app key gets that
// separately from setPassword.
void protectSecret(QLineEdit* input) {
    input->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
}

// The machine dialog's content.
class MachineDialog : public QWidget {
public:
    // Builds the form for both uses: without a machine the fields start from defaults, with one
    // they start from its values. The providers are the codes a new machine may choose from, and
    // the first is preselected.
    MachineDialog(const std::optional<QJsonObject>& machine, const QStringList& providers, QWidget* parent)
        : QWidget(parent), m_machine(machine) {
        setObjectName(QStringLiteral("machineDialog"));
        // The base class has already set the parent by this point, so the scope is read from a
        // widget that has its place in the tree.
        m_state = &ManagerScope::read(this);
        const bool isNew = !machine;
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* frame = new DialogFrame(isNew ? QStringLiteral("Add card machine")
                                            : QStringLiteral("Edit ") + machine->value(QLatin1String("name")).toString(),
                                      this);
        column->addWidget(frame);
        QVBoxLayout* body = frame->body();
        m_name = new FormField(QStringLiteral("Name (shown when you take a payment)"), frame);
        m_name->setText(isNew ? QStringLiteral("Front desk") : machine->value(QLatin1String("name")).toString());
        body->addWidget(m_name);
        m_branch = new FormDropDown(QStringLiteral("Branch"), frame);
        for (const QJsonObject& branch : m_state->branches())
            m_branch->addItem(branch.value(QLatin1String("id")).toInteger(), branch.value(QLatin1String("name")).toString());
        // A new machine starts on the branch selected in the app, or on 0 when none is selected;
        // an existing one starts on its own branch.
        m_branch->setValue(isNew ? QVariant(m_state->branchId().value_or(0))
                                 : QVariant(machine->value(QLatin1String("branchId")).toInteger()));
        body->addWidget(m_branch);
        m_provider = new FormDropDown(QStringLiteral("Provider"), frame);
        for (const QString& code : providers)
            m_provider->addItem(code, CardMachineSettings::providerLabel(code));
        const QString provider = isNew ? providers.value(0) : machine->value(QLatin1String("provider")).toString();
        // An existing machine may use a provider that is no longer offered. Its code is added as
        // an extra choice so that the selection below has an entry to match.
        if (!isNew && !providers.contains(provider))
            m_provider->addItem(provider, CardMachineSettings::providerLabel(provider));
        m_provider->setValue(provider);
        // The provider is chosen once, when the machine is added. This matches machineBody, which
        // leaves it out of an edit.
        m_provider->setEnabled(isNew);
        body->addWidget(m_provider);
        // Saved keys are not filled into the form. This flag only switches the helper texts,
        // telling the user that an empty field keeps what is stored.
        const bool configured = !isNew && machine->value(QLatin1String("configured")).toBool();
        m_device = new FormField(QStringLiteral("Device serial number"), frame);
        m_device->setHelper(QStringLiteral("On the back of the machine or in the Razorpay POS dashboard"));
        m_device->setText(isNew ? QString() : machine->value(QLatin1String("deviceId")).toString());
        body->addWidget(m_device);
        m_appKey = new FormField(QStringLiteral("App key"), frame);
        m_appKey->setPassword(true);
        protectSecret(m_appKey->input());
        m_appKey->setHelper(configured ? QStringLiteral("Saved. Leave empty to keep it.")
                                       : QStringLiteral("From Razorpay POS (Ezetap) API settings"));
        body->addWidget(m_appKey);
        m_username = new FormField(QStringLiteral("Username"), frame);
        protectSecret(m_username->input());
        if (configured)
            m_username->setHelper(QStringLiteral("Saved. Leave empty to keep it."));
        body->addWidget(m_username);
        // Only an existing machine can be switched off, so the row is missing when adding and
        // m_inUse stays null; save allows for that.
        if (!isNew) {
            const QJsonValue status = machine->value(QLatin1String("status"));
            m_inUse = new SwitchRow(QStringLiteral("In use"), {},
                                    !status.isString() || status.toString() == QLatin1String("active"), frame);
            body->addWidget(m_inUse);
        }
        m_cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
        m_save = frame->addButton(QStringLiteral("Save"), DialogFrame::Role::Confirm);
        // With no provider on offer there is nothing to add, so Save stays disabled. An edit needs
        // no list, because its provider is already fixed.
        m_save->setEnabled(!providers.isEmpty() || !isNew);
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            if (!m_busy)
                DialogHost::dismiss(this);
        });
        // The returned task can be dropped: a QCoro task starts at once and runs on without being
        // awaited. Failures are therefore handled inside save, as no caller would see them.
        connect(m_save, &QPushButton::clicked, this, [this] { save(); });
        connect(m_provider, &FormDropDown::changed, this, [this] { refresh(); });
        setFocusProxy(m_name->input());
        // Sets the first visibility directly, so it does not depend on setValue having emitted a
        // change before the connection above was made.
        refresh();
    }

private:
    bool isDev() const { return m_provider->value().toString() == QLatin1String("dev"); }
    // Shows the serial number and key fields for real providers and hides them for the simulator.
    // Hiding does not clear them, so text typed earlier is back when the user switches the
    // provider again.
    void refresh() {
        for (QWidget* w : {static_cast<QWidget*>(m_device), static_cast<QWidget*>(m_appKey), static_cast<QWidget*>(m_username)})
            w->setVisible(!isDev());
    }
    // While a save runs, neither the scrim nor Escape closes the dialog: the reload would be lost and a
    // second machine invited.
    void setBusy(bool busy) {
        m_busy = busy;
        m_save->setEnabled(!busy);
        m_cancel->setEnabled(!busy);
        DialogOptions options;
        options.escapeCloses = !busy;
        options.scrimCloses = !busy;
        options.title = m_machine ? QStringLiteral("Edit card machine") : QStringLiteral("Add card machine");
        DialogHost::setOptions(this, options);
    }
    // Sends the form once and closes the dialog with true on success. On failure the error is
    // shown and the dialog unlocked for another try. A second call while one is running returns at
    // once.
    QCoro::Task<void> save() {
        if (m_busy)
            co_return;
        // Must come before the first wait, since the event loop runs during the request and
        // another click could otherwise start a second save.
        setBusy(true);
        MachineForm form;
        form.name = m_name->text();
        // An empty selection falls back to the app's current branch, and to 0 when there is none.
        form.branchId = m_branch->value().isValid() ? m_branch->value().toLongLong() : m_state->branchId().value_or(0);
        form.provider = m_provider->value().toString();
        form.deviceId = m_device->text();
        form.appKey = m_appKey->text();
        form.username = m_username->text();
        // A new machine has no switch and counts as in use; machineBody does not send this value
        // for it.
        form.inUse = m_inUse ? m_inUse->isOn() : true;
        const JsonBody body = machineBody(form, !m_machine);
        QPointer<ManagerState> state = m_state;
        // The dialog may be destroyed while the request runs. Every use of its members after the
        // wait, on success or failure, is behind this check.
        auto alive = guard(this);
        try {
            // An edit patches the machine by its id; an addition is posted to the collection with
            // the dialog's request key.
            if (m_machine)
                co_await state->api().patch(state->b() + QStringLiteral("/terminals/") +
                                                QString::number(m_machine->value(QLatin1String("id")).toInteger()),
                                            body);
            else {
                const QString path = state->b() + QStringLiteral("/terminals");
                // This local copy shares ownership, so the key outlives the dialog if that closes
                // before the reply. A retry from the same dialog passes the same key object again.
                const std::shared_ptr<RequestKey> key = m_key;
                co_await postKeyed(state->api(), path, body, key);
            }
            if (alive)
                DialogHost::finish(this, true);
            // Leaves without unlocking the buttons, because the dialog has already been finished.
            co_return;
        } catch (...) {
            if (alive)
                showError(this, std::current_exception());
        }
        // Reached only after a failure; the fields still hold what was typed.
        if (alive)
            setBusy(false);
    }

    // Empty when adding. Its presence decides the title, between POST and PATCH, and which fields
    // the body carries.
    std::optional<QJsonObject> m_machine;
    ManagerState* m_state = nullptr;
    FormField* m_name = nullptr;
    FormDropDown* m_branch = nullptr;
    FormDropDown* m_provider = nullptr;
    FormField* m_device = nullptr;
    FormField* m_appKey = nullptr;
    FormField* m_username = nullptr;
    SwitchRow* m_inUse = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    bool m_busy = false;
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>(); // kept while a save has no clear outcome
};

}  // namespace

// Turns the form into the request body with surrounding spaces trimmed, so a pasted key with a
// trailing space still works. An addition carries the provider and no status; an edit carries the
// status and no provider.
JsonBody machineBody(const MachineForm& form, bool isNew) {
    JsonBody body;
    body.insert(QStringLiteral("name"), form.name.trimmed());
    body.insert(QStringLiteral("branchId"), form.branchId);
    // The simulator has no device, so the field is left out entirely, not sent empty.
    if (form.provider != QLatin1String("dev"))
        body.insert(QStringLiteral("deviceId"), form.deviceId.trimmed());
    const QString appKey = form.appKey.trimmed(), username = form.username.trimmed();
    // With both fields empty neither name appears in the body, which is how an edit leaves the
    // stored keys untouched. As soon as one is filled, both are sent.
    if (!appKey.isEmpty() || !username.isEmpty()) {
        body.insert(QStringLiteral("appKey"), appKey);
        body.insert(QStringLiteral("username"), username);
    }
    if (isNew)
        body.insert(QStringLiteral("provider"), form.provider);
    else
        body.insert(QStringLiteral("status"), form.inUse ? QStringLiteral("active") : QStringLiteral("inactive"));
    return body;
}

// Shows the dialog and waits for its outcome: true only after a successful save. The machine and
// providers are taken by value because a coroutine's reference parameters could dangle once it is
// suspended.
QCoro::Task<bool> askMachine(QWidget* context, std::optional<QJsonObject> machine, QStringList providers) {
    DialogOptions options;
    options.scrimCloses = true;
    options.width = 420;
    options.title = machine ? QStringLiteral("Edit card machine") : QStringLiteral("Add card machine");
    auto* dialog = new MachineDialog(machine, providers, context);
    const std::optional<bool> saved = co_await showDialog<bool>(context, dialog, options);
    // Closing without a result gives an empty optional, which counts as not saved.
    co_return saved.value_or(false);
}

// Gives the display name of a provider code. An unknown code is returned unchanged, so a provider
// added by the service still shows as something.
QString CardMachineSettings::providerLabel(const QString& provider) {
    if (provider == QLatin1String("razorpay_pos"))
        return QStringLiteral("Razorpay POS");
    if (provider == QLatin1String("dev"))
        return QStringLiteral("Simulator (development)");
    return provider;
}

// Builds a card's second line from the branch, the provider and, except for the simulator, the
// device, then appends warnings. A configured, active razorpay_pos machine with device 123 in
// branch Main reads "Main · Razorpay POS · Device 123".
QString CardMachineSettings::machineLine(const QJsonObject& machine, const QString& branch) {
    const QString provider = machine.value(QLatin1String("provider")).toString();
    QStringList parts{branch, providerLabel(provider)};
    if (provider != QLatin1String("dev"))
        parts << QStringLiteral("Device ") + machine.value(QLatin1String("deviceId")).toString();
    // Only a real JSON true counts as configured; a missing or non-boolean value shows the warning
    // too.
    if (machine.value(QLatin1String("configured")) != QJsonValue(true))
        parts << QStringLiteral("keys missing");
    if (machine.value(QLatin1String("status")).toString() != QLatin1String("active"))
        parts << QStringLiteral("switched off");
    return parts.join(QStringLiteral(" \u00b7 "));
}

CardMachineSettings::CardMachineSettings(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cardMachineSettings"));
    // The loader keeps this callback and runs it for a reply, so the list is rebuilt from the
    // service's data and not patched in place.
    m_loader = fillWithBusinessGet(this, QStringLiteral("/terminals"),
                                   [this](QWidget* p, const QJsonObject& reply) { return build(p, reply); });
}

QWidget* CardMachineSettings::build(QWidget* parent, const QJsonObject& reply) {
    const ManagerState& state = ManagerScope::read(this);
    // Without this right the page is read only: neither the add button nor the pens are created.
    const bool may = state.can(QStringLiteral("business.manage"));
    const ThemeData& theme = ThemeScope::of(parent);
    QStringList providers;
    for (const QJsonValue& code : reply.value(QLatin1String("providers")).toArray())
        providers << code.toString();
    const QJsonArray machines = reply.value(QLatin1String("terminals")).toArray();

    auto* body = new QWidget(parent);
    QVBoxLayout* column = scrollingColumn(body);
    column->setSpacing(12);
    auto* intro = new QLabel(QStringLiteral("Send the bill amount straight to your card machine. The customer taps, "
                                            "inserts or scans on the machine, and Tavimo records the payment on the "
                                            "bill by itself, so nobody types the amount twice. Use the app key and "
                                            "username from your own Razorpay POS account. The money is settled to "
                                            "your account by Razorpay."),
                             body);
    intro->setWordWrap(true);
    QPushButton* add = nullptr;
    if (may) {
        add = new QPushButton(QStringLiteral("Add card machine"), body);
        add->setObjectName(QStringLiteral("addMachine"));
        add->setProperty("variant", QStringLiteral("outlined"));
        add->setIcon(Icons::icon(QStringLiteral("add"), theme.colors.primary, 18));
        // The provider list is captured by value, as the click comes long after this function and
        // its locals are gone.
        connect(add, &QPushButton::clicked, this, [this, providers] { edit(std::nullopt, providers); });
    }
    column->addWidget(new Section(QStringLiteral("Card machines"), intro, add, 16, body));

    // With no machines this card fills the space and the loop below adds nothing.
    if (machines.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("point_of_sale"), QStringLiteral("No card machines yet"),
                                     QStringLiteral("Add the machine at your counter to take card and UPI payments "
                                                    "from the bill."),
                                     nullptr, std::nullopt, body);
        auto* box = new QFrame(body);
        box->setProperty("card", true);
        auto* inner = new QVBoxLayout(box);
        inner->addWidget(empty);
        column->addWidget(box);
    }
    for (const QJsonValue& value : machines) {
        const QJsonObject machine = value.toObject();
        const bool active = machine.value(QLatin1String("status")).toString() == QLatin1String("active");
        auto* box = new QFrame(body);
        box->setObjectName(QStringLiteral("machineCard"));
        box->setProperty("card", true);
        box->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(16, 12, 12, 12);
        row->setSpacing(12);
        auto* mark = new QLabel(box);
        mark->setPixmap(Icons::pixmap(QStringLiteral("point_of_sale"),
                                      active ? theme.colors.primary : QColor::fromRgba(tokens::neutral), 24));
        row->addWidget(mark);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        // The machine's name and line are the salon's and the service's texts: never read as markup.
        auto* title = new QLabel(machine.value(QLatin1String("name")).toString(), box);
        title->setObjectName(QStringLiteral("machineName"));
        title->setTextFormat(Qt::PlainText);
        title->setFont(ThemeData::font(TextRole::TitleSmall));
        texts->addWidget(title);
        auto* line = new QLabel(
            machineLine(machine, branchName(state, machine.value(QLatin1String("branchId")).toInteger())), box);
        line->setObjectName(QStringLiteral("machineLine"));
        line->setTextFormat(Qt::PlainText);
        line->setProperty("tone", QStringLiteral("muted"));
        line->setWordWrap(true);
        texts->addWidget(line);
        row->addLayout(texts, 1);
        if (may) {
            auto* pen = new QToolButton(box);
            pen->setObjectName(QStringLiteral("editMachine"));
            pen->setAutoRaise(true);
            pen->setToolTip(QStringLiteral("Edit"));
            pen->setAccessibleName(QStringLiteral("Edit"));
            pen->setIcon(Icons::icon(QStringLiteral("edit"), theme.colors.onSurfaceVariant, 20));
            // The machine is captured by value, so each pen edits the one on its own card. The
            // task is returned to runOnPress, unlike the add button's, which is dropped.
            runOnPress(pen, [this, machine, providers] { return edit(machine, providers); });
            row->addWidget(pen);
        }
        column->addWidget(box);
    }
    // Takes up the spare height so the cards stay together at the top.
    column->addStretch(1);
    return body;
}

// Opens the dialog for a new or existing machine and reloads the list after a save. A cancelled
// dialog causes no request.
QCoro::Task<void> CardMachineSettings::edit(std::optional<QJsonObject> machine, QStringList providers) {
    auto alive = guard(this);
    const bool saved = co_await askMachine(this, machine, providers);
    // The page may have been destroyed while the dialog was open, so this check has to come before
    // m_loader is read.
    if (!alive || !saved)
        co_return;
    co_await m_loader->reload();
}

}  // namespace tavimo
