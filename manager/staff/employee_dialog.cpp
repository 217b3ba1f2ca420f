/*
 * Builds the form for adding or editing an employee and saves it as a chain of requests. m_id
 * tells the two apart: without it save creates the employee, with it save updates the fields, the
 * services and perhaps the sign-in; both ways end with the weekly shifts. The chips work on
 * m_chosen, and the schedule's rows change m_shifts and are then rebuilt from it, so those lists,
 * not the widgets, are what save reads. save copies what it needs before its first wait, because
 * it runs on after the dialog is closed.
 */
#include "manager/staff/employee_dialog.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/request_key.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "format/format.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/range_picker.h"
#include "manager/widgets/share.h"
#include "money/money.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/chip.h"
#include "widgets/choice_chips.h"
#include "widgets/dialog_host.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tavimo {
namespace {

const QString kDefaultStart = QStringLiteral("10:00");
const QString kDefaultEnd = QStringLiteral("19:00");

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(ThemeData::font(TextRole::TitleSmall));
    return label;
}

QCheckBox* switchBox(const QString& text, const QString& objectName, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(objectName);
    box->setProperty("switch", true);
    return box;
}

// "9:5" or "09:05" → "09:05"; the text itself when it does not read.
QString twoDigits(const QString& text) {
    // Only the shape is checked, two whole numbers around one colon: "9:5:0" and "9:x" come back
    // as they are, and "25:70" passes unchanged. Two digits matter because pickTimeFor reads the
    // text back as "HH:mm".
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return text;
    bool h = false, m = false;
    const int hours = parts[0].toInt(&h), minutes = parts[1].toInt(&m);
    if (!h || !m)
        return text;
    return QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
}

}  // namespace

// 1 is Monday and 7 is Sunday; a number outside that gives an empty text.
QString EmployeeDialog::weekdayName(int weekday) {
    static const QStringList names = {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                      QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                      QStringLiteral("Sun")};
    return names.value(weekday - 1);
}

// The title is read from employee before the move into m_employee, since the base class is
// initialised first. The parent is kept as m_opener too, as the place to show a temporary password
// once the dialog itself may be gone.
EmployeeDialog::EmployeeDialog(std::optional<QJsonObject> employee, std::function<void()> savedAfterClose,
                               QWidget* parent)
    : DialogFrame(employee ? QStringLiteral("Edit ") + employee->value(QStringLiteral("name")).toString()
                           : QStringLiteral("Add employee"),
                  parent),
      m_employee(std::move(employee)), m_savedAfterClose(std::move(savedAfterClose)), m_opener(parent) {
    setObjectName(QStringLiteral("employeeDialog"));
    m_state = &ManagerScope::read(this);
    if (m_employee) {
        const QJsonObject& e = *m_employee;
        m_id = e.value(QStringLiteral("id")).toInteger();
        m_hasLogin = e.value(QStringLiteral("hasLogin")).toBool();
        for (const QJsonValue& s : e.value(QStringLiteral("services")).toArray()) {
            const qint64 id = s.toObject().value(QStringLiteral("serviceId")).toInteger(-1);
            // A service listed twice is kept once, at its first place.
            if (!m_chosen.contains(id))
                m_chosen.append(id);
        }
        for (const QJsonValue& value : e.value(QStringLiteral("shifts")).toArray()) {
            const QJsonObject s = value.toObject();
            const Shift shift{int(s.value(QStringLiteral("weekday")).toInteger()),
                              twoDigits(s.value(QStringLiteral("starts")).toString()),
                              twoDigits(s.value(QStringLiteral("ends")).toString())};
            // A later entry for the same day replaces the earlier one in its place.
            auto it = std::find_if(m_shifts.begin(), m_shifts.end(), [&](const Shift& x) { return x.weekday == shift.weekday; });
            if (it != m_shifts.end())
                *it = shift;
            else
                m_shifts.append(shift);
        }
        // A stored week means an own schedule; an empty one means the branch's hours, the reading
        // shiftsBody relies on when it sends an empty list.
        m_customShifts = !m_shifts.isEmpty();
    }
    // After the lists are filled, since the form reads them, and before loadServices, whose answer
    // goes into the chips made here.
    buildForm();
    loadServices();
}

