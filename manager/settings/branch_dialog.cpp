/*
 * Builds the form that adds or edits a branch, and saves it in two requests: first the branch,
 * then its weekly hours. A record with an "id" is edited; without one the branch is posted, and
 * the id that comes back turns later saves into edits. Text inputs are kept in a map under the
 * service's field names, which is also how a refusal finds its input. Opening hours are kept in an
 * array of seven days from Monday, and a day's row is rebuilt from it after each change. The
 * coroutines check that the dialog still exists before they touch it after a wait.
 */
#include "manager/settings/branch_dialog.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/json_fields.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/settings/settings_layout.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/range_picker.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/brand.h"
#include "widgets/dialog_host.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/location_picker.h"
#include "widgets/notes.h"
#include "widgets/switch_row.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// One text input. The key is both the JSON name in the branch record and the key in m_fields; the
// width is in pixels.
struct FieldDef {
    const char* key;
    const char* label;
    int width;
};

// The order here is the order on the form and, through textKeys(), the order in which save() looks
// for the first refused field. A field added here is shown and filled, but it is sent only once
// body() names it too.
const FieldDef kFields[] = {
    {"name", "Branch name", 250},      {"addressLine1", "Address", 360}, {"addressLine2", "Address line 2", 250},
    {"area", "Area", 250},             {"city", "City", 250},            {"state", "State", 160},
    {"postcode", "PIN code", 140},     {"phone", "Phone", 250},          {"email", "Email", 250},
    {"latitude", "Map latitude", 200}, {"longitude", "Map longitude", 200},
};

// Index 0 is Monday. The service counts weekdays from 1, so the index and its number differ by one
// throughout.
const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
// The key in m_errors for a message that belongs to no field. showErrors() handles it apart from
// the others.
const QString kGeneral = QStringLiteral("_");
const QString kBranches = QStringLiteral("/branches");
const QString kHours = QStringLiteral("/hours");
const QString kGenericFailure = QStringLiteral("Something went wrong. Please try again.");

// "HH:MM" → the time; invalid for anything else.
QTime clockOf(const QJsonValue& value) {
    // Exactly two parts are needed, so "09:00:00" is refused. The two flags matter because a
    // failed toInt gives 0: without them "9:x" would read as 09:00. A time such as "25:00" is
    // already invalid as a QTime.
    const QStringList parts = value.toString().split(QLatin1Char(':'));
    if (parts.size() != 2)
        return {};
    bool h = false, m = false;
    const QTime time(parts[0].toInt(&h), parts[1].toInt(&m));
    return h && m ? time : QTime();
}

std::optional<double> numberOf(const QString& text) {
    bool ok = false;
    // Reads with a decimal point whatever the system's language is: "12.97" is a number, "12,97"
    // is not.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || text.trimmed().isEmpty())
        return std::nullopt;
    return value;
}

}  // namespace

const QStringList& BranchDialog::textKeys() {
    static const QStringList keys = [] {
        QStringList list;
        for (const FieldDef& f : kFields)
            list << QLatin1String(f.key);
        // Added last because its text area comes last on the form. It has no entry in m_fields, so
        // a lookup there with this key gives null.
        list << QStringLiteral("cancellationPolicy");
        return list;
    }();
    return keys;
}

QString BranchDialog::clockText(QTime time) {
    const QLocale system = QLocale::system();
    const QString format = system.timeFormat(QLocale::ShortFormat);
    // A short time format without an "a" has no AM/PM mark and so means a 24-hour clock; the plain
    // C locale is shown with 12 hours in spite of its format. 20:00 becomes "20:00" or "8:00 PM".
    const bool twentyFour = system.language() != QLocale::C && !format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
    if (twentyFour)
        return time.toString(QStringLiteral("HH:mm"));
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time, QStringLiteral("h:mm AP"));
}

