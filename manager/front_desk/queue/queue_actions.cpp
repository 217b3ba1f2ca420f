// The live queue's buttons: which a user gets on a card, what each sends, the employee picker, and the
// staff strip's status changes. Every action runs through QueueScreen::act, which fetches afterwards.

#include "api/api_client.h"
#include "api/json_fields.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/front_desk/queue/queue_screen.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_dialogs.h"
#include "platform/guard.h"
#include "theme/status_colors.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"
#include "widgets/plain_text.h"
#include "widgets/status_pill.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// Gives the id as decimal text for a URL path, or empty text when json::id reads none from the
// value.
QString idText(const QJsonValue& value) {
    const std::optional<qint64> id = json::id(value);
    return id ? QString::number(*id) : QString();
}

// A body of one key (built outside the co_await: GCC 12 miscompiles braced literals inside one).
QJsonObject one(const QString& key, const QJsonValue& value) {
    QJsonObject body;
    body.insert(key, value);
    return body;
}

// A pause or a cancellation with its reason; an empty one goes as null when `emptyAsNull`. The body is built
// before the co_await, never as a conditional inside it: GCC 12 builds both arms of a `?:` in a co_await
// expression and destroys the chosen one twice, which freed a reason's text twice.
QCoro::Task<void> sendReason(QPointer<ManagerState> app, QString path, QString reason, bool emptyAsNull) {
    // The callbacks that runAction hands to askAndSave hold only a QPointer, so the state may
    // already be gone when one of them runs; nothing is sent then.
    if (!app)
        co_return;
    // A default QJsonValue is JSON null. With an empty reason, a pause (true) therefore sends
    // {"reason": null}, while a cancellation (false) sends {"reason": ""}.
    const QJsonValue value = reason.isEmpty() && emptyAsNull ? QJsonValue() : QJsonValue(reason);
    const QJsonObject body = one(QStringLiteral("reason"), value);
    co_await app->api().post(path, body);
}

// Who a dialog is about, as the desk calls them out: the name with the token ("Ananya (A012)"), so a
// dialog opened from a card that has since moved still says whose it is.
QString customerOf(const QJsonObject& entry) {
    const QString name = entry.value(QLatin1String("customerName")).toString().trimmed();
    const QString token = json::text(entry.value(QLatin1String("token")));
    // Either part may be missing: no token gives the bare name, no name gives the bare token
    // ("A012"), and neither gives empty text.
    if (token.isEmpty())
        return name;
    return name.isEmpty() ? token : name + QStringLiteral(" (") + token + QLatin1Char(')');
}

// Permission keys. The first opens the manager's buttons and routes, the second lets employees act
// on their own entries and status, and the third allows setting the status of other employees.
const QString kQueueManage = QStringLiteral("queue.manage");
const QString kStaffSelf = QStringLiteral("staff.self");
const QString kOverride = QStringLiteral("employees.status_override");

// Offers exactly one of the two, by the entry's paused flag; a missing flag reads as false and
// gives Pause. The first field is the key that trigger checks and runAction branches on, so a
// renamed key must change in all three places.
QueueAction pauseOrResume(const QJsonObject& entry) {
    if (entry.value(QLatin1String("paused")).toBool())
        return {QStringLiteral("resume"), QStringLiteral("Resume"), QStringLiteral("play_arrow"), QueueAction::Kind::Outlined};
    return {QStringLiteral("pause"), QStringLiteral("Pause"), QStringLiteral("pause"), QueueAction::Kind::Outlined};
}

QueueAction completeAction() {
    return {QStringLiteral("complete"), QStringLiteral("Complete"), QStringLiteral("check"), QueueAction::Kind::Tonal};
}

QueueAction startAction() {
    return {QStringLiteral("start"), QStringLiteral("Start"), QStringLiteral("play_arrow"), QueueAction::Kind::Filled};
}