// The answer is true when save got through to the end while the dialog was open.
QCoro::Task<std::optional<bool>> EmployeeDialog::open(QWidget* context, std::optional<QJsonObject> employee,
                                                      std::function<void()> savedAfterClose) {
    auto* dialog = new EmployeeDialog(std::move(employee), std::move(savedAfterClose), context);
    co_return co_await showForm(context, dialog, 620);
}

void EmployeeDialog::buildForm() {
    QVBoxLayout* body = this->body();
    const QJsonObject e = m_employee.value_or(QJsonObject());
    auto text = [&](const char* key) {
        const QJsonValue v = e.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };

    // Equal shares of the width, held to the top so a helper or error under one field does not
    // move the other.
    auto row = [&](QWidget* left, QWidget* right) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        line->addWidget(left, 1, Qt::AlignTop);
        line->addWidget(right, 1, Qt::AlignTop);
        body->addLayout(line);
    };
    m_name = new FormField(QStringLiteral("Name"), this);
    m_name->setText(text("name"));
    m_designation = new FormField(QStringLiteral("Designation"), this);
    m_designation->setText(text("designation"));
    row(m_name, m_designation);

    m_phone = new FormField(QStringLiteral("Phone"), this);
    m_phone->setText(text("phone"));
    m_phone->input()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_commission = new FormField(QStringLiteral("Commission %"), this);
    // Accepted as text or as a number; a missing value becomes "0".
    const QJsonValue commission = e.value(QStringLiteral("commissionPercent"));
    m_commission->setText(commission.isString() ? commission.toString()
                                                : commission.isDouble() ? QString::number(commission.toDouble())
                                                                        : QStringLiteral("0"));
    m_commission->setHelper(QStringLiteral("Their share of each service they do"));
    m_commission->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row(m_phone, m_commission);

    // Without this right the salary and period inputs are not made, and commonBody then leaves
    // both salary keys out instead of sending a null.
    if (m_state->can(QStringLiteral("payroll.manage"))) {
        m_salary = new FormField(QStringLiteral("Fixed salary (₹, optional)"), this);
        m_salary->setText(text("salaryAmount"));
        m_salary->setHelper(QStringLiteral("Paid every period you pick on the right, plus their commission.\n"
                                           "Leave empty if they earn commission only."));
        m_salary->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        const QString period = text("salaryPeriod");
        m_period = new SegmentedChoice({{QStringLiteral("monthly"), QStringLiteral("per month")},
                                        {QStringLiteral("weekly"), QStringLiteral("per week")},
                                        {QStringLiteral("daily"), QStringLiteral("per day")}},
                                       period.isEmpty() ? QStringLiteral("monthly") : period, this);
        m_period->setObjectName(QStringLiteral("salaryPeriod"));
        // Should a stored period leave the control without a value, monthly fills it, so
        // commonBody has a period to send.
        if (m_period->value().isEmpty())
            m_period->setValue(QStringLiteral("monthly"));
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        line->addWidget(m_salary, 1, Qt::AlignTop);
        auto* periodColumn = new QVBoxLayout;
        periodColumn->addSpacing(22);  // level with the input under the salary's label
        periodColumn->addWidget(m_period);
        periodColumn->addStretch(1);
        line->addLayout(periodColumn);
        body->addLayout(line);
    }

    // Someone who can already sign in gets no field: m_login stays null, which save reads as
    // nothing typed.
    if (!m_hasLogin) {
        m_login = new FormField(m_employee ? QStringLiteral("Add a Staff mode sign-in: username or email (optional)")
                                           : QStringLiteral("Staff mode sign-in: username or email (optional)"),
                                this);
        m_login->setObjectName(QStringLiteral("login"));
        m_login->setHelper(QStringLiteral("They get a temporary password for the Tavimo app (Staff mode). No SMS needed."));
        body->addWidget(m_login);
    }

    m_home = switchBox(QStringLiteral("Does home visits"), QStringLiteral("homeService"), this);
    m_home->setChecked(e.value(QStringLiteral("homeService")).toBool());
    body->addWidget(m_home);

    body->addWidget(heading(QStringLiteral("Services this person does"), this));
    // Given the address of m_chosen: the chips share the dialog's own list, and save needs no
    // reading back from them.
    m_chips = new ChoiceChips(&m_chosen, QStringLiteral("serviceChip"), 620, this);
    body->addWidget(m_chips);

    auto* scheduleSwitch = new QVBoxLayout;
    scheduleSwitch->setSpacing(2);
    m_custom = switchBox(QStringLiteral("Own weekly schedule"), QStringLiteral("customShifts"), this);
    // Set before toggled is connected: the handler ends in rebuildSchedule, which needs the
    // widgets made further down.
    m_custom->setChecked(m_customShifts);
    scheduleSwitch->addWidget(m_custom);
    auto* subtitle = new QLabel(QStringLiteral("Off: works whenever the branch is open"), this);
    subtitle->setFont(ThemeData::font(TextRole::BodySmall));
    subtitle->setProperty("tone", QStringLiteral("muted"));
    subtitle->setContentsMargins(54, 0, 0, 0);  // under the switch's text
    scheduleSwitch->addWidget(subtitle);
    body->addLayout(scheduleSwitch);
    connect(m_custom, &QCheckBox::toggled, this, [this](bool on) { setCustomShifts(on); });

    m_schedule = new QWidget(this);
    m_schedule->setObjectName(QStringLiteral("schedule"));
    m_scheduleRows = new QVBoxLayout(m_schedule);
    m_scheduleRows->setContentsMargins(0, 0, 0, 0);
    m_scheduleRows->setSpacing(2);
    body->addWidget(m_schedule);
    m_scheduleError = new QLabel(this);
    m_scheduleError->setObjectName(QStringLiteral("scheduleError"));
    m_scheduleError->setTextFormat(Qt::PlainText);
    m_scheduleError->setWordWrap(true);
    m_scheduleError->setFont(ThemeData::font(TextRole::BodySmall));
    m_scheduleError->setProperty("tone", QStringLiteral("error"));
    m_scheduleError->hide();
    body->addWidget(m_scheduleError);
    rebuildSchedule();

    m_cancel = addButton(QStringLiteral("Cancel"), Role::Cancel);
    m_save = addButton(QStringLiteral("Save"), Role::Confirm);
    connect(m_cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
}