BranchDialog::BranchDialog(QJsonObject branch, QWidget* parent)
    : QWidget(parent), m_state(&ManagerScope::read(parent ? parent : this)), m_record(std::move(branch)) {
    setObjectName(QStringLiteral("branchDialog"));
    const ThemeData& theme = ThemeScope::of(this);
    // The presence of the key decides, not its value, as in branchId().
    const bool isNewBranch = !m_record.contains(QLatin1String("id"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new DialogFrame(isNewBranch ? QStringLiteral("Add a branch")
                                          : QStringLiteral("Edit ") + json::text(m_record.value(QLatin1String("name"))),
                              this);
    outer->addWidget(m_frame);

    // The frame scrolls its body itself: a scroll area of the dialog's own inside it showed a second
    // vertical bar beside the frame's in a small window.
    auto* content = new QWidget(m_frame);
    content->setFixedWidth(760);
    auto* column = new QVBoxLayout(content);
    // The margin leaves 748 of the 760 pixels, enough for the 740 the fields prefer.
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(0);
    m_frame->body()->addWidget(content);

    auto* fields = new QWidget(content);
    auto* flow = new FlowLayout(fields, 12);
    flow->setPreferredWidth(740);
    for (const FieldDef& def : kFields) {
        auto* f = new FormField(QLatin1String(def.label), fields);
        f->setFixedWidth(def.width);
        f->setText(json::text(m_record.value(QLatin1String(def.key))));
        m_fields.insert(QLatin1String(def.key), f);
        flow->addWidget(f);
    }
    auto* pick = new QPushButton(QStringLiteral("Pick on map"), fields);
    pick->setObjectName(QStringLiteral("pickOnMap"));
    pick->setProperty("variant", QStringLiteral("outlined"));
    pick->setIcon(Icons::icon(QStringLiteral("location_on"), theme.colors.primary, 20));
    connect(pick, &QPushButton::clicked, this, [this] { pickOnMap(); });
    flow->addWidget(pick);
    column->addWidget(fields);

    column->addSpacing(8);
    auto* hint = new QLabel(QStringLiteral("Customers find the salon on the Tavimo map with this pin. Click \"Pick "
                                           "on map\", search the address and click the exact spot."),
                            content);
    hint->setFont(ThemeData::font(TextRole::BodySmall));
    hint->setProperty("tone", QStringLiteral("muted"));
    hint->setWordWrap(true);
    column->addWidget(hint);

    column->addSpacing(12);
    // Only an explicit false switches it off. A record without the key, as for a new branch,
    // starts with the switch on; the same goes for online booking below.
    m_walkIn = new SwitchRow(QStringLiteral("Walk-in queue (customers can join from the app or QR code)"), {},
                             m_record.value(QLatin1String("walkInQueue")) != QJsonValue(false), content);
    m_online = new SwitchRow(QStringLiteral("Online appointment booking"), {},
                             m_record.value(QLatin1String("onlineBooking")) != QJsonValue(false), content);
    column->addWidget(m_walkIn);
    column->addWidget(m_online);

    column->addSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Opening hours"), content);
    heading->setFont(ThemeData::font(TextRole::TitleMedium));
    column->addWidget(heading);
    column->addSpacing(4);
    // A new branch starts with 09:00 to 20:00 from Monday to Saturday and 10:00 to 18:00 on
    // Sunday.
    if (isNewBranch) {
        for (int i = 0; i < 6; ++i)
            m_hours[i] = std::make_pair(QTime(9, 0), QTime(20, 0));
        m_hours[6] = std::make_pair(QTime(10, 0), QTime(18, 0));
    } else {
        // Weekdays 1 to 7 of the record go to indexes 0 to 6. A day without an entry stays closed.
        const QJsonArray list = m_record.value(QLatin1String("hours")).toArray();
        for (int day = 1; day <= 7; ++day)
            for (const QJsonValue& v : list) {
                const QJsonObject entry = v.toObject();
                if (entry.value(QLatin1String("weekday")).toInt() != day)
                    continue;
                // An entry whose times do not read stays closed rather than showing a made-up time.
                const QTime opens = clockOf(entry.value(QLatin1String("opens")));
                const QTime closes = clockOf(entry.value(QLatin1String("closes")));
                if (opens.isValid() && closes.isValid())
                    m_hours[day - 1] = std::make_pair(opens, closes);
                // The first entry for a day settles it, even if its times did not read; later ones
                // for the same day are ignored.
                break;
            }
    }
    // Has to come after the hours are filled in, because the rows are drawn from them.
    buildDays(column);

    column->addSpacing(12);
    m_policy = new TextAreaField(QStringLiteral("Cancellation policy (shown when booking)"), 2, content);
    m_policy->setText(json::text(m_record.value(QLatin1String("cancellationPolicy"))));
    column->addWidget(m_policy);

    m_general = new QLabel(content);
    m_general->setObjectName(QStringLiteral("branchError"));
    m_general->setProperty("tone", QStringLiteral("error"));
    m_general->setWordWrap(true);
    m_general->setContentsMargins(0, 12, 0, 0);
    m_general->hide();
    column->addWidget(m_general);
    column->addStretch();

    auto* cancel = m_frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    m_saveButton = m_frame->addButton(QStringLiteral("Save branch"), DialogFrame::Role::Confirm);
    m_saveButton->setObjectName(QStringLiteral("saveBranch"));
    m_saveButton->setAccessibleName(QStringLiteral("Save branch"));
    // A layout on the button keeps the spinner in its centre, where setBusy() clears the text to
    // make room.
    auto* spinLayout = new QHBoxLayout(m_saveButton);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new TavimoSpinner(18, theme.colors.onPrimary, m_saveButton);
    spinLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_spinner->hide();
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            save();
    });
    // Focus given to the dialog goes to the branch name.
    setFocusProxy(m_fields.value(QStringLiteral("name"))->input());
}

