/*
 * Builds the form that makes or edits a role and sends it to the service. The constructor copies
 * the role's codes into m_perms and lays out a tick box per permission of the catalogue. From then
 * on the boxes write to m_perms through setTicked, and requestBody reads the list rather than the
 * boxes. save() sends that body, then either finishes the dialog with true or shows the error and
 * leaves the form open for another try.
 */
#include "manager/staff/role_dialog.h"

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/member_colors.h"
#include "manager/widgets/form_field.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {

// The base class is built before m_role, so the title reads the role's name before the role is
// moved from. Without a role the form starts blank and saves as a new one.
RoleDialog::RoleDialog(std::optional<QJsonObject> role, QJsonArray groups, QWidget* parent)
    : DialogFrame(role ? QStringLiteral("Edit ") + role->value(QStringLiteral("name")).toString() : QStringLiteral("New role"),
                  parent),
      m_role(std::move(role)) {
    setObjectName(QStringLiteral("roleDialog"));
    m_state = &ManagerScope::read(this);
    // A code listed twice is kept once: [a, b, a] becomes [a, b].
    if (m_role)
        for (const QJsonValue& code : m_role->value(QStringLiteral("permissions")).toArray())
            if (!m_perms.contains(code.toString()))
                m_perms.append(code.toString());
    const QSet<QString> mine = m_state->permissions();
    QVBoxLayout* body = this->body();
    m_name = new FormField(QStringLiteral("Role name"), this);
    m_name->setText(m_role ? m_role->value(QStringLiteral("name")).toString() : QString());
    // The name stays in view over the long list of permissions.
    addAboveBody(m_name);

    for (const QJsonValue& value : groups) {
        const QJsonObject group = value.toObject();
        auto* heading = new QLabel(group.value(QStringLiteral("name")).toString(), this);
        heading->setFont(ThemeData::font(TextRole::TitleSmall));
        heading->setContentsMargins(0, 8, 0, 0);
        body->addWidget(heading);
        for (const QJsonValue& entry : group.value(QStringLiteral("permissions")).toArray()) {
            const QJsonObject permission = entry.toObject();
            const QString code = permission.value(QStringLiteral("code")).toString();
            auto* row = new QWidget(this);
            auto* rowColumn = new QVBoxLayout(row);
            rowColumn->setContentsMargins(0, 0, 0, 0);
            rowColumn->setSpacing(0);
            auto* tick = new QCheckBox(permission.value(QStringLiteral("description")).toString(), row);
            tick->setObjectName(code);
            // Set before the connect below, so the starting state does not pass through setTicked.
            tick->setChecked(m_perms.contains(code));
            // Only what the user holds can be given or taken away.
            tick->setEnabled(mine.contains(code));
            connect(tick, &QCheckBox::toggled, this, [this, code](bool on) { setTicked(code, on); });
            rowColumn->addWidget(tick);
            auto* codeLabel = new QLabel(code, row);
            codeLabel->setFont(ThemeData::font(TextRole::BodySmall));
            codeLabel->setProperty("tone", QStringLiteral("muted"));
            codeLabel->setContentsMargins(30, 0, 0, 0);
            codeLabel->setEnabled(mine.contains(code));
            rowColumn->addWidget(codeLabel);
            body->addWidget(row);
        }
    }

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(member_colors::error().name()));
    m_error->hide();
    body->addWidget(m_error);

    QPushButton* cancel = addButton(QStringLiteral("Cancel"), Role::Cancel);
    m_save = addButton(QStringLiteral("Save role"), Role::Confirm);
    connect(cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
}

QCoro::Task<std::optional<bool>> RoleDialog::open(QWidget* context, std::optional<QJsonObject> role, QJsonArray groups) {
    auto* dialog = new RoleDialog(std::move(role), std::move(groups), context);
    co_return co_await showForm(context, dialog, 620);
}

// Order follows the ticking: with [a, b], unticking a and ticking it again gives [b, a]. Ticking a
// code that is already held changes nothing.
void RoleDialog::setTicked(const QString& code, bool on) {
    if (on && !m_perms.contains(code))
        m_perms.append(code);
    else if (!on)
        m_perms.removeAll(code);
}

QJsonObject RoleDialog::requestBody() const {
    return QJsonObject{{QStringLiteral("name"), m_name->text().trimmed()},
                       {QStringLiteral("permissions"), QJsonArray::fromStringList(m_perms)}};
}

// Runs one request at a time: m_busy turns away a second call made while the first is waiting,
// including one that does not come from the disabled button.
QCoro::Task<void> RoleDialog::save() {
    if (m_busy)
        co_return;
    auto alive = guard(this);
    m_busy = true;
    m_save->setEnabled(false);
    const QJsonObject request = requestBody();
    ManagerState* state = m_state;
    // An edit of role 7 is a PATCH to /roles/7 under the business path; a new role is a POST to
    // /roles.
    const QString path = m_role ? state->b() + QStringLiteral("/roles/") + QString::number(m_role->value(QStringLiteral("id")).toInteger())
                                : state->b() + QStringLiteral("/roles");
    const FormWrite method = m_role ? FormWrite::Patch : FormWrite::Post;
    // A copy of the shared pointer held by the coroutine, so the key outlives the dialog if that
    // is closed during the request.
    const std::shared_ptr<RequestKey> key = m_key;
    const std::optional<QString> error = co_await sendForm(state->api(), method, path, request, key);
    // The dialog may be gone after the wait, so no member is touched before this check.
    if (!alive)
        co_return;
    // On success m_busy stays set and the button stays disabled, since the dialog is finished;
    // only a failure opens the form again.
    if (!error) {
        DialogHost::finish(this, true);
        co_return;
    }
    const QString text = *error;
    m_error->setText(text);
    m_error->show();
    m_busy = false;
    m_save->setEnabled(true);
}

}  // namespace tavimo