void EmployeeDialog::rebuildChips() {
    m_chips->setChoices(m_services);
}

// Switching on with no week yet fills Monday to Saturday and leaves Sunday off. Switching off
// keeps m_shifts, so the week comes back when the switch is turned on again; shiftsBody is what
// holds it back from the service meanwhile.
void EmployeeDialog::setCustomShifts(bool on) {
    m_customShifts = on;
    if (on && m_shifts.isEmpty())
        for (int day = 1; day <= 6; ++day)
            m_shifts.append({day, kDefaultStart, kDefaultEnd});
    // For calls from code. Moving the switch fires toggled and enters this method once more, where
    // the two agree and it ends.
    if (m_custom->isChecked() != on)
        m_custom->setChecked(on);
    rebuildSchedule();
}

// The old entry goes first, so a day has one entry at most, and ticking a day again starts it at
// the default hours. New days go to the end of the list, whose order does not matter to the rows:
// they look their day up.
void EmployeeDialog::toggleDay(int weekday, bool on) {
    m_shifts.removeIf([&](const Shift& s) { return s.weekday == weekday; });
    if (on)
        m_shifts.append({weekday, kDefaultStart, kDefaultEnd});
    rebuildSchedule();
}

// A day without an entry is left as it is, which covers a day unticked while its time was being
// picked.
void EmployeeDialog::setTime(int weekday, bool start, const QString& hhmm) {
    for (Shift& shift : m_shifts)
        if (shift.weekday == weekday)
            (start ? shift.starts : shift.ends) = hhmm;
    rebuildSchedule();
}

// Carries the weekday over the wait, not a reference to the shift, because m_shifts may change
// while the picker is open. Text that does not read as "HH:mm" gives the picker an invalid time.
QCoro::Task<void> EmployeeDialog::pickTimeFor(int weekday, bool start) {
    auto alive = guard(this);
    QString current;
    for (const Shift& shift : m_shifts)
        if (shift.weekday == weekday)
            current = start ? shift.starts : shift.ends;
    const QTime at = QTime::fromString(current, QStringLiteral("HH:mm"));
    const std::optional<QTime> picked = co_await pickTime(this, at);
    if (!alive || !picked)
        co_return;
    setTime(weekday, start, picked->toString(QStringLiteral("HH:mm")));
}

