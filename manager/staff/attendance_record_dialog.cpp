/*
 * Lets a manager add, correct or delete one attendance record, and shows the changes made to a
 * record. Whether m_record is set decides between correcting and adding: it governs the title, the
 * employee field, the delete button and the request that is sent. The chosen times live in
 * m_clockIn and m_clockOut; refresh copies them to the labels and requestBody turns them into
 * JSON. save and remove share m_busy, so one request runs at a time, and close the dialog on
 * success. The waiting steps are coroutines that test a guard after each co_await, since the
 * dialog may be closed meanwhile.
 */
#include "manager/staff/attendance_record_dialog.h"

#include "api/api_client.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/member_colors.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "manager/widgets/range_picker.h"
#include "platform/clock.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// The locale is fixed, so the text does not follow the system's settings: 09:05 gives "9:05 AM"
// and 17:30 "5:30 PM". A value that can't be parsed, such as the missing end of an open shift,
// gives a dash.
QString shortTime(const QJsonValue& value) {
    const std::optional<QDateTime> at = Fmt::parse(value);
    return at ? QLocale(QLocale::English, QLocale::UnitedStates).toString(at->time(), QStringLiteral("h:mm AP"))
              : QStringLiteral("—");
}

}  // namespace

// The title may read `record` although it is moved below: the base class is initialised before
// m_record, whatever the order of the text.
AttendanceRecordDialog::AttendanceRecordDialog(std::optional<QJsonObject> record, QWidget* parent)
    : DialogFrame(record ? QStringLiteral("Correct ") + record->value(QStringLiteral("employeeName")).toString()
                         : QStringLiteral("Add attendance record"),
                  parent),
      m_record(std::move(record)) {
    setObjectName(QStringLiteral("attendanceRecordDialog"));
    m_state = &ManagerScope::read(this);
    // Today at 9:00 is the start for a new record, and also for an existing one whose check-in
    // can't be parsed. A check-out that can't be parsed stays empty and shows as still on shift.
    const QDateTime nine(Clock::now().date(), QTime(9, 0));
    m_clockIn = m_record ? Fmt::parse(m_record->value(QStringLiteral("clockInAt"))).value_or(nine) : nine;
    if (m_record)
        m_clockOut = Fmt::parse(m_record->value(QStringLiteral("clockOutAt")));
    const ThemeData& theme = ThemeScope::of(parent ? parent : this);
    QVBoxLayout* body = this->body();
    if (!m_record) {
        m_employee = new FormDropDown(QStringLiteral("Employee"), this);
        body->addWidget(m_employee);
    }
    // Builds one time row and stores its label through the `value` reference, which is how
    // m_inText and m_outText get set. Capturing by reference is fine for this lambda because it is
    // called in the constructor alone; the click handler inside it runs later and so captures by
    // value.
    auto timeRow = [&](const QString& icon, const QString& title, QLabel*& value, bool in) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* glyph = new QLabel(this);
        glyph->setPixmap(Icons::pixmap(icon, theme.colors.primary, 22));
        row->addWidget(glyph);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* heading = new QLabel(title, this);
        heading->setFont(ThemeData::font(TextRole::TitleSmall));
        texts->addWidget(heading);
        value = new QLabel(this);
        value->setObjectName(in ? QStringLiteral("clockIn") : QStringLiteral("clockOut"));
        value->setProperty("tone", QStringLiteral("muted"));
        texts->addWidget(value);
        row->addLayout(texts, 1);
        auto* change = new QPushButton(QStringLiteral("Change"), this);
        change->setObjectName(in ? QStringLiteral("changeIn") : QStringLiteral("changeOut"));
        change->setProperty("variant", QStringLiteral("text"));
        connect(change, &QPushButton::clicked, this, [this, in] {
            // The coroutine is a lambda without captures that gets its values as parameters.
            // Parameters are copied into the coroutine's own frame, whereas captures would be lost
            // with this temporary lambda at the first co_await.
            [](AttendanceRecordDialog* self, bool checkIn) -> QCoro::Task<void> {
                auto alive = guard(self);
                // A shift without a check-out starts the picker at the check-in, which is closer
                // to the likely end than the current time would be for an old record.
                const QDateTime start = checkIn ? self->m_clockIn : self->m_clockOut.value_or(self->m_clockIn);
                const std::optional<QDateTime> at = co_await self->pick(start);
                // Cancelling either picker leaves the old time as it was.
                if (!alive || !at)
                    co_return;
                if (checkIn)
                    self->setClockIn(*at);
                else
                    self->setClockOut(*at);
            }(this, in);
        });
        row->addWidget(change);
        body->addLayout(row);
    };
    timeRow(QStringLiteral("login"), QStringLiteral("Check-in"), m_inText, true);
    timeRow(QStringLiteral("logout"), QStringLiteral("Check-out"), m_outText, false);
    m_reason = new FormField(QStringLiteral("Reason (kept in the history)"), this);
    body->addWidget(m_reason);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(member_colors::error().name()));
    // Hidden until setError gets a text, as error() takes a hidden label to mean no error.
    m_error->hide();
    body->addWidget(m_error);

    // A record not yet stored has nothing to delete, so m_delete is not made for it and setBusy
    // has to test the pointer.
    if (m_record) {
        m_delete = new QPushButton(QStringLiteral("Delete record"), this);
        m_delete->setObjectName(QStringLiteral("deleteRecord"));
        m_delete->setProperty("variant", QStringLiteral("text"));
        m_delete->setStyleSheet(QStringLiteral("color: %1;").arg(member_colors::error().name()));
        connect(m_delete, &QPushButton::clicked, this, [this] { remove(); });
        addLeading(m_delete);
    }
    QPushButton* cancel = addButton(QStringLiteral("Cancel"), Role::Cancel);
    m_save = addButton(QStringLiteral("Save"), Role::Confirm);
    connect(cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // Needs both labels, so it comes after the two timeRow calls.
    refresh();
    // Starts the request and returns at once; the dialog opens with an empty employee list that
    // fills when the reply is there.
    if (!m_record)
        loadEmployees();
}