// One option of the employee picker: the name (bold and marked when suggested) as a text button, with the
// work status at the end of the row.
// The employees of the branch who do every one of an entry's services (the entry names them in one text,
// joined by ", "); none when that cannot be told (a name the list lacks, or no answer): then nobody is
// marked.
QCoro::Task<std::optional<QList<qint64>>> whoDoes(QPointer<ManagerState> app, QString services) {
    // An entry without service text counts as "cannot tell", not as "nobody can", so the request
    // is skipped and no row gets a mark.
    if (!app || !app->branchId() || services.trimmed().isEmpty())
        co_return std::nullopt;
    Query query;
    query.append({QStringLiteral("branchId"), QString::number(*app->branchId())});
    const QString path = app->b() + QStringLiteral("/services");
    QJsonObject reply;
    try {
        reply = co_await app->api().get(path, query);
    } catch (...) {
        co_return std::nullopt;  // the picker still opens, without the marks
    }
    // Unset and empty mean different things here: unset is "not known", while an empty set is
    // "nobody does all of these", which marks every employee in the picker.
    std::optional<QSet<qint64>> able;
    for (const QString& wanted : services.split(QStringLiteral(", "))) {
        std::optional<QSet<qint64>> doers;
        for (const QJsonObject& service : json::objects(reply.value(QLatin1String("services"))))
            if (service.value(QLatin1String("name")).toString() == wanted.trimmed()) {
                // Created as soon as the name matches, before any id is read, so a service with no
                // employees yields an empty set instead of looking like an unknown service.
                doers.emplace();
                for (const QJsonValue& id : service.value(QLatin1String("employeeIds")).toArray())
                    if (const std::optional<qint64> employee = json::id(id))
                        doers->insert(*employee);
            }
        // One unknown name makes the whole answer unknown; intersecting only the names that were
        // found could present someone as able who is not.
        if (!doers)
            co_return std::nullopt;
        // The first service fills the set and each later one narrows it: with {3, 5, 8} for the
        // first and {5, 9} for the second, only 5 remains.
        able = able ? able->intersect(*doers) : *doers;
    }
    if (!able)
        co_return std::nullopt;
    // A QSet has no defined order, so neither has this list; the callers only ask whether it
    // contains an id.
    co_return QList<qint64>(able->begin(), able->end());
}

// A picker's row: the name (bold with "  · suggested" for the suggestion, or muted with "  · does not do
// this service"), and the employee's status pill.
QWidget* pickerRow(const QString& name, const QString& status, bool suggested, bool withStatus, QWidget* parent,
                   QPushButton** buttonOut, bool unable = false) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The suggestion mark wins if both flags are set, so a row never carries two marks.
    const QString mark = suggested ? QStringLiteral("  \u00b7 suggested")
                                   : unable ? QStringLiteral("  \u00b7 does not do this service") : QString();
    // A button reads "&" in its text as a shortcut marker, so a name containing one has to be
    // escaped to show as typed.
    auto* button = new QPushButton(escapeMnemonics(name + mark), row);
    button->setObjectName(QStringLiteral("employeeOption"));
    button->setProperty("variant", QStringLiteral("text"));
    // Assistive tools get the bare name, without the mark or the escaping.
    button->setAccessibleName(name);
    QString look = QStringLiteral("text-align: left; padding-left: 12px;");
    if (unable)  // still choosable, drawn in the muted ink
        look += QStringLiteral(" color: %1;").arg(ThemeScope::of(parent).colors.onSurfaceVariant.name(QColor::HexArgb));
    button->setStyleSheet(look);
    QFont font = button->font();
    font.setBold(suggested);
    button->setFont(font);
    layout->addWidget(button, 1);
    // The "Anyone" row stands for no employee and so has no status to show.
    if (withStatus)
        layout->addWidget(StatusPill::employee(status, row));
    *buttonOut = button;
    return row;
}

}  // namespace

// Built from bookingId, not from the queue entry's own id, which reorder and entryById use. The
// two must not be swapped.
QString QueueScreen::bookingPath(const QJsonObject& entry) const {
    return (m_state ? m_state->b() : QString()) + QStringLiteral("/bookings/") +
           idText(entry.value(QLatin1String("bookingId")));
}

// The route for users without queue.manage. For business 7 and booking 42 it gives
// "/staff/7/bookings/42".
QString QueueScreen::staffBookingPath(const QJsonObject& entry) const {
    const QString business = m_state && m_state->businessId() ? QString::number(*m_state->businessId()) : QString();
    return QStringLiteral("/staff/") + business + QStringLiteral("/bookings/") +
           idText(entry.value(QLatin1String("bookingId")));
}

// Gathers the user's permissions and own employee id into a rule that can then judge any number of
// entries without asking the state again.
QueueActionRule QueueScreen::actionRule() const {
    QueueActionRule rule;
    if (!m_state)
        return rule;
    rule.manage = m_state->can(kQueueManage);
    rule.staffSelf = m_state->can(kStaffSelf);
    rule.own = ownId();
    return rule;
}

