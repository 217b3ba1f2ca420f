/*
 * Builds the form that adds a team member or changes the role and branches of an existing one;
 * whether m_member holds a value decides between the two throughout. The constructor lays out the
 * fields and starts fetching the roles, so the role list fills in after the form has been built.
 * Choices are kept in m_roleId, m_allBranches and m_branchIds, and requestBody turns them into
 * JSON when save runs. A save then either closes the dialog or puts the errors on the fields and
 * leaves the form open for another attempt.
 */
#include "manager/staff/member_dialog.h"

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/member_colors.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/share.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/brand.h"
#include "widgets/chip.h"
#include "widgets/choice_chips.h"
#include "widgets/dialog_host.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {

// The base class is initialised first, so the title reads the name out of `member` before the
// optional is moved into m_member.
MemberDialog::MemberDialog(std::optional<QJsonObject> member, std::function<void()> savedAfterClose, QWidget* parent)
    : DialogFrame(member ? QStringLiteral("Access for ") + member->value(QStringLiteral("name")).toString()
                         : QStringLiteral("Add a person"),
                  parent),
      m_member(std::move(member)), m_savedAfterClose(std::move(savedAfterClose)), m_opener(parent) {
    setObjectName(QStringLiteral("memberDialog"));
    m_state = &ManagerScope::read(this);
    if (m_member) {
        // A missing or null role gives an undefined value here, and m_roleId then stays empty
        // instead of becoming 0.
        const QJsonValue role = m_member->value(QStringLiteral("role")).toObject().value(QStringLiteral("id"));
        if (role.isDouble())
            m_roleId = role.toInteger();
        const QJsonValue ids = m_member->value(QStringLiteral("branchIds"));
        // Anything but an array, such as null, means access to all branches. An array limits the
        // member to its ids: [3, 7] switches m_allBranches off and selects those two, and an empty
        // array limits them to none.
        m_allBranches = !ids.isArray();
        for (const QJsonValue& id : ids.toArray())
            m_branchIds.append(id.toInteger());
    }
    QVBoxLayout* body = this->body();

    // These fields exist only for a new person. For an existing member their pointers stay null,
    // so other methods check m_member or m_name before they use them.
    if (!m_member) {
        auto* intro = new QLabel(QStringLiteral("They get a temporary password (shown next, and emailed if you give an "
                                                "email). No SMS needed."),
                                 this);
        intro->setWordWrap(true);
        intro->setProperty("tone", QStringLiteral("muted"));
        body->addWidget(intro);
        m_name = new FormField(QStringLiteral("Name"), this);
        body->addWidget(m_name);
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        m_username = new FormField(QStringLiteral("Username"), this);
        m_username->setPrefix(QStringLiteral("@"));
        m_email = new FormField(QStringLiteral("Email (optional)"), this);
        m_email->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        line->addWidget(m_username, 1, Qt::AlignTop);
        line->addWidget(m_email, 1, Qt::AlignTop);
        body->addLayout(line);
    }

    m_role = new FormDropDown(QStringLiteral("Role"), this);
    // An invalid value means that no role is chosen; m_roleId is then cleared and requestBody
    // sends null.
    connect(m_role, &FormDropDown::changed, this, [this](const QVariant& value) {
        m_roleId = value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
        refreshRoleNote();
    });
    body->addWidget(m_role);
    m_roleNote = new QLabel(this);
    m_roleNote->setObjectName(QStringLiteral("roleNote"));
    m_roleNote->setFont(ThemeData::font(TextRole::BodySmall));
    m_roleNote->setProperty("tone", QStringLiteral("muted"));
    m_roleNote->setWordWrap(true);
    body->addWidget(m_roleNote);

    auto* branches = new QVBoxLayout;
    branches->setSpacing(2);
    m_all = new QCheckBox(QStringLiteral("All branches"), this);
    m_all->setObjectName(QStringLiteral("allBranches"));
    m_all->setProperty("switch", true);
    // The starting state is set before the signal is connected. The other way round, checking the
    // box here would call setAllBranches, and through it rebuildBranches, while m_branchBox is
    // still null.
    m_all->setChecked(m_allBranches);
    connect(m_all, &QCheckBox::toggled, this, [this](bool on) { setAllBranches(on); });
    branches->addWidget(m_all);
    auto* allNote = new QLabel(QStringLiteral("Turn off to limit them to some branches"), this);
    allNote->setFont(ThemeData::font(TextRole::BodySmall));
    allNote->setProperty("tone", QStringLiteral("muted"));
    allNote->setContentsMargins(54, 0, 0, 0);
    branches->addWidget(allNote);
    body->addLayout(branches);
    // The chips get a pointer to m_branchIds itself, the same list that requestBody reads, so a
    // member's present branches are already in it here.
    m_branchBox = new ChoiceChips(&m_branchIds, QStringLiteral("branchChip"), 520, this);
    body->addWidget(m_branchBox);
    rebuildBranches();

    if (!m_member) {
        m_sendEmail = new QCheckBox(QStringLiteral("Email the sign-in details"), this);
        m_sendEmail->setObjectName(QStringLiteral("sendEmail"));
        m_sendEmail->setChecked(true);
        body->addWidget(m_sendEmail);
    }

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, member_colors::error());
    m_error->setPalette(palette);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(member_colors::error().name()));
    m_error->hide();
    body->addWidget(m_error);

    m_cancel = addButton(QStringLiteral("Cancel"), Role::Cancel);
    m_ok = addButton(m_member ? QStringLiteral("Save") : QStringLiteral("Add"), Role::Confirm);
    // The spinner is a child of the confirm button and lies over it; setBusy centres it each time.
    m_spinner = new TavimoSpinner(18, QColor(Qt::white), m_ok);
    m_spinner->hide();
    connect(m_cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    connect(m_ok, &QPushButton::clicked, this, [this] { save(); });
    refreshRoleNote();
    // The task is not awaited: a QCoro task starts at once and goes on by itself when the reply
    // arrives. The note was hidden just before because there are no roles to count yet.
    loadRoles();
}

