/*
 * Fills the People tab with a card per member from a GET of the salon's "/team", and runs the
 * actions of each card's menu. The loader hands its reload to the build function, which passes it
 * on to the cards; a card calls it after a saved access change or a sign-in switch, so the list is
 * fetched again instead of being corrected in place. The actions are coroutines that may outlive
 * their card, so after a wait they check a guard before they touch it. A new password ends by
 * showing the credentials from the reply and does not reload.
 */
#include "manager/staff/team_people.h"

#include "api/api_client.h"
#include "api/session.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/member_colors.h"
#include "manager/staff/member_dialog.h"
#include "manager/widgets/business_loader.h"
#include "manager/widgets/share.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/brand.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/salon_avatar.h"
#include "widgets/scroll_column.h"
#include "widgets/status_pill.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {
namespace {

QLabel* mutedLine(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Names and e-mail addresses come from the server; left to Qt's automatic detection, one that
    // looks like HTML would be rendered as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ThemeData::font(TextRole::BodySmall));
    label->setProperty("tone", QStringLiteral("muted"));
    return label;
}

}  // namespace

TeamPeople::TeamPeople(QWidget* parent) : QWidget(parent) {
    // The three-argument lambda selects the overload that passes a reload; the two-argument form
    // would leave the cards unable to refresh the list.
    m_loader = fillWithBusinessGet(
        this, QStringLiteral("/team"),
        [](QWidget* parentView, const QJsonObject& reply, Loader::Reload reload) -> QWidget* {
            // A reply with no "members", or with something other than an array there, reads as an
            // empty array and so ends in the empty state as well.
            const QJsonArray members = reply.value(QStringLiteral("members")).toArray();
            if (members.isEmpty())
                return new EmptyState(QStringLiteral("group"), QStringLiteral("No team yet"), {}, nullptr, std::nullopt,
                                      parentView);
            auto* scroll = new ScrollColumn(parentView);
            QWidget* list = scroll->content();
            QVBoxLayout* column = scroll->column();
            int position = 0;
            // The position counts up from 0 in the order of the reply and gives each card its
            // index for the entrance. Each card gets its own copy of the reload.
            for (const QJsonValue& member : members)
                column->addWidget(Entrance::indexed(position++, new MemberCard(member.toObject(), reload, list), list));
            // Takes up the spare height, so that a short list stays at the top instead of
            // spreading over the page.
            column->addStretch(1);
            return scroll;
        });
}

// Any value that is not an array, a missing one included, means no restriction. An empty array is
// different: it matches no branch and gives an empty text. Ids that are not among the business's
// branches are left out.
QString MemberCard::branchesText(const QJsonValue& branchIds, const QList<QJsonObject>& branches) {
    if (!branchIds.isArray())
        return QStringLiteral("All branches");
    // The ids only decide membership; the order comes from `branches`. With branches 1 "Centre", 2
    // "North" and 3 "South", the ids [3, 1] give "Centre, South".
    QSet<qint64> ids;
    for (const QJsonValue& id : branchIds.toArray())
        ids.insert(id.toInteger());
    QStringList names;
    for (const QJsonObject& branch : branches)
        if (ids.contains(branch.value(QStringLiteral("id")).toInteger()))
            names << branch.value(QStringLiteral("name")).toString();
    return names.join(QStringLiteral(", "));
}

// A missing username or e-mail is skipped together with its separator. Username "anna", no e-mail,
// null branchIds and employeeId 7 give "@anna · All branches · Staff mode".
QString MemberCard::detailLine(const QJsonObject& member, const QList<QJsonObject>& branches) {
    QStringList parts;
    const QString username = member.value(QStringLiteral("username")).toString();
    if (!username.isEmpty())
        parts << QStringLiteral("@") + username;
    const QString email = member.value(QStringLiteral("email")).toString();
    if (!email.isEmpty())
        parts << email;
    parts << branchesText(member.value(QStringLiteral("branchIds")), branches);
    // Both tests are needed: a key that is absent reads as undefined, for which isNull() is false.
    if (!member.value(QStringLiteral("employeeId")).isNull() && !member.value(QStringLiteral("employeeId")).isUndefined())
        parts << QStringLiteral("Staff mode");
    return parts.join(QStringLiteral(" · "));
}