QList<QueueAction> QueueScreen::actionsFor(const QJsonObject& entry) const { return actionRule()(entry); }

// Switching manage off sends even a manager through the employee branch of the rule, which leaves
// just the buttons for entries they serve or are expected to serve.
QList<QueueAction> QueueScreen::ownActions(const QJsonObject& entry) const {
    QueueActionRule rule = actionRule();
    rule.manage = false;
    return rule(entry);
}

// Decides by permission first and by the entry's stage second. A manager gets buttons on every
// entry; an employee gets them only on an entry they are serving, or on a waiting one where they
// are the expected employee.
QList<QueueAction> QueueActionRule::operator()(const QJsonObject& entry) const {
    if (manage) {
        if (QueueCard::inService(entry))
            return {pauseOrResume(entry),
                    {QStringLiteral("helpers"), QStringLiteral("Helpers"), QStringLiteral("group"), QueueAction::Kind::Menu},
                    completeAction()};
        return {startAction(),
                {QStringLiteral("more"), QStringLiteral("More"), QStringLiteral("more_vert"), QueueAction::Kind::Menu}};
    }
    // This has to come before the comparisons below: once own is known to be set, an entry without
    // a serving or expected employee cannot match it.
    if (!own || !staffSelf)
        return {};
    if (QueueCard::inService(entry)) {
        if (json::id(entry.value(QLatin1String("servingEmployeeId"))) == own)
            return {pauseOrResume(entry), completeAction()};
        return {};
    }
    if (QueueCard::expectedId(entry) == own)
        return {startAction()};
    return {};
}

// The entry point for both card buttons and menu items. It takes an id and looks the entry up
// again, because the queue may have changed since the button or menu was drawn; an entry that has
// left the queue is ignored.
void QueueScreen::trigger(qint64 entryId, const QString& key, const QRect& anchor) {
    const std::optional<QJsonObject> entry = entryById(entryId);
    if (!entry || !m_state)
        return;
    // The permitted keys are worked out afresh at the click, from the entry's present stage and
    // the user's present permissions.
    QStringList allowed;
    for (const QueueAction& a : actionsFor(*entry))
        allowed << a.key;
    // Menu items are not among the card's actions, so they are allowed through the button that
    // opens their menu. If an entry goes into service while its More menu is open, "noshow" is no
    // longer in the list and the click does nothing.
    if (allowed.contains(QStringLiteral("more")))
        allowed << QStringList{"assign", "priority", "up", "down", "noshow", "cancel"};
    if (allowed.contains(QStringLiteral("helpers")))
        allowed << QStringList{"assist", "unassist"};
    if (!allowed.contains(key))
        return;
    // Opening a menu sends nothing, so it bypasses act; the chosen item comes back through trigger
    // with its own key.
    if (key == QLatin1String("more") || key == QLatin1String("helpers")) {
        openMenu(*entry, key, anchor);
        return;
    }
    // The entry and key are captured as copies, so the action does not depend on this call's
    // locals or on the list the entry came from. runAction takes them by value too, which keeps
    // them alive across its suspensions.
    act([this, e = *entry, key]() { return runAction(e, key); });
}

void QueueScreen::openMenu(const QJsonObject& entry, const QString& key, const QRect& anchor) {
    // Only one menu exists at a time. No item carries the key "more" or "helpers", so choosing one
    // does not lead back here and delete the menu while its action is still signalling.
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(key == QLatin1String("more") ? QStringLiteral("moreMenu") : QStringLiteral("helpersMenu"));
    const qint64 id = json::id(entry.value(QLatin1String("id"))).value_or(-1);
    auto add = [this, id](const QString& label, const QString& value) {
        QAction* action = m_menu->addAction(label);
        action->setData(value);
        // Captures the id, not the entry, so trigger judges the entry as it stands when the item
        // is chosen.
        connect(action, &QAction::triggered, this, [this, id, value] { trigger(id, value); });
    };
    if (key == QLatin1String("more")) {
        add(QStringLiteral("Assign / change employee"), QStringLiteral("assign"));
        add(entry.value(QLatin1String("isPriority")).toBool() ? QStringLiteral("Remove priority")
                                                               : QStringLiteral("Mark as priority"),
            QStringLiteral("priority"));
        add(QStringLiteral("Move up"), QStringLiteral("up"));
        add(QStringLiteral("Move down"), QStringLiteral("down"));
        m_menu->addSeparator();
        add(QStringLiteral("No-show"), QStringLiteral("noshow"));
        add(QStringLiteral("Cancel booking"), QStringLiteral("cancel"));
    } else {
        add(QStringLiteral("Add a helper (another employee)"), QStringLiteral("assist"));
        add(QStringLiteral("Remove a helper"), QStringLiteral("unassist"));
    }
    // popup expects global coordinates, so the anchor must be global already; without a valid one
    // the menu opens at the middle of the screen widget.
    m_menu->popup(anchor.isValid() ? anchor.bottomLeft() : mapToGlobal(rect().center()));
}