// `context` becomes both the parent and the opener, the widget that save turns to when the dialog
// is closed before the answer arrives.
QCoro::Task<std::optional<bool>> MemberDialog::open(QWidget* context, std::optional<QJsonObject> member,
                                                    std::function<void()> savedAfterClose) {
    auto* dialog = new MemberDialog(std::move(member), std::move(savedAfterClose), context);
    co_return co_await showForm(context, dialog, 520);
}

// Fetches the roles, picks a default for a new person and fills the drop-down. The dialog may be
// destroyed during the request, so no member is touched after the wait until `alive` has been
// checked.
QCoro::Task<void> MemberDialog::loadRoles() {
    auto alive = guard(this);
    const QString path = m_state->b() + QStringLiteral("/roles");
    QJsonObject reply;
    try {
        reply = co_await m_state->api().get(path);
    } catch (...) {
        co_return;  // the drop-down stays empty
    }
    if (!alive)
        co_return;
    m_roles.clear();
    for (const QJsonValue& value : reply.value(QStringLiteral("roles")).toArray()) {
        const QJsonObject role = value.toObject();
        // The owner role is left out, so it cannot be given to anyone from this form.
        if (role.value(QStringLiteral("code")).toString() != QStringLiteral("owner"))
            m_roles.append(role);
    }
    // A default is chosen for a new person only; a member who has no role keeps none until the
    // user picks one. With manager 2 and receptionist 5 in the list the default is 5; without a
    // receptionist it is the first role, here 2.
    if (!m_member && !m_roleId) {
        for (const QJsonObject& role : m_roles)
            if (role.value(QStringLiteral("code")).toString() == QStringLiteral("receptionist")) {
                m_roleId = role.value(QStringLiteral("id")).toInteger();
                break;
            }
        if (!m_roleId && !m_roles.isEmpty())
            m_roleId = m_roles.first().value(QStringLiteral("id")).toInteger();
    }
    rebuildRoles();
    emit rolesLoaded();
}