// This can run inside the toggled signal of one of the ticks it removes, so the old rows are
// deleted later: deleting the sender during its own signal could crash. The layout item is no
// widget and can go at once.
void EmployeeDialog::rebuildSchedule() {
    while (QLayoutItem* item = m_scheduleRows->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_schedule->setVisible(m_customShifts);
    if (!m_customShifts)
        return;
    for (int day = 1; day <= 7; ++day) {
        auto* line = new QWidget(m_schedule);
        line->setObjectName(QStringLiteral("day") + QString::number(day));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* name = new QLabel(weekdayName(day), line);
        name->setFixedWidth(48);
        row->addWidget(name);
        auto it = std::find_if(m_shifts.cbegin(), m_shifts.cend(), [&](const Shift& s) { return s.weekday == day; });
        auto* tick = new QCheckBox(line);
        tick->setAccessibleName(weekdayName(day));
        // Before the connection, or ticking the box here would run toggleDay, reset the day to its
        // default hours and rebuild in the middle of building.
        tick->setChecked(it != m_shifts.cend());
        connect(tick, &QCheckBox::toggled, this, [this, day](bool on) { toggleDay(day, on); });
        row->addWidget(tick);
        if (it == m_shifts.cend()) {
            auto* off = new QLabel(QStringLiteral("Day off"), line);
            off->setProperty("tone", QStringLiteral("muted"));
            row->addWidget(off);
        } else {
            auto timeButton = [&](const QString& hhmm, bool start) {
                auto* button = new QPushButton(Fmt::clockTime(hhmm), line);  // stored as "HH:MM"
                button->setProperty("variant", QStringLiteral("text"));
                button->setAccessibleName(weekdayName(day) + (start ? QStringLiteral(" starts") : QStringLiteral(" ends")));
                connect(button, &QPushButton::clicked, this, [this, day, start] { pickTimeFor(day, start); });
                return button;
            };
            row->addWidget(timeButton(it->starts, true));
            row->addWidget(new QLabel(QStringLiteral("  to  "), line));
            row->addWidget(timeButton(it->ends, false));
        }
        row->addStretch(1);
        m_scheduleRows->addWidget(line);
    }
}

// A failed request ends quietly and leaves m_chosen untouched, so a save still sends the services
// the employee had. The guard is tested before the members are written.
QCoro::Task<void> EmployeeDialog::loadServices() {
    auto alive = guard(this);
    QJsonObject reply;
    try {
        const QString path = m_state->b() + QStringLiteral("/services");
        reply = co_await m_state->api().get(path);
    } catch (...) {
        co_return;  // the chips stay empty
    }
    if (!alive)
        co_return;
    m_services.clear();
    for (const QJsonValue& value : reply.value(QStringLiteral("services")).toArray())
        m_services.append(value.toObject());
    rebuildChips();
}

QJsonObject EmployeeDialog::commonBody() const {
    QJsonObject body;
    body.insert(QStringLiteral("name"), m_name->text());
    body.insert(QStringLiteral("designation"), m_designation->text());
    if (!m_phone->text().isEmpty())
        body.insert(QStringLiteral("phone"), m_phone->text());
    body.insert(QStringLiteral("commissionPercent"), m_commission->text().isEmpty() ? QStringLiteral("0") : m_commission->text());
    body.insert(QStringLiteral("homeService"), m_home->isChecked());
    // An empty amount is sent as null, not left out, so a stored salary can be removed.
    if (m_salary) {
        const std::optional<Money> salary = Money::tryParseInput(m_salary->text(), m_state->currency());
        body.insert(QStringLiteral("salaryAmount"), salary ? QJsonValue(salary->toApi()) : QJsonValue(QJsonValue::Null));
        body.insert(QStringLiteral("salaryPeriod"), m_period->value());
    }
    return body;
}

// Switched off gives an empty list even when m_shifts still holds days. Otherwise the entries go
// in the order of m_shifts, which follows the ticking, not the week.
QJsonArray EmployeeDialog::shiftsBody() const {
    QJsonArray list;
    if (!m_customShifts)
        return list;
    for (const Shift& shift : m_shifts)
        list.append(QJsonObject{{QStringLiteral("weekday"), shift.weekday},
                                {QStringLiteral("starts"), shift.starts},
                                {QStringLiteral("ends"), shift.ends}});
    return list;
}

// Maps the service's field names to the inputs their errors belong under. Both sign-in names lead
// to the one field, because save picks the name by what was typed. m_salary and m_login are null
// when the form has no such field.
FieldInputs EmployeeDialog::fieldInputs() const {
    return {{QStringLiteral("name"), m_name},
            {QStringLiteral("designation"), m_designation},
            {QStringLiteral("phone"), m_phone},
            {QStringLiteral("commissionPercent"), m_commission},
            {QStringLiteral("salaryAmount"), m_salary},
            {QStringLiteral("loginUsername"), m_login},
            {QStringLiteral("loginEmail"), m_login}};
}

// save first calls this with no errors, which empties and hides the week's message from the last
// try.
void EmployeeDialog::showErrors(const FieldErrors& errors) {
    showFieldErrors(fieldInputs(), errors);
    // The week has no input of its own: its refusal stands under it, and the dialog scrolls there.
    QStringList week;
    // Takes "shifts" and "shifts.2.starts" but not a longer name such as "shiftsNote"; several
    // messages stand one to a line.
    for (const auto& [key, text] : errors.entries())
        if (key == QLatin1String("shifts") || key.startsWith(QLatin1String("shifts.")))
            week << text;
    m_scheduleError->setText(week.join(QLatin1Char('\n')));
    m_scheduleError->setVisible(!week.isEmpty());
    // The label is the timer's context, so nothing runs if it is deleted before then.
    if (!week.isEmpty())
        // Once the body has laid the shown text out.
        QTimer::singleShot(0, m_scheduleError, [label = m_scheduleError] { ensureVisibleInScrollAreas(label); });
}

// Save alone is disabled. Cancel stays usable because closing the dialog does not stop the
// requests.
void EmployeeDialog::setBusy(bool busy) {
    m_busy = busy;
    // A disabled button hands its focus on to the next input, which wraps to the Name: the body would
    // scroll to the top and select it. The dialog keeps the focus instead.
    if (busy && m_save->hasFocus())
        setFocus(Qt::OtherFocusReason);
    m_save->setEnabled(!busy);
}

// An empty or blank field is accepted, as the salary is optional; "abc" is refused.
std::optional<QString> EmployeeDialog::salaryRefusal(const QString& typed, const QString& currency) {
    if (typed.trimmed().isEmpty() || Money::tryParseInput(typed, currency))
        return std::nullopt;
    return salaryNotAnAmount;
}

QCoro::Task<void> EmployeeDialog::save() {
    if (m_busy)
        co_return;
    showErrors({});
    // Checked before anything is sent: a salary that does not read would otherwise clear the stored one.
    if (m_salary) {
        if (const std::optional<QString> refusal = salaryRefusal(m_salary->text(), m_state->currency())) {
            m_salary->setError(*refusal);
            m_salary->input()->setFocus();
            co_return;
        }
    }
    auto alive = guard(this);
    setBusy(true);

    // Everything the save needs after the dialog may have gone.
    ManagerState* state = m_state;
    ApiClient& api = state->api();
    const QString b = state->b();
    // Read from the widgets now: they cannot be reached once the dialog is gone, and edits made
    // during the save do not mix into later requests.
    const QJsonObject common = commonBody();
    const QJsonArray shifts = shiftsBody();
    const QString login = m_login ? m_login->text().trimmed() : QString();
    const QString loginKey = login.contains(QLatin1Char('@')) ? QStringLiteral("loginEmail") : QStringLiteral("loginUsername");
    const QString name = m_name->text();
    const QString phone = m_phone->text();
    const QString businessName = state->salon().value(QStringLiteral("name")).toString();
    // The same ids in two shapes: plain numbers for creating, objects with serviceId for updating.
    QJsonArray serviceIds, services;
    for (qint64 id : m_chosen) {
        serviceIds.append(id);
        services.append(QJsonObject{{QStringLiteral("serviceId"), id}});
    }
    // Turns null if the page that opened the dialog is deleted during the save.
    QPointer<QWidget> opener = m_opener;
    std::function<void()> savedAfterClose = m_savedAfterClose;

    // Local copies follow the save's progress; the members are written only while the dialog
    // lives.
    std::optional<qint64> id = m_id;
    bool hasLogin = m_hasLogin;
    std::optional<QJsonObject> credentials;
    auto keep = [&](const QJsonObject& reply) {
        const QJsonValue value = reply.value(QStringLiteral("credentials"));
        if (value.isObject())
            credentials = value.toObject();
    };
    // Closing the dialog does not stop the save: the calls run to the end of the sequence.
    std::exception_ptr failure;
    // A failure is carried out of the try block, so the steps below run after success and failure
    // alike; a handler may not contain co_await.
    try {
        if (!id) {
            QJsonObject body = common;
            body.insert(QStringLiteral("branchId"), state->branchId() ? QJsonValue(*state->branchId()) : QJsonValue());
            body.insert(QStringLiteral("serviceIds"), serviceIds);
            if (!login.isEmpty())
                body.insert(loginKey, login);
            const QString path = b + QStringLiteral("/employees");
            // Shared ownership keeps the key alive if the dialog goes during the request.
            const std::shared_ptr<RequestKey> key = m_key;
            const QJsonObject reply = co_await postKeyed(api, path, body, key);
            const QJsonValue made = reply.value(QStringLiteral("employee")).toObject().value(QStringLiteral("id"));
            // Without an id there is no path for the shifts. This error ends in the general
            // message, as it is no ApiException.
            if (!made.isDouble())
                throw std::runtime_error("The reply names no employee.");
            // Before any further request, so a failure later on cannot lose the credentials.
            keep(reply);
            id = made.toInteger();
            hasLogin = hasLogin || !login.isEmpty();
            // From here on this is that employee: a second Save edits it instead of adding another.
            if (alive) {
                m_id = id;
                m_hasLogin = hasLogin;
            }
        } else {
            const QString path = b + QStringLiteral("/employees/") + QString::number(*id);
            // The steps are not undone: if the services fail, the new fields stay, and the next
            // Save sends the chain again from here.
            co_await api.patch(path, common);
            const QString servicesPath = path + QStringLiteral("/services");
            const QJsonObject servicesBody{{QStringLiteral("services"), services}};
            co_await api.put(servicesPath, servicesBody);
            if (!hasLogin && !login.isEmpty()) {
                const QString loginPath = path + QStringLiteral("/login");
                const QJsonObject loginBody{{loginKey, login}};
                const std::shared_ptr<RequestKey> key = m_loginKey;
                keep(co_await postKeyed(api, loginPath, loginBody, key));
                hasLogin = true;
                // Noted at once, not at the end: if the shifts fail, the next Save skips the
                // sign-in.
                if (alive)
                    m_hasLogin = true;
            }
        }
        // Last in both ways, since a new employee has no id to put in the path until the first
        // reply.
        const QString shiftsPath = b + QStringLiteral("/employees/") + QString::number(*id) + QStringLiteral("/shifts");
        const QJsonObject shiftsBody{{QStringLiteral("shifts"), shifts}};
        co_await api.put(shiftsPath, shiftsBody);
    } catch (...) {
        failure = std::current_exception();
    }

    // False as well when the dialog was closed while the requests went through, as it then has no
    // answer to give.
    const bool finished = alive && !failure;
    if (alive) {
        // A sign-in made is not asked for again.
        if (hasLogin && m_login)
            m_login->setEnabled(false);
        if (failure) {
            // Thrown again to sort it by type: an ApiException has field errors to place, anything
            // else gets the general message.
            try {
                std::rethrow_exception(failure);
            } catch (const ApiException& error) {
                // What has no input here is said in the note; the week's refusal also stands under it.
                showError(this, placeFieldErrors(fieldInputs(), error));
                showErrors(error.fields());
            } catch (...) {
                showError(this, QStringLiteral("Something went wrong. Please try again."));
            }
            setBusy(false);
        } else {
            DialogHost::finish(this, true);
        }
    }
    // A new sign-in the page will not hear of through the dialog's answer (closed while saving, or a later
    // step failed): the page reloads so the person shows with it.
    if (!finished && credentials && opener && savedAfterClose)
        savedAfterClose();
    // The temporary password exists only in this answer: it is shown whatever became of the dialog.
    if (credentials && opener)
        co_await showCredentials(opener, *credentials, name, businessName, phone);
}

}  // namespace tavimo