// Carries out one key that trigger has already allowed. Branches that open a dialog themselves
// check afterwards that the screen and state still exist and that a choice was made, and only then
// send the request.
QCoro::Task<void> QueueScreen::runAction(QJsonObject entry, QString key) {
    QPointer<ManagerState> app = m_state;
    if (!app)
        co_return;
    // Tells after a suspension whether this screen still exists; members may be touched again only
    // once it has been checked.
    auto alive = guard(this);
    const bool manager = app->can(kQueueManage);
    const QString name = customerOf(entry);
    // Users without queue.manage go through the staff route. The rule gives them only start,
    // pause, resume and complete, so the other branches run with the manager's path.
    const QString path = manager ? bookingPath(entry) : staffBookingPath(entry);

    if (key == QLatin1String("start")) {
        // An employee starts the entry without a picker and without a body; no employee id is
        // sent.
        if (!manager) {
            co_await app->api().post(path + QStringLiteral("/start"));
            co_return;
        }
        // The manager always picks, even when the service suggests someone. Those who do not do the
        // entry's services are marked, and someone with a customer now is not suggested to serve this one.
        const std::optional<QList<qint64>> able =
            co_await whoDoes(app, entry.value(QLatin1String("services")).toString());
        if (!alive || !app)
            co_return;
        // The expected employee is suggested only if not busy and, when the abilities are known,
        // able to do every service. With 5 expected and {3, 8} able, the suggestion is dropped;
        // with abilities unknown, only "busy" drops it. The loop tests suggested on each pass
        // because an earlier pass may have reset it.
        std::optional<qint64> suggested = QueueCard::expectedId(entry);
        for (const QJsonObject& e : employees())
            if (suggested && json::id(e.value(QLatin1String("id"))) == *suggested &&
                (e.value(QLatin1String("workStatus")).toString() == QLatin1String("busy") ||
                 (able && !able->contains(*suggested))))
                suggested.reset();
        const QString title = QStringLiteral("Who will serve ") + name + QStringLiteral("?");
        const std::optional<qint64> chosen = co_await pickEmployee(title, suggested, false, able);
        if (!alive || !app || !chosen)
            co_return;
        co_await app->api().post(path + QStringLiteral("/start"), one(QStringLiteral("employeeId"), *chosen));
    } else if (key == QLatin1String("pause")) {
        AskOptions options;
        options.ok = QStringLiteral("Pause");
        options.required = false;
        // Captures copies of the pointer and path, not the screen, so it stays valid if the screen
        // goes away while the reason is being typed. It is a plain lambda that forwards to a
        // coroutine, so its captures need not outlive the call.
        std::function<QCoro::Task<void>(QString)> send = [app, path](QString reason) {
            return sendReason(app, path + QStringLiteral("/pause"), std::move(reason), true);
        };
        co_await askAndSave(this, QStringLiteral("Reason (optional, e.g. customer on a call)"), send,
                            QStringLiteral("Pause the service: ") + name, options);
    } else if (key == QLatin1String("resume")) {
        co_await app->api().post(path + QStringLiteral("/resume"));
    } else if (key == QLatin1String("complete")) {
        co_await complete(entry, path);
    } else if (key == QLatin1String("assign")) {
        const std::optional<qint64> chosen = co_await pickEmployee(
            QStringLiteral("Assign ") + name + QStringLiteral(" to"), std::nullopt, true);
        // No value means the picker was closed without a choice, which is not the same as -1, a
        // real choice that is sent as null.
        if (!alive || !app || !chosen)
            co_return;
        // -1 is "Anyone": the service then chooses.
        const QJsonValue employee = *chosen == -1 ? QJsonValue() : QJsonValue(*chosen);
        const QJsonObject body = one(QStringLiteral("employeeId"), employee);
        co_await app->api().post(path + QStringLiteral("/assign"), body);
    } else if (key == QLatin1String("priority")) {
        // Sends the opposite of the flag in the entry held here; an entry without the flag counts
        // as not priority, so true is sent.
        co_await app->api().patch(path, one(QStringLiteral("priority"), !entry.value(QLatin1String("isPriority")).toBool()));
    } else if (key == QLatin1String("up") || key == QLatin1String("down")) {
        co_await reorder(entry, key == QLatin1String("up") ? -1 : 1);
    } else if (key == QLatin1String("noshow")) {
        const bool sure = co_await confirm(this, QStringLiteral("Mark as no-show?"),
                                           name + QStringLiteral(" will be removed from the queue."),
                                           QStringLiteral("No-show"), true);
        if (!alive || !app || !sure)
            co_return;
        co_await app->api().post(path + QStringLiteral("/no-show"));
    } else if (key == QLatin1String("cancel")) {
        AskOptions options;
        options.danger = true;
        options.ok = QStringLiteral("Cancel booking");
        options.required = false;
        std::function<QCoro::Task<void>(QString)> send = [app, path](QString reason) {
            return sendReason(app, path + QStringLiteral("/cancel"), std::move(reason), false);
        };
        co_await askAndSave(this, QStringLiteral("Reason (optional)"), send, QStringLiteral("Cancel booking: ") + name,
                            options);
    } else if (key == QLatin1String("assist") || key == QLatin1String("unassist")) {
        const QString title = (key == QLatin1String("assist") ? QStringLiteral("Who joins to help with ")
                                                              : QStringLiteral("Who stops helping with ")) +
                              name + QLatin1Char('?');
        const std::optional<qint64> chosen = co_await pickEmployee(title, std::nullopt);
        if (!alive || !app || !chosen)
            co_return;
        // The key doubles as the last part of the path ("/assist" or "/unassist"), so renaming it
        // would also change the address called.
        co_await app->api().post(path + QStringLiteral("/") + key, one(QStringLiteral("employeeId"), *chosen));
    }
}

