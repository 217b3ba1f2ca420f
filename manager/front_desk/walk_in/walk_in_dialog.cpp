/*
 * Collects a walk-in's customer, services and employee, posts them, and swaps the form for a token
 * view when the service accepts. Widgets report into m_state, and refresh() writes m_state back
 * onto them with their signals blocked, so a handler changes the state first and then refreshes.
 * load(), search() and submit() are coroutines started without being awaited; each checks its
 * guard after waiting, because the dialog may have been closed. A send that gets no clear answer
 * becomes a draft in the outbox under the same key. The form has to be built before any of them
 * runs.
 */
#include "manager/front_desk/walk_in/walk_in_dialog.h"

#include "api/api_client.h"
#include "api/json_fields.h"
#include "api/list_decode.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/front_desk/walk_in/walk_in_token.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/page.h"
#include "money/money.h"
#include "offline/outbox.h"
#include "platform/guard.h"
#include "theme/status_colors.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/chip.h"
#include "widgets/dialog_host.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/notes.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace tavimo {

namespace {

const QString kChoose = QStringLiteral("Choose at least one service.");
const QString kOffline =
    QStringLiteral("Offline: walk-in saved as a draft. It is NOT in the queue until it syncs.");

// Keeps the order of the list. A record with no status reads as an empty string and is left out.
QList<QJsonObject> active(const QList<QJsonObject>& list) {
    QList<QJsonObject> out;
    for (const QJsonObject& o : list)
        if (o.value(QLatin1String("status")).toString() == QLatin1String("active"))
            out << o;
    return out;
}

// A flow of chips as wide as the dialog's content before its first layout, so the card is sized to show
// every chip.
FlowLayout* flowIn(QWidget* box) {
    // `box` becomes the layout's parent, which is how the other methods get back to it through
    // parentWidget(), to add chips to it or to hide the whole row.
    auto* flow = new FlowLayout(box);
    flow->setPreferredWidth(592);
    return flow;
}

// The last lists each branch answered with in this run: offered, marked as possibly out of date, when the
// dialog is opened while the service cannot be reached, so an offline draft can still be made.
struct BranchChoices {
    // Services and packages are stored already reduced to the active ones, employees as they were
    // sent; load() fills all three together, so they belong to the same round of answers.
    QList<QJsonObject> services;
    QList<QJsonObject> employees;
    QList<QJsonObject> packages;
};
// Made on the first call and kept until the program ends, so the lists outlive the dialogs that
// fetched them. It has no lock: load() is its one user and runs with the dialog.
QHash<QString, BranchChoices>& lastChoices() {
    static QHash<QString, BranchChoices> choices;
    return choices;
}

const QString kStaleChoices = QStringLiteral(
    "These choices are from earlier and may be out of date until the service answers. A walk-in is checked "
    "when it is sent.");

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(ThemeData::font(TextRole::TitleSmall));
    return label;
}

}  // namespace

// The order matters: rebuildResults() and refresh() write to widgets that buildForm() makes.
// load() comes last because it runs at once up to its first wait and may already put earlier lists
// on the form.
WalkInDialog::WalkInDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("walkInDialog"));
    m_app = &ManagerScope::read(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    buildForm();
    column->addWidget(m_form);
    // Taller than the window, the form scrolls and "Cancel" and "Add to queue" stay in view.
    setProperty(DialogHost::scrollsOwnBodyProperty, true);
    rebuildResults();
    refresh();
    load();
}

WalkInDialog::~WalkInDialog() = default;

// The result is the value handed to DialogHost::finish(): true from the token view's done button,
// false after an offline draft was stored.
QCoro::Task<std::optional<bool>> WalkInDialog::open(QWidget* context) {
    auto* dialog = new WalkInDialog(context);
    DialogOptions options;
    options.escapeCloses = true;
    options.scrimCloses = true;
    options.width = 640;
    options.title = QStringLiteral("New walk-in");
    co_return co_await showDialog<bool>(context, dialog, options);
}