QCoro::Task<std::optional<bool>> BranchDialog::open(QWidget* context, QJsonObject branch) {
    auto* dialog = new BranchDialog(std::move(branch), context);
    DialogOptions options;
    options.escapeCloses = true;
    options.width = 760;
    options.title = dialog->m_frame->titleLabel()->text();
    // Copied out before the wait, since the dialog may be destroyed by the time it ends. save()
    // sets the same shared flag.
    const std::shared_ptr<bool> created = dialog->m_created;
    const std::optional<bool> saved = co_await showDialog<bool>(context, dialog, options);
    // A branch made before its hours were refused exists: closed with Cancel, the dialog still counts as
    // saved, so the tab and the branch picker show it (and nobody adds it a second time).
    if (!saved && *created)
        co_return true;
    co_return saved;
}

void BranchDialog::buildDays(QVBoxLayout* column) {
    auto* box = new QWidget(column->parentWidget());
    auto* days = new QVBoxLayout(box);
    days->setContentsMargins(0, 0, 0, 0);
    days->setSpacing(2);
    for (int i = 0; i < 7; ++i) {
        auto* row = new QWidget(box);
        row->setObjectName(QLatin1String(kDays[i]));
        row->setAccessibleName(QLatin1String(kDays[i]));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        // Stored before rebuildDay(), which finds the row by its index in this list.
        m_dayRows << row;
        days->addWidget(row);
        rebuildDay(i);
    }
    column->addWidget(box);
}