// Completes when the dialog is closed. Saving and deleting both finish it with true, so the caller
// learns that something changed but not which of the two it was.
QCoro::Task<std::optional<bool>> AttendanceRecordDialog::open(QWidget* context, std::optional<QJsonObject> record) {
    auto* dialog = new AttendanceRecordDialog(std::move(record), context);
    co_return co_await showForm(context, dialog, 460);
}

void AttendanceRecordDialog::refresh() {
    m_inText->setText(Fmt::dateTime(Fmt::toApi(m_clockIn)));
    m_outText->setText(m_clockOut ? Fmt::dateTime(Fmt::toApi(*m_clockOut)) : QStringLiteral("Still on shift"));
}

// Moves the check-in alone; the check-out keeps its value and the two are not compared here.
void AttendanceRecordDialog::setClockIn(const QDateTime& at) {
    m_clockIn = at;
    refresh();
}

void AttendanceRecordDialog::setClockOut(const QDateTime& at) {
    m_clockOut = at;
    refresh();
}

// isVisible() is also false while the dialog itself is not on screen, so a text set before it is
// shown is not returned yet.
QString AttendanceRecordDialog::error() const {
    return m_error->isVisible() ? m_error->text() : QString();
}

void AttendanceRecordDialog::setError(const QString& text) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// The flag is kept beside the disabled buttons because save and remove test it themselves, which
// also covers calls that do not come from a click.
void AttendanceRecordDialog::setBusy(bool busy) {
    m_busy = busy;
    m_save->setEnabled(!busy);
    if (m_delete)
        m_delete->setEnabled(!busy);
}

// Asks for the day and then the time, and gives a result only if both were chosen. `start` is
// taken by value because it is still read after the first co_await.
QCoro::Task<std::optional<QDateTime>> AttendanceRecordDialog::pick(QDateTime start) {
    auto alive = guard(this);
    const QDate first(2024, 1, 1);
    // Today is passed as the last day, so the day picker is not offered a future date; the time on
    // that day is not limited here.
    const QDate last = Clock::now().date();
    const std::optional<QDate> day = co_await pickDate(this, start.date(), first, last);
    if (!alive || !day)
        co_return std::nullopt;
    // Seconds are dropped both from the suggestion and from the result: 9:05:42 is offered as
    // 9:05. The date-time built below is in local time.
    const QTime at(start.time().hour(), start.time().minute());
    const std::optional<QTime> time = co_await pickTime(this, at);
    if (!alive || !time)
        co_return std::nullopt;
    co_return QDateTime(*day, QTime(time->hour(), time->minute()));
}