// Makes the permanent widgets and connects them, once per dialog. The chips for packages, services
// and employees are not made here but in buildChoices(), each time a set of lists arrives. Error
// labels are named after the field keys that refresh() looks up in m_state.errors.
void WalkInDialog::buildForm() {
    m_form = new DialogFrame(QStringLiteral("New walk-in"), this);
    QVBoxLayout* body = m_form->body();
    body->setSpacing(0);
    const ThemeData& theme = ThemeScope::of(this);

    auto* who = new QHBoxLayout();
    who->setSpacing(12);
    m_phone = new FormField(QStringLiteral("Mobile number"), m_form);
    m_phone->input()->addAction(Icons::icon(QStringLiteral("call"), theme.colors.onSurfaceVariant, 18),
                                QLineEdit::LeadingPosition);
    m_phone->input()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->noteView()->setObjectName(QStringLiteral("customer.phone.error"));
    m_name = new FormField(QStringLiteral("Name"), m_form);
    m_name->noteView()->setObjectName(QStringLiteral("customer.name.error"));
    who->addWidget(m_phone, 1);
    who->addWidget(m_name, 1);
    body->addLayout(who);
    // m_state.phone is set before anything else because search() compares its text with it when
    // the answer comes. A typed change means the number may be another person's, so the picked
    // customer is dropped; text set by pickCustomer() is copied into the state but neither drops
    // the pick nor starts a search.
    connect(m_phone->input(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.phone = text;
        if (m_settingFields)
            return;
        m_state.customer.reset();
        search(text);
    });
    // Editing the name of a picked customer drops the pick as well, so body() sends the typed name
    // and number instead of the customer's id. No search is made by name.
    connect(m_name->input(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.name = text;
        if (!m_settingFields)
            m_state.customer.reset();
    });
    // Focus given to the dialog lands in the phone field.
    setFocusProxy(m_phone->input());

    auto* results = new QWidget(m_form);
    results->setObjectName(QStringLiteral("searchResults"));
    m_results = flowIn(results);
    body->addWidget(results);

    body->addSpacing(16);
    body->addWidget(heading(QStringLiteral("Services"), m_form));
    m_staleNote = new QLabel(kStaleChoices, m_form);
    m_staleNote->setObjectName(QStringLiteral("staleChoices"));
    m_staleNote->setProperty("tone", QStringLiteral("muted"));
    m_staleNote->setWordWrap(true);
    m_staleNote->hide();
    body->addWidget(m_staleNote);
    m_servicesError = new QLabel(m_form);
    m_servicesError->setObjectName(QStringLiteral("serviceIds.error"));
    m_servicesError->setProperty("tone", QStringLiteral("error"));
    m_servicesError->setWordWrap(true);
    body->addWidget(m_servicesError);
    body->addSpacing(8);
    auto* packages = new QWidget(m_form);
    packages->setObjectName(QStringLiteral("packages"));
    m_packages = flowIn(packages);
    body->addWidget(packages);
    auto* services = new QWidget(m_form);
    services->setObjectName(QStringLiteral("services"));
    m_servicesFlow = flowIn(services);
    body->addWidget(services);

    body->addSpacing(16);
    body->addWidget(heading(QStringLiteral("Employee"), m_form));
    body->addSpacing(8);
    auto* employees = new QWidget(m_form);
    employees->setObjectName(QStringLiteral("employees"));
    m_employeesFlow = flowIn(employees);
    // Made once and not listed in m_employeeChips, so showChoices() does not delete it with the
    // others, and it stays first in the row.
    m_anyone = new Chip(QStringLiteral("Anyone available"), employees, QStringLiteral("anyoneAvailable"));
    // Selected or not, it means "no one in particular"; it cannot be turned off by itself.
    connect(m_anyone, &QPushButton::toggled, this, [this](bool) { chooseEmployee(std::nullopt); });
    m_employeesFlow->addWidget(m_anyone);
    body->addWidget(employees);
    body->addSpacing(8);

    // This tick and the two below only write to the state: nothing else on the form depends on
    // them, so no refresh() is needed.
    m_only = new QCheckBox(QStringLiteral("Customer will wait only for this employee"), m_form);
    m_only->setAccessibleName(m_only->text());
    connect(m_only, &QCheckBox::toggled, this, [this](bool on) { m_state.onlyThisEmployee = on; });
    body->addWidget(m_only);
    m_priority = new QCheckBox(QStringLiteral("Priority customer"), m_form);
    m_priority->setAccessibleName(m_priority->text());
    connect(m_priority, &QCheckBox::toggled, this, [this](bool on) { m_state.priority = on; });
    body->addWidget(m_priority);
    m_consent = new QCheckBox(QStringLiteral("Customer agrees to get offers on WhatsApp"), m_form);
    m_consent->setAccessibleName(m_consent->text());
    connect(m_consent, &QCheckBox::toggled, this, [this](bool on) { m_state.marketingConsent = on; });
    body->addWidget(m_consent);
    auto* ask = new QLabel(QStringLiteral("Ask first. They can reply STOP any time."), m_form);
    ask->setProperty("tone", QStringLiteral("muted"));
    ask->setContentsMargins(26, 0, 0, 0);
    body->addWidget(ask);

    m_estimate = new QLabel(m_form);
    m_estimate->setObjectName(QStringLiteral("estimate"));
    m_estimate->setProperty("tone", QStringLiteral("muted"));
    m_form->addLeading(m_estimate);
    m_cancel = m_form->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    m_add = m_form->addButton(QStringLiteral("Add to queue"), DialogFrame::Role::Confirm);
    m_add->setObjectName(QStringLiteral("addToQueue"));
    connect(m_add, &QPushButton::clicked, this, [this] { submit(); });
}