// Empties the row of one day and fills it again from m_hours, so the switch, the times and the
// word "Closed" cannot disagree with the stored hours. The row widget and its layout are kept.
void BranchDialog::rebuildDay(int index) {
    QWidget* row = m_dayRows.value(index);
    // The cast relies on buildDays(), which gives each row a QHBoxLayout.
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // This often runs inside a signal of the very switch being replaced, so deleting it
            // here would destroy the sender during its own call. It is deleted from the event loop
            // instead, and hidden now so that old and new widgets do not show together.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item but not the widget in it, so the item is deleted
        // separately.
        delete item;
    }
    auto* name = new QLabel(QLatin1String(kDays[index]), row);
    name->setAccessibleName(name->text());
    name->setFixedWidth(120);
    layout->addWidget(name);
    auto* open = new QCheckBox(row);
    open->setProperty("switch", true);
    open->setAccessibleName(QLatin1String(kDays[index]));
    // Set before the signal is connected. The other way round, showing an open day would fire
    // toggled, overwrite its hours with the default ones and rebuild the row from within itself.
    open->setChecked(m_hours[index].has_value());
    connect(open, &QCheckBox::toggled, this, [this, index](bool on) {
        // Switched on, a day opens 09:00–20:00 (Sunday too); switched off, both times go.
        setDay(index, on ? Hours(std::make_pair(QTime(9, 0), QTime(20, 0))) : Hours());
    });
    layout->addWidget(open);
    if (!m_hours[index]) {
        auto* closed = new QLabel(QStringLiteral("Closed"), row);
        closed->setProperty("tone", QStringLiteral("muted"));
        layout->addWidget(closed);
    } else {
        // The references captured here are used only during this call; the click handler outlives
        // it and so copies the index and the end it stands for.
        auto timeButton = [&](QTime time, bool opening) {
            auto* b = new QPushButton(clockText(time), row);
            b->setProperty("variant", QStringLiteral("text"));
            b->setObjectName(opening ? QStringLiteral("opens") : QStringLiteral("closes"));
            connect(b, &QPushButton::clicked, this, [this, index, opening] { pickTimeFor(index, opening); });
            return b;
        };
        layout->addWidget(timeButton(m_hours[index]->first, true));
        layout->addWidget(new QLabel(QStringLiteral("to"), row));
        layout->addWidget(timeButton(m_hours[index]->second, false));
    }
    layout->addStretch();
    // Shown at once (a row rebuilt in an open dialog), not when the layout gets round to it.
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget())
            w->show();
}

void BranchDialog::setDay(int index, Hours hours) {
    // An index outside the seven days is ignored. Empty hours close the day.
    if (index < 0 || index > 6)
        return;
    m_hours[index] = hours;
    rebuildDay(index);
}

QCoro::Task<void> BranchDialog::pickTimeFor(int index, bool opening) {
    auto alive = guard(this);
    if (!m_hours[index])
        co_return;
    const QTime current = opening ? m_hours[index]->first : m_hours[index]->second;
    const TimeSlots offered;
    const std::optional<QTime> picked = co_await pickTime(this, current, offered);
    // While the picker was open the dialog may have gone or the day may have been switched off; a
    // picker closed without a choice leaves the hours as they were.
    if (!alive || !picked || !m_hours[index])
        co_return;
    // The two ends are not compared here: the service says which day is wrong.
    auto range = *m_hours[index];
    (opening ? range.first : range.second) = *picked;
    // Only the picked end changes: 09:00 to 20:00 with 10:30 picked for opening becomes 10:30 to
    // 20:00.
    setDay(index, range);
}

// The id of the record comes first, then the id of a branch this dialog has already created. With
// neither there is no value, and save() posts a new branch.
std::optional<qint64> BranchDialog::branchId() const {
    if (m_record.contains(QLatin1String("id")))
        // An id that does not read edits branch -1, which the service refuses, rather than adding a branch.
        return json::id(m_record.value(QLatin1String("id"))).value_or(-1);
    return m_createdId;
}

QString BranchDialog::mapQuery() const {
    QStringList parts;
    for (const char* key : {"addressLine1", "area", "city"}) {
        // Blank parts are left out so that no stray commas appear: "12 Park Road", an empty area
        // and "Pune" give "12 Park Road, Pune".
        const QString typed = m_fields.value(QLatin1String(key))->text();
        if (!typed.trimmed().isEmpty())
            parts << typed;
    }
    return parts.join(QStringLiteral(", "));
}