// Called for new records alone, because m_employee does not exist otherwise. employeesLoaded is
// emitted after a successful load, not after a failure.
QCoro::Task<void> AttendanceRecordDialog::loadEmployees() {
    auto alive = guard(this);
    const QString path = m_state->b() + QStringLiteral("/employees");
    QJsonObject reply;
    try {
        reply = co_await m_state->api().get(path);
    } catch (...) {
        co_return;  // the list stays empty; the service answers a save without an employee
    }
    if (!alive)
        co_return;
    QList<FormDropDown::Item> items;
    for (const QJsonValue& value : reply.value(QStringLiteral("employees")).toArray()) {
        const QJsonObject employee = value.toObject();
        items.append({employee.value(QStringLiteral("id")).toInteger(), employee.value(QStringLiteral("name")).toString()});
    }
    m_employee->setItems(items);
    // Leaves nobody selected after the list is filled, so the user has to choose; until then
    // requestBody sends a null employee.
    m_employee->setValue({});
    emit employeesLoaded();
}

// A missing check-out is sent as an explicit null rather than left out. The employee goes along
// for a new record alone, as null if nobody was picked; a correction can't move a record to
// someone else.
QJsonObject AttendanceRecordDialog::requestBody() const {
    QJsonObject request{{QStringLiteral("clockInAt"), Fmt::toApi(m_clockIn)},
                        {QStringLiteral("clockOutAt"), m_clockOut ? QJsonValue(Fmt::toApi(*m_clockOut)) : QJsonValue(QJsonValue::Null)},
                        {QStringLiteral("reason"), m_reason->text().trimmed()}};
    if (!m_record) {
        const QVariant id = m_employee->value();
        request.insert(QStringLiteral("employeeId"), id.isValid() ? QJsonValue(id.toLongLong()) : QJsonValue(QJsonValue::Null));
    }
    return request;
}

QCoro::Task<void> AttendanceRecordDialog::save() {
    if (m_busy)
        co_return;
    auto alive = guard(this);
    // Set before the first co_await, so a second click can't send the form twice.
    setBusy(true);
    setError({});
    const QJsonObject request = requestBody();
    ManagerState* state = m_state;
    // Record 42 is patched at ".../attendance/42"; a new one is posted to ".../attendance".
    const QString path = m_record ? state->b() + QStringLiteral("/attendance/") +
                                        QString::number(m_record->value(QStringLiteral("id")).toInteger())
                                  : state->b() + QStringLiteral("/attendance");
    const FormWrite method = m_record ? FormWrite::Patch : FormWrite::Post;
    // Copying the shared pointer keeps the key alive if the dialog is destroyed while the request
    // runs.
    const std::shared_ptr<RequestKey> key = m_key;
    const std::optional<QString> error = co_await sendForm(state->api(), method, path, request, key);
    if (!alive)
        co_return;
    // No error text means success. The dialog stays busy while it closes, so nothing more can be
    // sent from it; after a failure it becomes usable again with the input kept.
    if (!error) {
        DialogHost::finish(this, true);
        co_return;
    }
    setError(*error);
    setBusy(false);
}

QCoro::Task<void> AttendanceRecordDialog::remove() {
    if (m_busy || !m_record)
        co_return;
    const QString reason = m_reason->text().trimmed();
    // Tested after trimming, so "  ok " counts as 2 characters and is refused. This comes before
    // setBusy, which leaves the buttons enabled for another try. save has no such test and sends
    // the reason whatever its length.
    if (reason.size() < 3) {
        setError(QStringLiteral("Give a reason first."));
        co_return;
    }
    auto alive = guard(this);
    setBusy(true);
    setError({});
    // Deleting is a POST to the record's "/delete" path, because the reason travels in the body.
    const QString path = m_state->b() + QStringLiteral("/attendance/") +
                         QString::number(m_record->value(QStringLiteral("id")).toInteger()) + QStringLiteral("/delete");
    const QJsonObject request{{QStringLiteral("reason"), reason}};
    const std::optional<QString> error = co_await sendForm(m_state->api(), FormWrite::Post, path, request);
    if (!alive)
        co_return;
    if (!error) {
        DialogHost::finish(this, true);
        co_return;
    }
    setError(*error);
    setBusy(false);
}

// A text field missing from `change` leaves its place empty, since toString() gives an empty
// string for it.
QString historyTitle(const QJsonObject& change) {
    return Fmt::label(change.value(QStringLiteral("action")).toString()) + QStringLiteral(" by ") +
           change.value(QStringLiteral("by")).toString() + QStringLiteral(" · ") + Fmt::dateTime(change.value(QStringLiteral("at")));
}