// Appends chips for the lists in m_state, so the old chips must be gone first, as showChoices()
// sees to; a second call alone would show each one twice. The new chips are unchecked and
// unfiltered until refresh() runs.
void WalkInDialog::buildChoices() {
    const ThemeData& theme = ThemeScope::of(this);
    QWidget* packages = m_packages->parentWidget();
    for (const QJsonObject& package : m_state.packages) {
        const qint64 id = json::id(package.value(QLatin1String("id"))).value_or(-1);
        auto* button = new Chip(package.value(QLatin1String("name")).toString() + QStringLiteral(" \u00b7 ") +
                                amountText(package, QStringLiteral("price")),
                            packages, QStringLiteral("packageChip"));
        button->setIcon(Icons::icon(QStringLiteral("redeem"), theme.colors.primary, 18));
        // `clicked` comes from the user's press and not from setChecked(), so refresh() cannot set
        // off this handler. The press flips the chip by itself, and refresh() then puts it to what
        // the state says. The id is captured, not the record, whose list may be replaced.
        connect(button, &QPushButton::clicked, this, [this, id] { choosePackage(id); });
        m_packages->addWidget(button);
        m_packageChips.append({id, button});
    }
    QWidget* services = m_servicesFlow->parentWidget();
    for (const QJsonObject& service : m_state.services) {
        const qint64 id = json::id(service.value(QLatin1String("id"))).value_or(-1);
        // The offer is used when there is one, the normal price when the field is null or absent:
        // price 500 with no offer shows 500, with an offer of 400 it shows 400. estimate() chooses
        // in the same way; the two have to agree or the total would not match the chips.
        const QJsonValue offer = service.value(QLatin1String("discountedPrice"));
        const QString price =
            amountText(service, offer.isNull() || offer.isUndefined() ? QStringLiteral("price")
                                                                      : QStringLiteral("discountedPrice"));
        auto* button = new Chip(
            service.value(QLatin1String("name")).toString() + QStringLiteral(" \u00b7 ") + price +
                QStringLiteral(" \u00b7 ") +
                QString::number(json::integer(service.value(QLatin1String("durationMinutes"))).value_or(0)) +
                QStringLiteral("m"),
            services, QStringLiteral("serviceChip"));
        connect(button, &QPushButton::clicked, this, [this, id] { toggleService(id); });
        m_servicesFlow->addWidget(button);
        m_serviceChips.append({id, button});
    }
    QWidget* employees = m_employeesFlow->parentWidget();
    for (const QJsonObject& employee : m_state.employees) {
        const qint64 id = json::id(employee.value(QLatin1String("id"))).value_or(-1);
        auto* button =
            new Chip(employee.value(QLatin1String("name")).toString(), employees, QStringLiteral("employeeChip"));
        // The dot shows the status in the loaded list and does not follow later changes.
        button->setIcon(statusDot(StatusColors::employee(employee.value(QLatin1String("workStatus")).toString())));
        connect(button, &QPushButton::clicked, this, [this, id] { chooseEmployee(id); });
        m_employeesFlow->addWidget(button);
        m_employeeChips.append({id, button});
    }
    // New widgets join the end of the tab chain, after the buttons, so the order is set again.
    orderFocus();
}

// Puts the whole of m_state on the form. It changes no state and can be called at any time after
// buildForm(), also twice in a row.
void WalkInDialog::refresh() {
    // Signals are blocked because a change made here must not count as the user's. Choosing
    // employee 7 unchecks "Anyone available"; unblocked, its toggled signal would call
    // chooseEmployee() with no one and the 7 would be lost at once.
    auto setChecked = [](QPushButton* button, bool on) {
        const QSignalBlocker block(button);
        button->setChecked(on);
    };
    m_packages->parentWidget()->setVisible(!m_packageChips.isEmpty());
    // An empty m_state.package equals no id, so no chip is checked then, not even one stored under
    // -1.
    for (const auto& [id, button] : m_packageChips)
        setChecked(button, m_state.package == id);
    for (const auto& [id, button] : m_serviceChips)
        setChecked(button, m_state.chosenServices.contains(id));
    setChecked(m_anyone, !m_state.employee.has_value());
    QList<qint64> eligible;
    for (const QJsonObject& e : eligibleEmployees())
        eligible << json::id(e.value(QLatin1String("id"))).value_or(-1);
    // Employees who cannot do all the chosen services are hidden, not deleted: their chips come
    // back when the services change.
    for (const auto& [id, button] : m_employeeChips) {
        button->setVisible(eligible.contains(id));
        setChecked(button, m_state.employee == id);
    }
    // The row's layout is worked out again, since chips may have just appeared or gone.
    m_employeesFlow->invalidate();
    m_only->setVisible(m_state.employee.has_value());
    {
        // Written back from the state because pickCustomer() also sets it, from the customer's VIP
        // mark.
        const QSignalBlocker block(m_priority);
        m_priority->setChecked(m_state.priority);
    }
    // A key without an error gives an empty text, so the same lines that show an error also take
    // the last one away.
    m_phone->setError(m_state.errors.value(QStringLiteral("customer.phone")));
    m_name->setError(m_state.errors.value(QStringLiteral("customer.name")));
    const QString servicesError = m_state.errors.value(QStringLiteral("serviceIds"));
    m_servicesError->setText(servicesError);
    m_servicesError->setVisible(!servicesError.isEmpty());
    // Without services there is nothing to add up, and the label is hidden instead of showing a
    // zero amount.
    if (m_state.chosenServices.isEmpty()) {
        m_estimate->clear();
        m_estimate->hide();
    } else {
        const auto [minor, minutes] = estimate();
        const QString currency = m_app ? m_app->currency() : QStringLiteral("INR");
        m_estimate->setText(Money(minor, currency).format() + QStringLiteral(" \u00b7 ") +
                            QString::number(minutes) +
                            QStringLiteral(" min (estimate; final bill by the server)"));
        m_estimate->show();
    }
    // While a send is under way the button says so and cannot be pressed; submit() tests the same
    // flag itself.
    m_add->setText(m_state.busy ? QStringLiteral("Adding\u2026") : QStringLiteral("Add to queue"));
    m_add->setEnabled(!m_state.busy);
    updateGeometry();
}

