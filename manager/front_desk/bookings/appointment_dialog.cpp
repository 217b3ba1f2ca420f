/*
 * Books an appointment from a mobile number, a name, one or more services, a day and a free start
 * time. m_state holds the choices: the rebuild functions make the chips from it, and refresh()
 * sets checks, texts and visibility, so a change goes to the state first and to the widgets after.
 * Changing the services or the day drops the known times and asks for new ones, and a request
 * number tells which answer is still wanted. "Book" needs a chosen start and posts under a key;
 * success shows a note and closes the dialog with true.
 */
#include "manager/front_desk/bookings/appointment_dialog.h"

#include "api/api_client.h"
#include "api/json_fields.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/page.h"
#include "platform/clock.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "widgets/chip.h"
#include "widgets/dialog_host.h"
#include "widgets/flow_layout.h"
#include "widgets/notes.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(ThemeData::font(TextRole::TitleSmall));
    return label;
}

}  // namespace

AppointmentDialog::AppointmentDialog(QDate day, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appointmentDialog"));
    m_app = &ManagerScope::read(this);
    m_state.day = day;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_frame = new DialogFrame(QStringLiteral("New appointment"), this);
    column->addWidget(m_frame);
    QVBoxLayout* body = m_frame->body();
    body->setSpacing(0);

    auto* who = new QHBoxLayout();
    who->setSpacing(12);
    m_phone = new FormField(QStringLiteral("Mobile number"), m_frame);
    m_phone->input()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_name = new FormField(QStringLiteral("Name"), m_frame);
    who->addWidget(m_phone, 1);
    who->addWidget(m_name, 1);
    body->addLayout(who);
    // Focus given to the dialog itself lands in the mobile number, the first field to fill in.
    setFocusProxy(m_phone->input());

    body->addSpacing(16);
    body->addWidget(heading(QStringLiteral("Services"), m_frame));
    body->addSpacing(8);
    auto* services = new QWidget(m_frame);
    services->setObjectName(QStringLiteral("services"));
    m_servicesFlow = new FlowLayout(services);
    m_servicesFlow->setPreferredWidth(572);
    body->addWidget(services);

    body->addSpacing(16);
    auto* dayRow = new QHBoxLayout();
    m_dayLabel = new QLabel(m_frame);
    m_dayLabel->setObjectName(QStringLiteral("day"));
    m_dayLabel->setFont(ThemeData::font(TextRole::TitleSmall));
    dayRow->addWidget(m_dayLabel);
    auto* change = new QPushButton(QStringLiteral("Change date"), m_frame);
    change->setObjectName(QStringLiteral("changeDate"));
    change->setProperty("variant", QStringLiteral("text"));
    connect(change, &QPushButton::clicked, this, [this] { changeDate(); });
    dayRow->addWidget(change);
    dayRow->addStretch(1);
    body->addLayout(dayRow);
    body->addSpacing(8);

    m_noTimes = new QLabel(QStringLiteral("No free time on this day for these services."), m_frame);
    m_noTimes->setObjectName(QStringLiteral("noTimes"));
    m_noTimes->setProperty("tone", QStringLiteral("muted"));
    body->addWidget(m_noTimes);
    m_timesError = new QLabel(m_frame);
    m_timesError->setObjectName(QStringLiteral("timesError"));
    m_timesError->setProperty("tone", QStringLiteral("error"));
    m_timesError->setWordWrap(true);
    // The label shows an error text that is put together at run time; as plain text, any markup in
    // it is shown and not interpreted.
    m_timesError->setTextFormat(Qt::PlainText);
    body->addWidget(m_timesError);
    auto* times = new QWidget(m_frame);
    times->setObjectName(QStringLiteral("times"));
    m_timesFlow = new FlowLayout(times);
    m_timesFlow->setPreferredWidth(572);
    body->addWidget(times);

    QPushButton* cancel = m_frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    m_book = m_frame->addButton(QStringLiteral("Book"), DialogFrame::Role::Confirm);
    m_book->setObjectName(QStringLiteral("book"));
    connect(m_book, &QPushButton::clicked, this, [this] { book(); });

    // Taller than the window, the form scrolls and "Cancel" and "Book" stay in view.
    setProperty(DialogHost::scrollsOwnBodyProperty, true);
    // The first refresh() works on the empty state, so the dialog starts with "Book" off and the
    // time widgets hidden before the services arrive.
    refresh();
    loadServices();
}

QCoro::Task<std::optional<bool>> AppointmentDialog::open(QWidget* context, QDate day) {
    auto* dialog = new AppointmentDialog(day, context);
    DialogOptions options;
    options.width = 620;
    options.title = QStringLiteral("New appointment");
    // The value comes from finish() in book(), which passes true; "Cancel" goes through dismiss()
    // and passes none.
    co_return co_await showDialog<bool>(context, dialog, options);
}