// Reads like "Was 9:00 AM–5:00 PM, now 9:30 AM–5:00 PM" with the reason on a second line. If "old"
// or "new" is missing, toObject() gives an empty object and both of its times become dashes.
QString historySubtitle(const QJsonObject& change) {
    const QJsonObject before = change.value(QStringLiteral("old")).toObject();
    const QJsonObject after = change.value(QStringLiteral("new")).toObject();
    return QStringLiteral("Was ") + shortTime(before.value(QStringLiteral("clockInAt"))) + QStringLiteral("–") +
           shortTime(before.value(QStringLiteral("clockOutAt"))) + QStringLiteral(", now ") +
           shortTime(after.value(QStringLiteral("clockInAt"))) + QStringLiteral("–") +
           shortTime(after.value(QStringLiteral("clockOutAt"))) + QStringLiteral("\nReason: ") +
           change.value(QStringLiteral("reason")).toString();
}

QCoro::Task<void> showAttendanceHistory(QWidget* context, qint64 recordId) {
    if (!context)
        co_return;
    ManagerState* state = &ManagerScope::read(context);
    auto* frame = new DialogFrame(QStringLiteral("Changes to this record"), context);
    frame->setObjectName(QStringLiteral("historyDialog"));
    const QString path = state->b() + QStringLiteral("/attendance/") + QString::number(recordId) + QStringLiteral("/history");
    // The loader gets two functions, one that makes the request and one that builds the view from
    // the reply. The first captures by value, so it does not depend on this function's locals when
    // it is called.
    auto* loader = new Loader(
        [state, path] { return state->api().get(path); },
        [](QWidget* parent, const QJsonObject& reply, Loader::Reload) -> QWidget* {
            // A reply without a "history" array counts as an empty one and shows the same message.
            const QJsonArray history = reply.value(QStringLiteral("history")).toArray();
            if (history.isEmpty())
                return new EmptyState(QStringLiteral("check_circle"), QStringLiteral("Never changed"),
                                      QStringLiteral("This is exactly as the employee recorded it."), nullptr, std::nullopt,
                                      parent);
            auto* scroll = new QScrollArea(parent);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto* list = new QWidget(scroll);
            auto* column = new QVBoxLayout(list);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(12);
            const ThemeData& theme = ThemeScope::of(parent);
            for (const QJsonValue& value : history) {
                const QJsonObject change = value.toObject();
                auto* row = new QHBoxLayout;
                row->setSpacing(12);
                auto* glyph = new QLabel(list);
                glyph->setPixmap(Icons::pixmap(QStringLiteral("history"), theme.colors.onSurfaceVariant, 20));
                row->addWidget(glyph, 0, Qt::AlignTop);
                auto* texts = new QVBoxLayout;
                auto* title = new QLabel(historyTitle(change), list);
                title->setObjectName(QStringLiteral("changeTitle"));
                title->setFont(ThemeData::font(TextRole::TitleSmall));
                texts->addWidget(title);
                auto* sub = new QLabel(historySubtitle(change), list);
                sub->setProperty("tone", QStringLiteral("muted"));
                // Plain text keeps characters such as < in a typed reason from being taken as
                // markup, and keeps the line break before it.
                sub->setTextFormat(Qt::PlainText);
                sub->setWordWrap(true);
                texts->addWidget(sub);
                row->addLayout(texts, 1);
                column->addLayout(row);
            }
            // Takes up the spare height, so a few rows stay together at the top.
            column->addStretch(1);
            // Comes after the layout is filled, because a scroll area does not show a widget
            // properly if its layout is added later.
            scroll->setWidget(list);
            return scroll;
        },
        {}, frame);
    // A fixed size keeps the dialog from changing its size when the reply replaces the loading
    // state.
    loader->setFixedSize(520, 360);
    frame->body()->addWidget(loader);
    QPushButton* close = frame->addButton(QStringLiteral("Close"), DialogFrame::Role::Confirm);
    QObject::connect(close, &QPushButton::clicked, frame, [frame] { DialogHost::finish(frame, true); });
    DialogOptions options{.escapeCloses = true, .scrimCloses = true, .width = 520, .title = QStringLiteral("Changes to this record")};
    co_await showDialog<bool>(context, frame, std::move(options));
}

}  // namespace tavimo