QCoro::Task<void> BranchDialog::pickOnMap() {
    auto alive = guard(this);
    // Text that is not a number is passed on as no coordinate, the same as an empty input.
    const std::optional<double> latitude = numberOf(m_fields.value(QStringLiteral("latitude"))->text());
    const std::optional<double> longitude = numberOf(m_fields.value(QStringLiteral("longitude"))->text());
    const std::optional<GeoPoint> point = co_await showLocationPicker(this, latitude, longitude, mapQuery());
    if (!alive || !point)
        co_return;
    // Written with six decimals and no exponent, so 12.5 shows as "12.500000". It always has a
    // decimal point, which numberOf() needs to read it back in body().
    m_fields.value(QStringLiteral("latitude"))->setText(QString::number(point->latitude, 'f', 6));
    m_fields.value(QStringLiteral("longitude"))->setText(QString::number(point->longitude, 'f', 6));
}

// The branch as JSON for a post or a patch, without the hours, which hoursBody() makes for their
// own request. Texts are trimmed, and a blank one becomes null.
QJsonObject BranchDialog::body() const {
    auto v = [this](const QString& key) -> QJsonValue {
        // The policy has its own text area and is not in m_fields, where looking it up would give
        // a null pointer.
        const QString text = key == QLatin1String("cancellationPolicy") ? m_policy->text() : m_fields.value(key)->text();
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
    };
    QJsonObject body;
    for (const char* key : {"name", "addressLine1", "addressLine2", "area", "city", "state", "postcode", "phone",
                            "email", "cancellationPolicy"})
        body.insert(QLatin1String(key), v(QLatin1String(key)));
    body.insert(QStringLiteral("walkInQueue"), m_walkIn->isOn());
    body.insert(QStringLiteral("onlineBooking"), m_online->isOn());
    const QJsonValue latitude = v(QStringLiteral("latitude")), longitude = v(QStringLiteral("longitude"));
    // The coordinates go as a pair: if either input is blank, neither key is sent.
    if (!latitude.isNull() && !longitude.isNull()) {
        auto number = [](const QJsonValue& text) -> QJsonValue {
            // Sent as a JSON number, not as the typed text; text that does not read as a number
            // becomes null.
            if (const std::optional<double> n = numberOf(text.toString()))
                return *n;
            return QJsonValue(QJsonValue::Null);
        };
        body.insert(QStringLiteral("latitude"), number(latitude));
        body.insert(QStringLiteral("longitude"), number(longitude));
    }
    // Nulls are dropped for a new branch, while an edit keeps them to pass on that a field was
    // emptied. keys() returns a list of its own, so removing entries during the loop does not
    // disturb it.
    if (isNew())
        for (const QString& key : body.keys())
            if (body.value(key).isNull())
                body.remove(key);
    return body;
}

QJsonArray BranchDialog::hoursBody() const {
    QJsonArray list;
    // Closed days are left out, so a week closed throughout gives an empty array. Monday from 9 to
    // 8 in the evening becomes weekday 1, "09:00", "20:00", whatever clock the buttons show.
    for (int i = 0; i < 7; ++i)
        if (m_hours[i])
            list.append(QJsonObject{{QStringLiteral("weekday"), i + 1},
                                    {QStringLiteral("opens"), m_hours[i]->first.toString(QStringLiteral("HH:mm"))},
                                    {QStringLiteral("closes"), m_hours[i]->second.toString(QStringLiteral("HH:mm"))}});
    return list;
}

// Locks the save button and puts the spinner in the place of its text, or undoes both. The other
// inputs stay usable while a save is running.
void BranchDialog::setBusy(bool busy) {
    m_busy = busy;
    m_saveButton->setEnabled(!busy);
    m_saveButton->setText(busy ? QString() : QStringLiteral("Save branch"));
    m_spinner->setVisible(busy);
}

