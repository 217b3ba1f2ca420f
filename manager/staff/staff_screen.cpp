/*
 * Shows the staff of the chosen branch as a grid of cards and carries out what the cards ask for.
 * The loader runs loadStaff and passes the merged reply to build, which creates the cards and
 * connects their signals to edit and clock. What is loaded is tied to loaderKey(), made of a
 * counter and the branch: refresh() follows changes in the manager state, and reload() raises the
 * counter after a change to the staff.
 */
#include "manager/staff/staff_screen.h"

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/employee_dialog.h"
#include "manager/staff/staff_card.h"
#include "manager/widgets/page.h"
#include "platform/guard.h"
#include "widgets/brand.h"
#include "widgets/empty_state.h"
#include "widgets/flow_layout.h"
#include "widgets/notes.h"

#include <QHash>
#include <QJsonArray>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// Merges two replies into one object, because the loader hands build a single reply. With no
// branch chosen, branchId is sent as an empty string; the services are asked for without a branch.
// A missing array becomes an empty one.
QCoro::Task<QJsonObject> loadStaff(ManagerState* state) {
    const QString b = state->b();
    ApiClient& api = state->api();
    const QString branch = state->branchId() ? QString::number(*state->branchId()) : QString();
    // Both at once; either failing fails the page.
    QCoro::Task<QJsonObject> employees = api.get(b + QStringLiteral("/employees"), {{QStringLiteral("branchId"), branch}});
    // A QCoro task starts when it is created, so this request is out before the first one is
    // awaited. Awaiting each call where it is made would run them one after the other.
    QCoro::Task<QJsonObject> services = api.get(b + QStringLiteral("/services"));
    QJsonObject people = co_await std::move(employees);
    QJsonObject catalogue = co_await std::move(services);
    co_return QJsonObject{{QStringLiteral("employees"), people.value(QStringLiteral("employees")).toArray()},
                          {QStringLiteral("services"), catalogue.value(QStringLiteral("services")).toArray()}};
}

}  // namespace

StaffScreen::StaffScreen(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Staff"));
    m_state = &ManagerScope::of(this, [this] { refresh(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(
        QStringLiteral("Staff"),
        QStringLiteral("Who can do which service decides the queue. Staff with a sign-in use Staff mode in the Tavimo app."),
        this);
    layout->addWidget(m_page);
    ManagerState* state = m_state;
    // The load captures the state and not the screen, so it touches no member of the screen while
    // it waits.
    m_loader = new Loader([state] { return loadStaff(state); },
                          [this](QWidget* p, const QJsonObject& reply, Loader::Reload) { return build(p, reply); },
                          loaderKey(), m_page);
    m_page->setBody(m_loader);
    // Comes last because refresh() uses both m_page and m_loader.
    refresh();
}

// Counter 0 and branch 7 give "0-7"; no branch gives "0-". The dash keeps counter 1 with branch 23
// apart from counter 12 with branch 3.
QString StaffScreen::loaderKey() const {
    const auto branch = m_state->branchId();
    return QString::number(m_counter) + QLatin1Char('-') + (branch ? QString::number(*branch) : QString());
}

// Called at the end of the constructor and again by the manager state. The check on m_add keeps a
// repeated call from making a second button.
void StaffScreen::refresh() {
    const bool manage = m_state->can(QStringLiteral("employees.manage"));
    if (manage && !m_add) {
        m_add = new GradientButton(QStringLiteral("Add employee"));
        m_add->setObjectName(QStringLiteral("addEmployee"));
        m_add->setIconName(QStringLiteral("person_add"));
        m_add->setButtonHeight(44);
        connect(m_add, &GradientButton::clicked, this, [this] { edit(std::nullopt); });
        m_page->setHeaderActions({m_add});
    } else if (!manage && m_add) {
        m_page->setHeaderActions({});
    }
    // Another branch is another list.
    m_loader->setKey(loaderKey());
}

// The branch is the same, so only the raised counter changes the key, for example from "0-7" to
// "1-7".
void StaffScreen::reload() {
    ++m_counter;
    m_loader->setKey(loaderKey());
}

// Runs for a loaded reply and reads the permissions then, so the cards keep the options they were
// built with until the next build.
QWidget* StaffScreen::build(QWidget* parent, const QJsonObject& reply) {
    const QJsonArray employees = reply.value(QStringLiteral("employees")).toArray();
    if (employees.isEmpty())
        return new EmptyState(QStringLiteral("badge"), QStringLiteral("No employees yet"),
                              QStringLiteral("Add your team and the services each person does."), nullptr, std::nullopt,
                              parent);
    QHash<qint64, QString> names;
    for (const QJsonValue& service : reply.value(QStringLiteral("services")).toArray()) {
        const QJsonObject record = service.toObject();
        // If two services share an id, the later name wins.
        names.insert(record.value(QStringLiteral("id")).toInteger(-1), record.value(QStringLiteral("name")).toString());
    }
    // The values go by position: editable first, then attendance, as Options declares them.
    const StaffCard::Options options{m_state->can(QStringLiteral("employees.manage")),
                                     m_state->can(QStringLiteral("attendance.manage"))};

    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("staffCards"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* grid = new QWidget(scroll);
    grid->setProperty("surface", QStringLiteral("page"));
    auto* flow = new FlowLayout(grid, 16);
    flow->setContentsMargins(0, 0, 0, 24);
    int position = 0;
    for (const QJsonValue& value : employees) {
        auto* card = new StaffCard(value.toObject(), names, options);
        connect(card, &StaffCard::editRequested, this, [this](const QJsonObject& employee) { edit(employee); });
        connect(card, &StaffCard::clockRequested, this,
                [this](const QJsonObject& employee, bool in) { clock(employee, in); });
        flow->addWidget(Entrance::indexed(position++, card, grid));
    }
    scroll->setWidget(grid);
    return scroll;
}

// No employee means a new one. A save reported by the dialog and one that ends after it was closed
// both lead to reload().
QCoro::Task<void> StaffScreen::edit(std::optional<QJsonObject> employee) {
    auto alive = guard(this);
    // A sign-in whose dialog was closed before its save ended still reaches the user, and the list follows.
    // A named value: GCC 12 destroys a lambda built inside a co_await expression twice (here its QPointer).
    const std::function<void()> savedAfterClose = [alive] {
        if (alive)
            alive.get()->reload();
    };
    const std::optional<bool> saved =
        co_await EmployeeDialog::open(this, std::move(employee), savedAfterClose);
    if (alive && saved.value_or(false))
        reload();
}

// The employee is taken by value because the signal passes a reference into the card, and a reload
// during the request may delete that card. Employee 12 posts to /employees/12/clock-in or
// /clock-out under the business path.
QCoro::Task<void> StaffScreen::clock(QJsonObject employee, bool in) {
    auto alive = guard(this);
    const QString name = employee.value(QStringLiteral("name")).toString();
    const QString path = m_state->b() + QStringLiteral("/employees/") +
                         QString::number(employee.value(QStringLiteral("id")).toInteger()) +
                         (in ? QStringLiteral("/clock-in") : QStringLiteral("/clock-out"));
    try {
        co_await m_state->api().post(path);
    } catch (...) {
        if (alive)
            showError(this, std::current_exception());
        // After a failure there is no toast and no reload, so the cards stay as they were.
        co_return;
    }
    if (!alive)
        co_return;
    showToast(this, name + (in ? QStringLiteral(" checked in") : QStringLiteral(" checked out")));
    // The status pill and the menu's choice are fixed when a card is built, so the new status
    // shows only after the list is loaded again.
    reload();
}

}  // namespace tavimo