// Refills the drop-down from m_roles and then selects m_roleId, in that order because the value
// has to be among the items. Roles not marked as system ones get " (custom)" after their name.
void MemberDialog::rebuildRoles() {
    QList<FormDropDown::Item> items;
    for (const QJsonObject& role : m_roles) {
        QString name = role.value(QStringLiteral("name")).toString();
        if (!role.value(QStringLiteral("system")).toBool())
            name += QStringLiteral(" (custom)");
        items.append({role.value(QStringLiteral("id")).toInteger(), name});
    }
    m_role->setItems(items);
    if (m_roleId)
        m_role->setValue(*m_roleId);
    refreshRoleNote();
}

// Looks up m_roleId in the loaded roles and shows how many permissions it has; 12 entries give "12
// permissions". The note is hidden when no role is chosen, when the roles have not arrived, or
// when the role is not in the list, as with an owner.
void MemberDialog::refreshRoleNote() {
    for (const QJsonObject& role : m_roles)
        if (m_roleId && role.value(QStringLiteral("id")).toInteger() == *m_roleId) {
            m_roleNote->setText(QString::number(role.value(QStringLiteral("permissions")).toArray().size()) +
                                QStringLiteral(" permissions. See \"Roles & permissions\" for the list."));
            m_roleNote->show();
            return;
        }
    m_roleNote->hide();
}

// Serves both the check box and callers in code. If the box differs, setChecked emits toggled and
// enters this method once more; by then box and value agree, so it goes no deeper.
void MemberDialog::setAllBranches(bool all) {
    m_allBranches = all;
    if (m_all->isChecked() != all)
        m_all->setChecked(all);
    rebuildBranches();
}

// While all branches are allowed the chips are hidden and hold no choices. Switching back reads
// the branches from the manager state again.
void MemberDialog::rebuildBranches() {
    m_branchBox->setVisible(!m_allBranches);
    m_branchBox->setChoices(m_allBranches ? QList<QJsonObject>() : m_state->branches());
}

// Null for `branchIds` stands for all branches, the same reading as in the constructor, while an
// array lists the chosen ones. The two must not be mixed up: an empty array grants no branch, null
// grants every one.
QJsonObject MemberDialog::requestBody() const {
    QJsonObject body;
    body.insert(QStringLiteral("roleId"), m_roleId ? QJsonValue(*m_roleId) : QJsonValue(QJsonValue::Null));
    if (m_allBranches) {
        body.insert(QStringLiteral("branchIds"), QJsonValue(QJsonValue::Null));
    } else {
        QJsonArray ids;
        for (qint64 id : m_branchIds)
            ids.append(id);
        body.insert(QStringLiteral("branchIds"), ids);
    }
    if (!m_member) {
        const QString email = m_email->text().trimmed();
        const QString username = m_username->text().trimmed();
        body.insert(QStringLiteral("name"), m_name->text().trimmed());
        // Blank optional fields are left out instead of being sent as empty text. The name is sent
        // even when blank, since nothing is checked here; an error the service reports for it
        // lands on the field.
        if (!email.isEmpty())
            body.insert(QStringLiteral("email"), email);
        if (!username.isEmpty())
            body.insert(QStringLiteral("username"), username);
        // The box starts checked, so the address is tested as well; otherwise a person without an
        // e-mail would be sent with a request to mail them.
        body.insert(QStringLiteral("sendEmail"), m_sendEmail->isChecked() && !email.isEmpty());
    }
    return body;
}