// The card keeps a copy of the member as it was in the reply, and the actions work from that copy.
// It is not updated after a change; the reload brings a new card with the new state.
MemberCard::MemberCard(const QJsonObject& member, Loader::Reload reload, QWidget* parent)
    : QFrame(parent), m_member(member), m_reload(std::move(reload)) {
    m_state = &ManagerScope::read(parent ? parent : this);
    const QString name = member.value(QStringLiteral("name")).toString();
    setObjectName(QStringLiteral("memberCard"));
    setAccessibleName(name);
    setProperty("card", true);
    // Any status other than "disabled", a missing one too, counts as enabled. toggleSignIn()
    // applies the same test.
    const bool disabled = member.value(QStringLiteral("status")).toString() == QStringLiteral("disabled");
    const bool owner = member.value(QStringLiteral("isOwner")).toBool();
    const ThemeData& theme = ThemeScope::of(parent ? parent : this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    row->addWidget(new SalonAvatar(name, {}, disabled ? QString::fromLatin1(member_colors::disabledAvatar()) : QString(), 44,
                                   true, this),
                   0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* title = new QLabel(name, this);
    title->setObjectName(QStringLiteral("name"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(ThemeData::font(TextRole::TitleMedium));
    title->setMinimumWidth(40);
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    first->addWidget(title, 0);
    // Appends to the first line, so the order of the calls below is the order on screen: owner or
    // role, then "Disabled", then the note about signing in. The stretch added after them keeps
    // the pills next to the name.
    auto pill = [&](const QString& text, const QColor& colour, const QString& icon = {}) {
        auto* p = new StatusPill(text, colour, icon, this);
        p->setObjectName(QStringLiteral("pill"));
        first->addWidget(p, 0, Qt::AlignVCenter);
    };
    // For the owner the "role" object is not read at all; the fixed word takes its place.
    if (owner)
        pill(QStringLiteral("Owner"), member_colors::owner(), QStringLiteral("verified_user"));
    else
        pill(member.value(QStringLiteral("role")).toObject().value(QStringLiteral("name")).toString(), member_colors::role(),
             QStringLiteral("verified_user"));
    if (disabled)
        pill(QStringLiteral("Disabled"), member_colors::disabled());
    if (member.value(QStringLiteral("mustChangePassword")).toBool())
        pill(QStringLiteral("Has not signed in yet"), member_colors::notSignedIn());
    first->addStretch(1);
    column->addLayout(first);
    column->addWidget(mutedLine(detailLine(member, m_state->branches()), QStringLiteral("details"), this));
    const QJsonValue lastLogin = member.value(QStringLiteral("lastLoginAt"));
    // The line is left out when the server sends null or nothing for a member's last sign-in.
    if (lastLogin.isString())
        column->addWidget(mutedLine(QStringLiteral("Last sign-in ") + Fmt::dateTime(lastLogin), QStringLiteral("lastLogin"), this));
    row->addLayout(column, 1);

    const auto me = m_state->session().userId();
    // A member without a userId reads as -1 instead of 0. When the session has no user id, no card
    // counts as the user's own.
    const bool self = me && member.value(QStringLiteral("userId")).toInteger(-1) == *me;
    // The owner's card and the user's own card get no menu, so people cannot disable themselves
    // here. On those cards menuButton() and menu() return null, which callers must expect.
    if (!owner && !self) {
        m_button = new QToolButton(this);
        m_button->setObjectName(QStringLiteral("options"));
        m_button->setToolTip(QStringLiteral("Options"));
        m_button->setAccessibleName(QStringLiteral("Options"));
        m_button->setAutoRaise(true);
        m_button->setIcon(Icons::icon(QStringLiteral("more_vert"), theme.colors.onSurfaceVariant, 20));
        m_menu = new QMenu(this);
        const QColor ink = theme.colors.onSurface;
        connect(m_menu->addAction(Icons::icon(QStringLiteral("edit"), ink, 18), QStringLiteral("Change role or branches")),
                &QAction::triggered, this, [this] { changeAccess(); });
        connect(m_menu->addAction(Icons::icon(QStringLiteral("key"), ink, 18), QStringLiteral("New temporary password")),
                &QAction::triggered, this, [this] { newPassword(); });
        // Icon and label follow the status the card was built with. toggleSignIn() reads the same
        // stored member, so it does what the label says.
        connect(m_menu->addAction(Icons::icon(disabled ? QStringLiteral("lock_open") : QStringLiteral("block"), ink, 18),
                                  disabled ? QStringLiteral("Enable sign-in") : QStringLiteral("Disable sign-in")),
                &QAction::triggered, this, [this] { toggleSignIn(); });
        // Opens the menu at the button's lower left corner. popup() returns at once, where exec()
        // would run a nested event loop during which the card could be deleted.
        connect(m_button, &QToolButton::clicked, this,
                [this] { m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height()))); });
        row->addWidget(m_button, 0, Qt::AlignTop);
    }
}

// Reloads only when the dialog answers true; closing it without an answer counts as not saved.
QCoro::Task<void> MemberCard::changeAccess() {
    auto alive = guard(this);
    // Copied into the coroutine because rebuilding the list may delete this card, and m_reload
    // with it, while the reload is still running.
    Loader::Reload reload = m_reload;
    const std::optional<bool> saved = co_await MemberDialog::open(this, m_member);
    if (alive && saved.value_or(false) && reload)
        co_await reload();
}

QCoro::Task<void> MemberCard::newPassword() {
    auto alive = guard(this);
    const QString path = m_state->b() + QStringLiteral("/team/") +
                         QString::number(m_member.value(QStringLiteral("id")).toInteger()) + QStringLiteral("/password");
    // The server is asked to send an e-mail only when the member has an address.
    const bool hasEmail = !m_member.value(QStringLiteral("email")).toString().isEmpty();
    const QJsonObject body{{QStringLiteral("sendEmail"), hasEmail}};
    // Name and salon are read together with the path, before the wait, so the credentials are
    // labelled with the salon the request was made for even if another one is opened meanwhile.
    const QString name = m_member.value(QStringLiteral("name")).toString();
    const QString business = m_state->salon().value(QStringLiteral("name")).toString();
    QJsonObject reply;
    try {
        reply = co_await m_state->api().post(path, body);
    } catch (...) {
        if (alive)
            showError(this, std::current_exception());
        co_return;
    }
    // The credentials dialog is opened from this card, so nothing is shown once the card has gone.
    if (!alive)
        co_return;
    const QJsonObject credentials = reply.value(QStringLiteral("credentials")).toObject();
    co_await showCredentials(this, credentials, name, business);
}

// Sends the opposite of the stored status: "disabled" becomes "active", anything else becomes
// "disabled". It asks nothing first. After a failure the error is shown and the list stays as it
// was, without a reload.
QCoro::Task<void> MemberCard::toggleSignIn() {
    auto alive = guard(this);
    const bool disabled = m_member.value(QStringLiteral("status")).toString() == QStringLiteral("disabled");
    const QString path = m_state->b() + QStringLiteral("/team/") + QString::number(m_member.value(QStringLiteral("id")).toInteger());
    const QJsonObject body{{QStringLiteral("status"), disabled ? QStringLiteral("active") : QStringLiteral("disabled")}};
    // A copy for the same reason as in changeAccess(): the card may go while the reload runs.
    Loader::Reload reload = m_reload;
    try {
        co_await m_state->api().patch(path, body);
    } catch (...) {
        if (alive)
            showError(this, std::current_exception());
        co_return;
    }
    if (alive && reload)
        co_await reload();
}

}  // namespace tavimo