QCoro::Task<void> AppointmentDialog::loadServices() {
    // The QPointer turns null when the state is destroyed, so the test below covers that as well
    // as a missing branch or business. servicesLoaded() is emitted only after an answer has been
    // taken in.
    QPointer<ManagerState> app = m_app;
    if (!app || !app->branchId() || !app->businessId())
        co_return;
    auto alive = guard(this);
    Query query;
    query.append({QStringLiteral("branchId"), QString::number(*app->branchId())});
    QJsonObject answer;
    try {
        answer = co_await app->api().get(QStringLiteral("/businesses/") + QString::number(*app->businessId()) +
                                             QStringLiteral("/services"),
                                         query);
    } catch (...) {
        co_return;  // no services: nothing can be chosen, "Book" stays off
    }
    if (!alive)
        co_return;
    m_state.services = json::objects(answer.value(QLatin1String("services")));
    rebuildServices();
    refresh();
    emit servicesLoaded();
}

// Clears first, so that a further call does not double the chips. A service named "Haircut" with
// durationMinutes 30 reads "Haircut · 30m".
void AppointmentDialog::rebuildServices() {
    m_servicesFlow->clear();
    QWidget* box = m_servicesFlow->parentWidget();
    for (const QJsonObject& service : m_state.services) {
        const qint64 id = json::id(service.value(QLatin1String("id"))).value_or(-1);
        auto* chip = new Chip(service.value(QLatin1String("name")).toString() + QStringLiteral(" \u00b7 ") +
                                  QString::number(service.value(QLatin1String("durationMinutes")).toInt()) +
                                  QStringLiteral("m"),
                              box, QStringLiteral("serviceChip"));
        // The id is kept on the chip because refresh() reads it back to decide which chips are
        // checked.
        chip->setProperty("serviceId", id);
        connect(chip, &QPushButton::clicked, this, [this, id] { toggleService(id); });
        m_servicesFlow->addWidget(chip);
    }
}

// The order of choosing is kept. Pressing 4, 7 and 4 again leaves [7]; one more press of 4 gives
// [7, 4], and the ids are sent in that order.
void AppointmentDialog::toggleService(qint64 id) {
    if (m_state.chosen.contains(id))
        m_state.chosen.removeAll(id);
    else
        m_state.chosen << id;
    timesChanged();
}

// Takes the day as given; the range is set by the picker in changeDate().
void AppointmentDialog::setDay(QDate day) {
    m_state.day = day;
    timesChanged();
}

void AppointmentDialog::timesChanged() {
    // What is shown must be what "Book" sends: the old times and the old choice go at once.
    m_state.times.clear();
    m_state.start.reset();
    m_state.timesError.clear();
    // Counts up even when no service is left, so that an answer still on its way is dropped: a
    // request sent as 3 then finds 4 here.
    ++m_timesRequest;
    m_state.loadingTimes = !m_state.chosen.isEmpty();
    rebuildTimes();
    refresh();
    // With nothing chosen there is no call to wait for, so timesSettled() is emitted directly.
    if (!m_state.chosen.isEmpty())
        fetchTimes();
    else
        emit timesSettled();
}