// Offers the customers found for the typed number as chips. The row is hidden when nothing was
// found and once a customer is picked, and hidden rows are left without chips.
void WalkInDialog::rebuildResults() {
    QWidget* strip = m_results->parentWidget();
    m_results->clear();  // a chip may be the one whose click got us here: deleted later
    const bool show = !m_state.results.isEmpty() && !m_state.customer;
    strip->setVisible(show);
    if (!show)
        return;
    const ThemeData& theme = ThemeScope::of(this);
    for (const QJsonObject& customer : m_state.results) {
        const bool vip = customer.value(QLatin1String("isVip")).toBool();
        const QString text =
            customer.value(QLatin1String("name")).toString() + QStringLiteral(" \u00b7 ") +
            json::text(customer.value(QLatin1String("phone"))) + QStringLiteral(" \u00b7 ") +
            QString::number(json::integer(customer.value(QLatin1String("visitCount"))).value_or(0)) +
            QStringLiteral(" visits");
        auto* button = new Chip(text, strip, QStringLiteral("customerChip"), false);
        button->setIcon(vip ? Icons::icon(QStringLiteral("workspace_premium"), QColor::fromRgba(tokens::orange), 18, true)
                            : Icons::icon(QStringLiteral("person"), theme.colors.onSurfaceVariant, 18));
        // The click comes long after this loop, when m_state.results may hold other customers or
        // none, so the handler keeps a copy of its own.
        const QJsonObject picked = customer;
        connect(button, &QPushButton::clicked, this, [this, picked] { pickCustomer(picked); });
        m_results->addWidget(button);
    }
    m_results->invalidate();
    orderFocus();
}