// Spreads m_errors over the form. Each input is set, also those without an error, so a call with
// an empty m_errors wipes all earlier messages, as save() does at its start.
void BranchDialog::showErrors() {
    QStringList elsewhere;
    // Collects the messages whose key matches no input; the general one is added by itself below.
    for (auto it = m_errors.cbegin(); it != m_errors.cend(); ++it)
        if (!m_fields.contains(it.key()) && it.key() != kGeneral)
            elsewhere << it.value();
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        it.value()->setError(m_errors.value(it.key()));
    // What has no input of its own (the hours, the policy, a switch) or no key at all goes in the red line.
    QString general = m_errors.value(kGeneral);
    // Sorted by text, so the line does not depend on the order in which m_errors is walked.
    elsewhere.sort();
    // The general message comes first, then the others, with single spaces between them.
    if (!elsewhere.isEmpty())
        general = (general.isEmpty() ? QString() : general + QLatin1Char(' ')) + elsewhere.join(QLatin1Char(' '));
    m_general->setText(general);
    m_general->setVisible(!general.isEmpty());
}

// Sends the branch, then its hours, and closes the dialog only if both succeed. If the hours fail
// after a new branch was made, the dialog stays open with the error, and the next save patches
// that branch and sends the hours again.
QCoro::Task<void> BranchDialog::save() {
    auto alive = guard(this);
    ManagerState* state = m_state;
    setBusy(true);
    m_errors.clear();
    showErrors();
    // Branch and hours are both read before the first wait, so what is typed during the save does
    // not get into the second request.
    const QJsonObject branch = body();
    QJsonObject hours;
    hours.insert(QLatin1String("hours"), hoursBody());
    std::optional<qint64> id = branchId();
    const QString base = state->b() + kBranches;
    // State, address, id and this flag are held as locals because the dialog may close during the
    // first request. The hours are still sent then, so a new branch is not left without them.
    const std::shared_ptr<bool> created = m_created;
    bool saved = false;
    try {
        if (id) {
            co_await state->api().patch(base + QLatin1Char('/') + QString::number(*id), branch);
        } else {
            const std::shared_ptr<RequestKey> key = m_key;
            const QJsonObject reply = co_await postKeyed(state->api(), base, branch, key);
            // The reply may hold the branch under "branch" or be the branch itself. An id that
            // does not read becomes -1, and the hours then go to branch -1.
            const QJsonValue made = reply.contains(QLatin1String("branch"))
                                        ? reply.value(QLatin1String("branch")).toObject().value(QLatin1String("id"))
                                        : reply.value(QLatin1String("id"));
            id = json::id(made).value_or(-1);
            *created = true;
            if (alive)
                m_createdId = id;  // a second save after failed hours edits this branch
        }
        // Sent second because the address needs the id, which a new branch has only after its
        // post.
        co_await state->api().put(base + QLatin1Char('/') + QString::number(*id) + kHours, hours);
        saved = true;
    } catch (const ApiException& e) {
        if (alive) {
            for (const auto& [key, text] : e.fields().entries())
                m_errors.insert(key, text);
            // The general message is used only when the service named no field; otherwise the
            // field messages say enough.
            if (e.fields().isEmpty())
                m_errors.insert(kGeneral, e.message());
        }
    } catch (const std::exception&) {
        if (alive)
            m_errors.insert(kGeneral, kGenericFailure);
    }
    if (!alive)
        co_return;
    // Also runs after a failure, so the button can be used for another try.
    setBusy(false);
    if (saved) {
        // Closes the dialog with true, which is what open() gives back to its caller.
        DialogHost::finish(this, true);
        co_return;
    }
    showErrors();
    // The first refusal is brought into view: a field's, else the red line under the form (the hours).
    QWidget* refused = m_general;
    // Goes by the order of the form, not by that of m_errors. The null test is needed for the
    // policy, which has a key here but no FormField.
    for (const QString& key : textKeys())
        if (FormField* f = m_fields.value(key); f && !f->error().isEmpty()) {
            refused = f;
            break;
        }
    // Put off to the next turn of the event loop, so the messages just shown can take their place
    // in the layout before the scrolling. With the widget as context, the call is dropped if the
    // dialog is destroyed first.
    QTimer::singleShot(0, refused, [refused] { ensureVisibleInScrollAreas(refused); });
}

}  // namespace tavimo