// Sets every field, with empty text where `errors` has no entry, so calling it with {} clears what
// an earlier attempt left. The key "_" holds a message for the form as a whole.
void MemberDialog::showErrors(const FieldErrors& errors) {
    if (m_name) {
        m_name->setError(errors.value(QStringLiteral("name")));
        m_username->setError(errors.value(QStringLiteral("username")));
        m_email->setError(errors.value(QStringLiteral("email")));
    }
    m_role->setError(errors.value(QStringLiteral("roleId")));
    const QString general = errors.value(QStringLiteral("_"));
    m_error->setText(general);
    m_error->setVisible(!general.isEmpty());
}

// The button loses its text while busy and the spinner takes its place. Its position is worked out
// on each call from the current sizes: a button 90 wide and a spinner 18 wide give x = 36.
void MemberDialog::setBusy(bool busy) {
    m_busy = busy;
    m_cancel->setEnabled(!busy);
    m_ok->setEnabled(!busy);
    m_ok->setText(busy ? QString() : (m_member ? QStringLiteral("Save") : QStringLiteral("Add")));
    m_spinner->move((m_ok->width() - m_spinner->width()) / 2, (m_ok->height() - m_spinner->height()) / 2);
    m_spinner->setVisible(busy);
}

// Sends the form and handles the answer even if the dialog has been closed meanwhile. For that,
// everything needed after the wait is copied into locals first, and members are used again only
// when `alive` holds.
QCoro::Task<void> MemberDialog::save() {
    if (m_busy)
        co_return;
    auto alive = guard(this);
    setBusy(true);
    showErrors({});
    ManagerState* state = m_state;
    const QJsonObject request = requestBody();
    const bool adding = !m_member;
    const QString path = adding ? state->b() + QStringLiteral("/team")
                                : state->b() + QStringLiteral("/team/") +
                                      QString::number(m_member->value(QStringLiteral("id")).toInteger());
    const QString name = adding ? m_name->text().trimmed() : QString();
    const QString business = state->salon().value(QStringLiteral("name")).toString();
    // Becomes null when the page behind the dialog is destroyed; then neither the callback nor the
    // new sign-in has a place to go.
    QPointer<QWidget> opener = m_opener;
    std::function<void()> savedAfterClose = m_savedAfterClose;
    QJsonObject reply;
    std::exception_ptr failure;
    try {
        if (adding) {
            // Holding a share of the key lets it outlast the dialog. m_key is not replaced here,
            // so another attempt in the same dialog passes the same key object.
            const std::shared_ptr<RequestKey> key = m_key;
            reply = co_await postKeyed(state->api(), path, request, key);
        } else {
            reply = co_await state->api().patch(path, request);
        }
    } catch (...) {
        // Kept for after the try block, so success and failure are both handled below, where it is
        // known whether the dialog still exists.
        failure = std::current_exception();
    }
    const QJsonValue credentials = reply.value(QStringLiteral("credentials"));
    if (!failure) {
        if (alive)
            DialogHost::finish(this, true);
        else if (opener && savedAfterClose)
            savedAfterClose();  // the page got no answer, so it hears of the change here
        // The new sign-in exists only in this answer: shown also when the dialog was closed meanwhile.
        if (adding && credentials.isObject() && opener)
            co_await showCredentials(opener, credentials.toObject(), name, business);
        co_return;
    }
    if (!alive)
        co_return;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        // An error without field details is shown under the form through the "_" key, so the user
        // sees a message in either case.
        FieldErrors fields = error.fields();
        if (fields.isEmpty())
            fields.insert(QStringLiteral("_"), error.message());
        showErrors(fields);
    } catch (...) {
        FieldErrors fields;
        fields.insert(QStringLiteral("_"), QStringLiteral("Something went wrong. Please try again."));
        showErrors(fields);
    }
    // Reached only after a failure, to let the user correct the form and try again. After a
    // success the buttons stay disabled while the dialog closes.
    setBusy(false);
}

}  // namespace tavimo