// Makes the Tab key follow the form from top to bottom. It has to run after each change that adds
// chips; removed ones leave the chain by themselves. Found customers come right after the name
// field, so a match is reached before the services.
void WalkInDialog::orderFocus() {
    QList<QWidget*> order{m_phone->input(), m_name->input()};
    // The found customers have no list of their own, so their chips are read from the layout; an
    // item that holds no widget is passed over.
    for (int i = 0; i < m_results->count(); ++i)
        if (QWidget* chip = m_results->itemAt(i)->widget())
            order << chip;
    for (const auto& [id, chip] : m_packageChips)
        order << chip;
    for (const auto& [id, chip] : m_serviceChips)
        order << chip;
    order << m_anyone;
    for (const auto& [id, chip] : m_employeeChips)
        order << chip;
    order << m_only << m_priority << m_consent << m_cancel << m_add;
    // setTabOrder() links two widgets at a time, so the list is walked in pairs: a, b, c becomes a
    // to b, then b to c. Going front to back keeps the earlier links in place.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

QString WalkInDialog::amountText(const QJsonObject& record, const QString& key) const {
    const QString currency = m_app ? m_app->currency() : QStringLiteral("INR");
    return Money(amountMinor(record, key), currency).format();
}

// Amounts are handled in the currency's minor units, so that adding them up stays exact. An
// unreadable amount also shows as zero on its chip, because amountText() comes through here.
qint64 WalkInDialog::amountMinor(const QJsonObject& record, const QString& key) const {
    const QString currency = m_app ? m_app->currency() : QStringLiteral("INR");
    try {
        return Money::parse(json::text(record.value(key)), currency).minor();
    } catch (const std::exception&) {
        return 0;  // an amount the service wrote wrongly counts as nothing in the estimate
    }
}

// Adds up the chosen services from the loaded list: 50000 and 30000 minor units with 30 and 45
// minutes give 80000 and 75. The services are priced one by one even when a package is chosen. An
// id that is not in the list adds nothing.
std::pair<qint64, qint64> WalkInDialog::estimate() const {
    qint64 minor = 0;
    // Each duration fits an int; their sum need not (a service sent with an absurd duration).
    qint64 minutes = 0;
    for (qint64 id : m_state.chosenServices)
        for (const QJsonObject& service : m_state.services)
            if (json::id(service.value(QLatin1String("id"))) == id) {
                const QJsonValue offer = service.value(QLatin1String("discountedPrice"));
                minor += amountMinor(service, offer.isNull() || offer.isUndefined()
                                                  ? QStringLiteral("price")
                                                  : QStringLiteral("discountedPrice"));
                minutes += json::integer(service.value(QLatin1String("durationMinutes"))).value_or(0);
                // One record per chosen id: a service listed twice is counted once.
                break;
            }
    return {minor, minutes};
}

// An employee counts as eligible when their own list holds every chosen service. With 3 and 5
// chosen, someone who does 3, 5 and 8 stays and someone who does only 3 does not.
QList<QJsonObject> WalkInDialog::eligibleEmployees() const {
    QList<QJsonObject> out;
    for (const QJsonObject& employee : m_state.employees) {
        QList<qint64> done;
        for (const QJsonObject& s : json::objects(employee.value(QLatin1String("services"))))
            done << json::id(s.value(QLatin1String("serviceId"))).value_or(-1);
        // With no service chosen the loop does not run and everyone stays eligible.
        bool all = true;
        for (qint64 id : m_state.chosenServices)
            all = all && done.contains(id);
        if (all)
            out << employee;
    }
    return out;
}

// Must follow each change to the chosen services or to the lists. Otherwise the employee's chip
// would be hidden by refresh() while body() still sent their id. It does not refresh; the callers
// do that once afterwards.
void WalkInDialog::dropIneligibleEmployee() {
    if (!m_state.employee)
        return;
    for (const QJsonObject& e : eligibleEmployees())
        if (json::id(e.value(QLatin1String("id"))) == *m_state.employee)
            return;
    m_state.employee.reset();
}

// Takes over a found customer: the id is what body() will send, the two fields are filled for the
// user to see. If the id cannot be read, no one counts as picked and the name and number are sent
// instead.
void WalkInDialog::pickCustomer(const QJsonObject& customer) {
    m_state.customer = json::id(customer.value(QLatin1String("id")));
    // Without this flag the setText() calls would count as typing: the id set above would be
    // dropped and the full number searched for. The handlers still copy both texts into m_state,
    // so a search under way for the shorter, typed number is discarded when it returns.
    m_settingFields = true;
    m_name->setText(customer.value(QLatin1String("name")).toString());
    m_phone->setText(json::text(customer.value(QLatin1String("phone"))));
    m_settingFields = false;
    // Replaces an earlier tick in both directions: picking a customer who is not a VIP clears it.
    // The user can still change it afterwards.
    m_state.priority = customer.value(QLatin1String("isVip")).toBool();
    m_state.results.clear();
    rebuildResults();
    refresh();
}

// A second press on the chosen package takes it back together with all services. Choosing one
// replaces the services picked so far, it does not add to them.
void WalkInDialog::choosePackage(qint64 id) {
    if (m_state.package == id) {
        m_state.package.reset();
        m_state.chosenServices.clear();
    } else {
        m_state.package = id;
        m_state.chosenServices.clear();
        for (const QJsonObject& package : m_state.packages)
            if (json::id(package.value(QLatin1String("id"))) == id)
                for (const QJsonObject& item : json::objects(package.value(QLatin1String("items")))) {
                    const qint64 serviceId = json::id(item.value(QLatin1String("serviceId"))).value_or(-1);
                    // A package may list a service more than once; items 4, 4, 9 are chosen as 4,
                    // 9, so that one press on a service chip is enough to remove it and the
                    // estimate counts it once.
                    if (!m_state.chosenServices.contains(serviceId))
                        m_state.chosenServices << serviceId;
                }
    }
    dropIneligibleEmployee();
    refresh();
}

void WalkInDialog::toggleService(qint64 id) {
    // Changing a single service means the choice is no longer the package as offered, so the
    // package is dropped while its services stay. After a package with 4 and 9, a press on 9
    // leaves only 4 and no packageId is sent.
    m_state.package.reset();
    if (m_state.chosenServices.contains(id))
        m_state.chosenServices.removeAll(id);
    else
        m_state.chosenServices << id;
    dropIneligibleEmployee();
    refresh();
}

// No id means anyone available. Waiting only for one employee makes no sense then, so the tick is
// cleared along with the choice.
void WalkInDialog::chooseEmployee(std::optional<qint64> id) {
    m_state.employee = id;
    if (!id) {
        const QSignalBlocker block(m_only);
        m_only->setChecked(false);
        m_state.onlyThisEmployee = false;
    }
    refresh();
}

// Builds the request from m_state alone, without reading the widgets. A picked customer goes as
// customerId, anyone else as a customer object with name and phone, and the consent goes beside
// the id in the first case and inside the object in the second. It is sent only when ticked, so
// leaving the box empty does not state a refusal.
JsonBody WalkInDialog::body() const {
    JsonBody body;
    if (m_state.customer) {
        body.insert(QStringLiteral("customerId"), double(*m_state.customer));
        if (m_state.marketingConsent)
            body.insert(QStringLiteral("marketingOptIn"), true);
    } else {
        JsonBody customer;
        customer.insert(QStringLiteral("name"), m_state.name);
        customer.insert(QStringLiteral("phone"), m_state.phone);
        if (m_state.marketingConsent)
            customer.insert(QStringLiteral("marketingOptIn"), true);
        body.insert(QStringLiteral("customer"), customer);
    }
    QJsonArray ids;
    for (qint64 id : m_state.chosenServices)
        ids.append(double(id));
    body.insert(QStringLiteral("serviceIds"), ids);
    if (m_state.package)
        body.insert(QStringLiteral("packageId"), double(*m_state.package));
    // The preference goes only together with an employee, so a tick for "only" means nothing to
    // the request while no one is chosen.
    if (m_state.employee) {
        body.insert(QStringLiteral("employeeId"), double(*m_state.employee));
        body.insert(QStringLiteral("preference"),
                    m_state.onlyThisEmployee ? QStringLiteral("only") : QStringLiteral("preferred"));
    }
    body.insert(QStringLiteral("priority"), m_state.priority);
    return body;
}

// Names the draft for the people who will see it in the outbox: the name if there is one, then the
// picked customer's id, then the phone number. A picked customer who has a name is therefore
// listed by name, not by number.
QString WalkInDialog::draftLabel() const {
    if (!m_state.name.isEmpty())
        return QStringLiteral("Walk-in: ") + m_state.name;
    if (m_state.customer)
        return QStringLiteral("Walk-in: customer #") + QString::number(*m_state.customer);
    if (!m_state.phone.isEmpty())
        return QStringLiteral("Walk-in: ") + m_state.phone;
    return QStringLiteral("Walk-in");
}

// Fills the choices twice at most: at once from the lists kept in this run, then from the
// service's answer. Without a branch it ends early and the form keeps its empty lists. `loaded` is
// emitted only after fresh lists are shown, not for the earlier ones.
QCoro::Task<void> WalkInDialog::load() {
    QPointer<ManagerState> app = m_app;
    if (!app || !app->branchId())
        co_return;
    auto alive = guard(this);
    const QString b = app->b();
    // The base URL is part of the key, so lists from another service address are not offered here.
    const QString key = app->api().baseUrl() + app->br();
    // The lists this branch gave earlier in the run are offered at once, marked as possibly out of date:
    // while the service does not answer (up to its time-out) the desk can still choose, and a walk-in made
    // offline waits as a draft that the service checks when it syncs. The answer replaces them.
    if (lastChoices().contains(key)) {
        const BranchChoices& earlier = lastChoices()[key];
        showChoices(earlier.services, earlier.employees, earlier.packages, true);
    }
    Query byBranch;
    byBranch.append({QStringLiteral("branchId"), QString::number(*app->branchId())});
    // The three answers stand or fall together: if one fails, nothing is stored or shown, and the
    // services of one round are not mixed with the employees of another.
    try {
        // All three are on their way before the first answer is awaited.
        QCoro::Task<QJsonObject> services = app->api().get(b + QStringLiteral("/services"), byBranch);
        QCoro::Task<QJsonObject> employees = app->api().get(b + QStringLiteral("/employees"), byBranch);
        QCoro::Task<QJsonObject> packages = app->api().get(b + QStringLiteral("/packages"));
        const QJsonObject s = co_await std::move(services);
        const QJsonObject e = co_await std::move(employees);
        const QJsonObject p = co_await std::move(packages);
        // The waits above touch only local values, so one check after the last is enough. From
        // here on members are used, which are gone if the dialog was closed.
        if (!alive)
            co_return;
        // Packages and services that are not active are left out before the lists are kept, so the
        // earlier lists need no filter when they are shown again.
        const BranchChoices fresh{active(json::objects(s.value(QLatin1String("services")))),
                                  json::objects(e.value(QLatin1String("employees"))),
                                  active(json::objects(p.value(QLatin1String("packages"))))};
        lastChoices().insert(key, fresh);
        showChoices(fresh.services, fresh.employees, fresh.packages, false);
    } catch (...) {
        // No answer (or a refusal): the earlier lists stay, still marked; without them the lists stay empty
        // and the user can cancel.
        co_return;
    }
    emit loaded();
}

// Replaces all three lists and their chips while keeping what the user has already picked. The
// steps depend on each other: old chips go first, the state is trimmed to the new lists, then
// chips are built for it and refresh() checks them.
void WalkInDialog::showChoices(QList<QJsonObject> services, QList<QJsonObject> employees, QList<QJsonObject> packages,
                               bool stale) {
    for (auto* chips : {&m_packageChips, &m_serviceChips, &m_employeeChips}) {
        for (const auto& [id, chip] : *chips) {
            // deleteLater() waits for the event loop, so the chip is hidden now or it would stand
            // beside its replacement until then. Clearing the list below keeps refresh() from
            // touching it.
            chip->hide();
            chip->deleteLater();  // a chip may be the one whose click got us here
        }
        chips->clear();
    }
    m_state.services = std::move(services);
    m_state.employees = std::move(employees);
    m_state.packages = std::move(packages);
    // What the user chose among the earlier lists stays chosen where it is still offered.
    const auto offered = [](const QList<QJsonObject>& list, qint64 id) {
        for (const QJsonObject& o : list)
            if (json::id(o.value(QLatin1String("id"))) == id)
                return true;
        return false;
    };
    // With 3 and 5 chosen and a new list that lacks 5, only 3 stays. Sending 5 would ask for a
    // service that is no longer offered and has no chip to turn it off.
    m_state.chosenServices.removeIf([&](qint64 id) { return !offered(m_state.services, id); });
    if (m_state.package && !offered(m_state.packages, *m_state.package))
        m_state.package.reset();
    if (m_state.employee && !offered(m_state.employees, *m_state.employee))
        m_state.employee.reset();
    // An employee who is still listed may no longer do all the chosen services, so being offered
    // is not enough.
    dropIneligibleEmployee();
    m_staleNote->setVisible(stale);
    buildChoices();
    refresh();
}

// `text` is taken by value because the coroutine goes on after the caller's string may be gone. It
// runs on each typed change, and several searches can be under way together. `searched` is emitted
// only when an answer was used, not for a short text, a failure or an outdated answer.
QCoro::Task<void> WalkInDialog::search(QString text) {
    // "98" clears the row without asking the service, "987" is the first text that is searched
    // for.
    if (text.size() < 3) {
        m_state.results.clear();
        rebuildResults();
        co_return;
    }
    QPointer<ManagerState> app = m_app;
    if (!app)
        co_return;
    auto alive = guard(this);
    Query query;
    query.append({QStringLiteral("q"), text});
    // A few digits can match thousands in a big book: the reply is read as bytes and only its first five
    // customers are decoded, on a worker thread.
    QList<QJsonObject> found;
    try {
        QByteArray bytes = co_await app->api().getBytes(app->b() + QStringLiteral("/customers"), query);
        // Closed while the answer was on its way: there is no one left to decode it for.
        if (!alive)
            co_return;
        found = co_await firstListObjects(std::move(bytes), QStringLiteral("customers"), 5);
    } catch (...) {
        co_return;  // the results stay as they were
    }
    // Answers come back in any order: one for a text the field no longer holds would offer customers who
    // do not match what is typed.
    if (!alive || m_state.phone != text)
        co_return;
    m_state.results = found;
    rebuildResults();
    emit searched();
}

// Sends the walk-in once and ends in one of three ways: the token view, a stored draft that closes
// the dialog, or the form open again, with errors where there are any. `submitted` is emitted when
// an attempt ends while the dialog still exists, also when it stops at the missing services.
QCoro::Task<void> WalkInDialog::submit() {
    // The button is disabled while busy, but a second call could still come; after an accepted
    // walk-in, m_state.result keeps it from being sent again.
    if (m_state.busy || m_state.result)
        co_return;
    // The one check made before sending. Name and phone are left to the service, whose complaints
    // come back as field errors.
    if (m_state.chosenServices.isEmpty()) {
        m_state.errors = FieldErrors();
        m_state.errors.insert(QStringLiteral("serviceIds"), kChoose);
        refresh();
        emit submitted();
        co_return;
    }
    QPointer<ManagerState> app = m_app;
    if (!app)
        co_return;
    // Body and label are taken before the wait. The fields stay editable meanwhile, and a draft
    // must carry exactly what was sent under this key, not what was typed later.
    const JsonBody body = this->body();
    const QString path = app->br() + QStringLiteral("/walk-ins");
    const QString label = draftLabel();
    // Set before the first wait, so a second press finds it.
    m_state.busy = true;
    m_state.errors = FieldErrors();
    refresh();

    auto alive = guard(this);
    // One key per press, drawn before sending: a draft made from this attempt carries the same one.
    const QString key = ApiClient::newIdempotencyKey();
    // At most one of these three is set by the send. Any other exception leaves them all unset,
    // and the form is simply enabled again.
    std::optional<QJsonObject> answer;
    bool noAnswer = false;
    std::optional<ApiException> refused;
    try {
        answer = co_await app->api().post(path, body, key);
    } catch (const ApiException& error) {
        // A 5xx (most often a gateway in front of the service) does not say whether the walk-in was taken:
        // like no answer, it waits in the outbox under this key, so sending it again never queues twice and
        // the desk is never told "failed" about a customer who is in the queue.
        if (error.isNetwork() || error.statusCode() >= 500)
            noAnswer = true;
        else
            refused = error;
    } catch (...) {
    }

    bool draftSaved = false;
    std::optional<QString> draftFailure;
    // Comes before the check for a closed dialog on purpose: if the user closed it during the
    // wait, the walk-in must still be stored. It uses only locals and `app`, which is a QPointer
    // and null once the state is gone.
    if (noAnswer && app) {
        try {
            co_await app->outbox().add(path, body, label, key);
            draftSaved = true;
        } catch (const OutboxError& error) {
            draftFailure = error.message();
        } catch (...) {
        }
    }
    // Everything below touches the dialog's members, so it must not run when the dialog is gone.
    if (!alive)
        co_return;
    m_state.busy = false;
    if (answer) {
        tokenReady(*answer);
    } else if (refused) {
        // Errors tied to a field are put beside it by the refresh() further down; showError()
        // tells the user about the refusal as a whole.
        m_state.errors = refused->fields();
        showError(this, *refused);
    } else if (draftSaved) {
        showToast(this, kOffline);
        // The signal goes out before finish() closes the dialog, and the coroutine returns right
        // after it so that no member is used once the dialog may be gone.
        refresh();
        emit submitted();
        DialogHost::finish(this, false);
        co_return;
    } else if (draftFailure) {
        // The draft could not be stored: say so in the outbox's words, so the desk does not take it for queued.
        showError(this, *draftFailure);
    }
    refresh();
    emit submitted();
}

// Reads the wait from the stored answer. A missing answer, booking or queue becomes an empty
// object at its step, so the chain needs no checks and Fmt::wait() gets values without a number.
QString WalkInDialog::waitText() const {
    const QJsonObject queue = m_state.result.value_or(QJsonObject())
                                  .value(QLatin1String("booking"))
                                  .toObject()
                                  .value(QLatin1String("queue"))
                                  .toObject();
    return Fmt::wait(json::integer(queue.value(QLatin1String("waitMinutes"))),
                     json::integer(queue.value(QLatin1String("rangeLowMinutes"))),
                     json::integer(queue.value(QLatin1String("rangeHighMinutes"))));
}

// The text for the customer, put together from m_state.result, so tokenReady() has to store the
// answer before it asks for this. It is empty while there is no answer. A missing token is written
// as Fmt::missing, the same as on the ticket.
QString WalkInDialog::tokenMessage() const {
    if (!m_state.result)
        return {};
    const QJsonObject booking = m_state.result->value(QLatin1String("booking")).toObject();
    const QJsonObject customer = booking.value(QLatin1String("customer")).toObject();
    const QString token =
        json::text(booking.value(QLatin1String("queue")).toObject().value(QLatin1String("token")));
    const QString salon = m_app ? m_app->salon().value(QLatin1String("name")).toString() : QString();
    return QStringLiteral("Hi ") + customer.value(QLatin1String("name")).toString() +
           QStringLiteral(", you are in the queue at ") + salon + QStringLiteral(". Your token is ") +
           (token.isEmpty() ? Fmt::missing : token) + QStringLiteral(" (wait ") + waitText() +
           QStringLiteral("). See your place live: ") +
           json::text(m_state.result->value(QLatin1String("trackUrl")));
}

// Turns the open dialog into the token view instead of opening a second one, so the caller of
// open() keeps waiting for the same result.
void WalkInDialog::tokenReady(QJsonObject answer) {
    // Stored first because waitText() and tokenMessage() below read it; it also stops submit()
    // from sending again.
    m_state.result = answer;
    const QJsonObject booking = answer.value(QLatin1String("booking")).toObject();
    const QJsonObject customer = booking.value(QLatin1String("customer")).toObject();
    WalkInTicket ticket;
    ticket.token = json::text(booking.value(QLatin1String("queue")).toObject().value(QLatin1String("token")));
    if (ticket.token.isEmpty())
        ticket.token = Fmt::missing;
    ticket.name = customer.value(QLatin1String("name")).toString();
    ticket.phone = json::text(customer.value(QLatin1String("phone")));
    ticket.wait = waitText();
    ticket.trackUrl = json::text(answer.value(QLatin1String("trackUrl")));
    ticket.message = tokenMessage();

    auto* view = new WalkInTokenView(ticket, this);
    m_token = view;
    // The true given here tells the caller that the walk-in is in the queue, in contrast to the
    // false of a saved draft.
    connect(view->doneButton(), &QPushButton::clicked, this, [this] { DialogHost::finish(this, true); });
    // Hidden and not deleted: submit() calls refresh() after this method, and that still writes to
    // the form's widgets.
    m_form->hide();
    layout()->addWidget(view);
    view->show();
    // The dialog is already on screen with the options from open(), so they are replaced: narrower
    // at 520 instead of 640, no padding, and a title that fits the token.
    DialogOptions options;
    options.escapeCloses = true;
    options.scrimCloses = true;
    options.width = 520;
    options.padding = 0;
    options.title = QStringLiteral("Walk-in token");
    DialogHost::setOptions(this, options);
    // The focus was in the form, which is now hidden; here Enter or Space can close the dialog at
    // once.
    view->doneButton()->setFocus();
    updateGeometry();
}

}  // namespace tavimo