// Completes the service first and only then offers the bill, so declining the bill, or lacking the
// right to create one, leaves the service completed.
QCoro::Task<void> QueueScreen::complete(QJsonObject entry, QString path) {
    QPointer<ManagerState> app = m_state;
    if (!app)
        co_return;
    auto alive = guard(this);
    co_await app->api().post(path + QStringLiteral("/complete"));
    // The question is asked only if it can lead somewhere: the user may create bills and an opener
    // is registered.
    if (!alive || !app || !app->can(QStringLiteral("billing.create")) || !hasBillOpener())
        co_return;
    const bool now = co_await confirm(this, QStringLiteral("Service completed"),
                                      QStringLiteral("Create the bill for ") + customerOf(entry) +
                                          QStringLiteral(" now?"),
                                      QStringLiteral("Create bill"));
    if (!alive || !now)
        co_return;
    const std::optional<qint64> booking = json::id(entry.value(QLatin1String("bookingId")));
    // The opener is tested again because it may have been removed while the question was on
    // screen.
    if (!booking || !hasBillOpener())
        co_return;
    const BillOpener opener = currentBillOpener();  // a copy: it may be replaced while the bill is open
    co_await opener(this, *booking);
}

// Moves a waiting entry one place by swapping it with its neighbour and sending the full new
// order. With [11, 12, 13], moving 12 up (step -1) swaps positions 1 and 0 and sends [12, 11, 13].
QCoro::Task<void> QueueScreen::reorder(QJsonObject entry, int step) {
    QPointer<ManagerState> app = m_state;
    if (!app)
        co_return;
    // The Waiting column's order, as held when the item was chosen.
    QList<qint64> ids;
    // Entries in service are left out, so a move counts places among the waiting ones alone.
    for (const QJsonObject& e : entries())
        if (!QueueCard::inService(e))
            if (const std::optional<qint64> id = json::id(e.value(QLatin1String("id"))))
                ids << *id;
    const int at = ids.indexOf(json::id(entry.value(QLatin1String("id"))).value_or(-1));
    const int target = at + step;
    // Moving the first up or the last down ends here without a request. The test on `at` is needed
    // by itself: an entry not found has at = -1, and a step of 1 would make the target a
    // valid-looking 0.
    if (at < 0 || target < 0 || target >= ids.size())
        co_return;
    ids.swapItemsAt(at, target);
    QJsonArray list;
    for (qint64 id : ids)
        list.append(id);
    // Nothing of the screen is used after this suspension, so no liveness guard is needed here.
    co_await app->api().post(m_br + QStringLiteral("/queue/reorder"), one(QStringLiteral("entryIds"), list));
}