QCoro::Task<void> AppointmentDialog::fetchTimes() {
    QPointer<ManagerState> app = m_app;
    if (!app)
        co_return;
    auto alive = guard(this);
    // Copied before the await, because the member may have moved on when the answer comes.
    const quint64 request = m_timesRequest;
    // The ids go out as one parameter: services 7 and 4 become "7,4".
    QStringList ids;
    for (qint64 id : m_state.chosen)
        ids << QString::number(id);
    Query query;
    query.append({QStringLiteral("date"), Fmt::ymd(m_state.day)});
    query.append({QStringLiteral("serviceIds"), ids.join(QLatin1Char(','))});
    QJsonObject answer;
    QString failure;
    try {
        answer = co_await app->api().get(app->br() + QStringLiteral("/availability"), query);
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    // The guard is tested first, since m_timesRequest cannot be read once the dialog is gone. An
    // outdated answer leaves without timesSettled(); that signal belongs to the change that
    // replaced it.
    if (!alive || request != m_timesRequest)
        co_return;  // a later change asked again: this answer is for times no longer shown
    m_state.loadingTimes = false;
    if (!failure.isEmpty()) {
        m_state.timesError = QStringLiteral("Could not load the free times. ") + failure;
    } else {
        m_state.times = json::objects(answer.value(QLatin1String("slots")));
        m_state.start.reset();
    }
    rebuildTimes();
    refresh();
    emit timesSettled();
}

// A chip shows the slot's "local" text but carries its "start" text. The latter goes back to the
// service exactly as it came, so no time is converted here.
void AppointmentDialog::rebuildTimes() {
    m_timesFlow->clear();
    QWidget* box = m_timesFlow->parentWidget();
    for (const QJsonObject& slot : m_state.times) {
        const QString start = slot.value(QLatin1String("start")).toString();
        auto* chip = new Chip(slot.value(QLatin1String("local")).toString(), box, QStringLiteral("timeChip"));
        chip->setProperty("start", start);
        connect(chip, &QPushButton::clicked, this, [this, start] { chooseStart(start); });
        m_timesFlow->addWidget(chip);
    }
}

// Pressing the chosen time again keeps it: the state stays the same and refresh() sets the check
// once more.
void AppointmentDialog::chooseStart(const QString& start) {
    m_state.start = start;
    refresh();
}

void AppointmentDialog::refresh() {
    m_dayLabel->setText(Fmt::date(Fmt::ymd(m_state.day)));
    for (QPushButton* chip : m_servicesFlow->parentWidget()->findChildren<QPushButton*>(QStringLiteral("serviceChip"))) {
        // setChecked() emits toggled() when the check changes. With signals blocked, bringing a
        // chip in line with the state does not look like a user's change.
        const QSignalBlocker block(chip);
        chip->setChecked(m_state.chosen.contains(chip->property("serviceId").toLongLong()));
    }
    for (QPushButton* chip : m_timesFlow->parentWidget()->findChildren<QPushButton*>(QStringLiteral("timeChip"))) {
        const QSignalBlocker block(chip);
        chip->setChecked(m_state.start && chip->property("start").toString() == *m_state.start);
    }
    m_noTimes->setVisible(!m_state.chosen.isEmpty() && m_state.times.isEmpty() && m_state.timesError.isEmpty());
    m_timesError->setText(m_state.timesError);
    m_timesError->setVisible(!m_state.timesError.isEmpty());
    m_timesFlow->parentWidget()->setVisible(!m_state.times.isEmpty());
    // timesChanged() clears the start, so a new choice of services or day turns "Book" off until a
    // time is picked again.
    m_book->setEnabled(m_state.start.has_value() && !m_state.saving);
    m_book->setText(m_state.saving ? pleaseWait : QStringLiteral("Book"));
    updateGeometry();
}

QCoro::Task<void> AppointmentDialog::changeDate() {
    auto alive = guard(this);
    const QDate today = Clock::now().date();
    // The page's day may lie in the past; the picker offers today onward and then opens on today.
    const QDate current = m_state.day < today ? today : m_state.day;
    // On the 10th, a page day of the 7th opens the picker on the 10th, and one of the 15th on the
    // 15th. Picking the day already shown still goes through setDay(), which drops the chosen time
    // and loads the times afresh.
    const std::optional<QDate> picked = co_await pickDate(this, current, today, today.addDays(365));
    if (!alive || !picked)
        co_return;
    setDay(*picked);
}

// Expects a chosen start, which book() checks before it calls this; without one, startAt would be
// an empty text.
JsonBody AppointmentDialog::body() const {
    QJsonArray ids;
    for (qint64 id : m_state.chosen)
        ids.append(id);
    JsonBody customer;
    customer.insert(QStringLiteral("name"), m_name->text());
    customer.insert(QStringLiteral("phone"), m_phone->text());
    JsonBody out;
    out.insert(QStringLiteral("type"), QStringLiteral("scheduled"));
    out.insert(QStringLiteral("serviceIds"), ids);
    out.insert(QStringLiteral("startAt"), m_state.start.value_or(QString()));
    out.insert(QStringLiteral("customer"), customer);
    return out;
}

QCoro::Task<void> AppointmentDialog::book() {
    QPointer<ManagerState> app = m_app;
    // The saving flag is set before the await, so a second press during the call ends here and
    // sends nothing.
    if (!app || m_state.saving || !m_state.start)
        co_return;
    auto alive = guard(this);
    m_state.saving = true;
    refresh();
    // A press after one that got no answer sends the same key: if the service booked it, the answer is
    // that booking, not "That time was just taken" about the desk's own booking (or a second one).
    const std::shared_ptr<RequestKey> key = m_key;
    // Path, body and the copied pointer to the key belong to the coroutine. The call sends the
    // form as it was at the press and does not need the dialog to outlive it.
    const QString path = app->br() + QStringLiteral("/bookings");
    const JsonBody sent = body();
    bool done = false;
    try {
        co_await postKeyed(app->api(), path, sent, key);
        done = true;
    } catch (...) {
        if (alive)
            showError(this, std::current_exception());
    }
    if (!alive)
        co_return;
    // Reset after success and failure alike. After an error the dialog stays open with its fields,
    // and the same time can be tried again while it is still chosen.
    m_state.saving = false;
    refresh();
    emit bookingEnded();
    if (!done)
        co_return;
    // The dialog closes on its own: the note says what was booked, as the desk would read it back.
    QString time;
    for (const QJsonObject& slot : m_state.times)
        if (json::text(slot.value(QLatin1String("start"))) == *m_state.start)
            time = json::text(slot.value(QLatin1String("local")));
    const QString name = m_name->text().trimmed();
    // A blank name gives "Booked the appointment on" and the day; with the name "Asha" and the
    // local time "10:30" the note starts with "Booked Asha on" and ends with "at 10:30."
    QString note = QStringLiteral("Booked ") + (name.isEmpty() ? QStringLiteral("the appointment") : name) +
                   QStringLiteral(" on ") + Fmt::date(Fmt::ymd(m_state.day));
    if (!time.isEmpty())
        note += QStringLiteral(" at ") + time;
    // Shown before finish(), while the dialog is still open to serve as the toast's context.
    showToast(this, note + QLatin1Char('.'));
    DialogHost::finish(this, true);
}

}  // namespace tavimo
