/*
 * Switches the Team page between the member list and the roles, and adds people. showTab() is the
 * one place that makes a tab's view; the constructor, a change of tab and an added person all go
 * through it. It hands a newly built view to the page each time, named after the tab and a counter
 * that rises with each addition.
 */
#include "manager/staff/team_screen.h"

#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/member_dialog.h"
#include "manager/staff/roles_view.h"
#include "manager/staff/team_people.h"
#include "manager/widgets/page.h"
#include "platform/guard.h"
#include "widgets/brand.h"
#include "widgets/segmented_choice.h"

#include <QVBoxLayout>

namespace tavimo {

TeamScreen::TeamScreen(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Team"));
    m_state = &ManagerScope::read(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("Team"), QStringLiteral("Who can sign in, what they can do, and in which branches"),
                              this);
    layout->addWidget(m_page);

    m_tabs = new SegmentedChoice({{QStringLiteral("0"), QStringLiteral("People"), QStringLiteral("group")},
                                  {QStringLiteral("1"), QStringLiteral("Roles & permissions"),
                                   QStringLiteral("admin_panel_settings")}},
                                 QStringLiteral("0"));
    m_tabs->setObjectName(QStringLiteral("teamTabs"));
    connect(m_tabs, &SegmentedChoice::changed, this, [this](const QString& value) { setTab(value.toInt()); });
    m_add = new GradientButton(QStringLiteral("Add person"));
    m_add->setObjectName(QStringLiteral("addPerson"));
    m_add->setIconName(QStringLiteral("person_add"));
    m_add->setButtonHeight(44);
    connect(m_add, &GradientButton::clicked, this, [this] { addPerson(); });
    m_page->setHeaderActions({m_tabs, m_add});
    showTab();
}

// Both tabs share the counter: after two additions the key is "p2" on People and "r2" on Roles.
QString TeamScreen::bodyKey() const {
    return (m_tab == 0 ? QStringLiteral("p") : QStringLiteral("r")) + QString::number(m_counter);
}

void TeamScreen::setTab(int tab) {
    if (tab == m_tab)
        return;
    // Set before the tab control is told: if setValue() emits `changed`, the call comes back here
    // with an equal tab and stops at the test above.
    m_tab = tab;
    m_tabs->setValue(QString::number(tab));
    showTab();
}

void TeamScreen::showTab() {
    m_add->setVisible(m_tab == 0);
    // The cast gives both branches of the conditional one common type, which two unrelated view
    // classes lack.
    QWidget* body = m_tab == 0 ? static_cast<QWidget*>(new TeamPeople(m_page)) : new RolesView(m_page);
    body->setObjectName(bodyKey());
    m_page->setBody(body);
}

void TeamScreen::addPerson() {
    // The widget is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures would vanish with the lambda at the end of this statement.
    [](TeamScreen* self) -> QCoro::Task<void> {
        auto alive = guard(self);
        // A named value: GCC 12 destroys a lambda made inside a co_await expression twice (its QPointer).
        const std::function<void()> savedAfterClose = [alive] {
            // Does the same refresh as the code after the dialog, for a save reported through the
            // callback instead of the answer.
            if (alive) {
                ++alive.get()->m_counter;
                alive.get()->showTab();
            }
        };
        const std::optional<QJsonObject> none;
        const std::optional<bool> added = co_await MemberDialog::open(self, none, savedAfterClose);
        if (!alive || !added.value_or(false))
            co_return;
        ++self->m_counter;
        self->showTab();
    }(this);
}

}  // namespace tavimo