// Shows one row per employee and completes with the chosen id, with -1 for "Anyone" when allowAny
// is set, or with none when closed without a choice. Passing no `able` leaves every row unmarked.
QCoro::Task<std::optional<qint64>> QueueScreen::pickEmployee(QString title, std::optional<qint64> suggested,
                                                             bool allowAny, std::optional<QList<qint64>> able) {
    auto* frame = new DialogFrame(title, this);
    frame->setObjectName(QStringLiteral("employeePicker"));
    QVBoxLayout* body = frame->body();
    body->setSpacing(2);
    // The button is also the connection's context object, so the handler disappears with its row
    // and holds no reference to this coroutine's locals.
    auto choose = [](QPushButton* button, qint64 id) {
        QObject::connect(button, &QPushButton::clicked, button, [button, id] { DialogHost::finish(button, id); });
    };
    if (allowAny) {
        QPushButton* any = nullptr;
        body->addWidget(pickerRow(QStringLiteral("Anyone (let Tavimo decide)"), {}, false, false, frame, &any));
        choose(any, -1);
    }
    for (const QJsonObject& employee : employees()) {
        // An employee without a readable id gets no row, since choosing it could not be turned
        // into a request.
        const std::optional<qint64> id = json::id(employee.value(QLatin1String("id")));
        if (!id)
            continue;
        QPushButton* option = nullptr;
        body->addWidget(pickerRow(employee.value(QLatin1String("name")).toString(),
                                  employee.value(QLatin1String("workStatus")).toString(),
                                  suggested && *suggested == *id, true, frame, &option, able && !able->contains(*id)));
        choose(option, *id);
    }
    QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    connect(cancel, &QPushButton::clicked, frame, [frame] { DialogHost::dismiss(frame); });
    DialogOptions options;
    options.scrimCloses = true;
    options.title = title;
    co_return co_await showDialog<qint64>(this, frame, options);
}

// The override permission covers everyone; without it, a user may change only their own status,
// and only with staff.self.
bool QueueScreen::canSetStatus(qint64 employeeId) const {
    if (!m_state)
        return false;
    if (m_state->can(kOverride))
        return true;
    return ownId() == employeeId && m_state->can(kStaffSelf);
}

// Uses the employee route for users with the override, even for their own status, and the staff
// routes for everyone else.
QCoro::Task<void> QueueScreen::setStatus(qint64 employeeId, QString status, std::optional<int> minutes) {
    QPointer<ManagerState> app = m_state;
    if (!app || !app->businessId())
        co_return;
    // The time limit is added only when given, so a status without one carries no untilMinutes key
    // at all.
    QJsonObject body = one(QStringLiteral("status"), status);
    if (minutes)
        body.insert(QStringLiteral("untilMinutes"), *minutes);
    if (app->can(kOverride)) {
        co_await app->api().post(app->b() + QStringLiteral("/employees/") + QString::number(employeeId) +
                                     QStringLiteral("/status"),
                                 body);
        co_return;
    }
    // The staff routes below are not sent the employee id; it serves only to find the present
    // status. If the employee is not in the list this stays empty, and "available" then goes to
    // /status.
    QString current;
    for (const QJsonObject& e : employees())
        if (json::id(e.value(QLatin1String("id"))) == employeeId) {
            current = e.value(QLatin1String("workStatus")).toString();
            break;
        }
    const QString staff = QStringLiteral("/staff/") + QString::number(*app->businessId());
    // Going off shift and coming back from it are shift changes with their own routes, which take
    // neither the status nor the minutes. "available" after "off_shift" posts to /shift/start,
    // while "available" after "busy" is a plain change and posts the body to /status.
    if (status == QLatin1String("off_shift"))
        co_await app->api().post(staff + QStringLiteral("/shift/end"));
    else if (status == QLatin1String("available") && current == QLatin1String("off_shift"))
        co_await app->api().post(staff + QStringLiteral("/shift/start"));
    else
        co_await app->api().post(staff + QStringLiteral("/status"), body);
}

}  // namespace tavimo
