/*
 * Lists the business's roles as cards that fold open, and lets permitted users create, change and
 * delete them. RolesView loads one reply holding both the roles and the permission catalogue, and
 * hands each RoleCard its role, the catalogue and the loader's reload callback. A card uses the
 * catalogue to group its chips and to fill RoleDialog. No card alters its own role after a change:
 * a successful save or delete calls reload, which fetches the list again.
 */
#include "manager/staff/roles_view.h"

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/role_dialog.h"
#include "manager/widgets/business_loader.h"
#include "manager/widgets/page.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/brand.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/scroll_column.h"
#include "widgets/section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// The button shows an icon without text, so the tip also serves as its accessible name. In lower
// case it becomes the object name: "Edit" gives "edit".
QToolButton* iconButton(const QString& icon, const QString& tip, const QColor& colour, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(tip.toLower());
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setIcon(Icons::icon(icon, colour, 20));
    return button;
}

}  // namespace

RolesView::RolesView(QWidget* parent) : QWidget(parent) {
    ManagerState* state = &ManagerScope::read(this);
    // The builder captures the state pointer and not the view, and it runs for a reply, so the
    // permission check inside it reflects the moment the list is built.
    m_loader = fillWithBusinessGet(
        this, QStringLiteral("/roles"),
        [state](QWidget* parentView, const QJsonObject& reply, Loader::Reload reload) -> QWidget* {
            const QJsonArray groups = reply.value(QStringLiteral("groups")).toArray();
            auto* scroll = new ScrollColumn(parentView);
            QWidget* list = scroll->content();
            QVBoxLayout* column = scroll->column();

            auto* intro = new QLabel(QStringLiteral("Make roles like \"Senior stylist\" or \"Branch accountant\" with exactly "
                                                    "the permissions they need. The system roles below are fixed."));
            intro->setWordWrap(true);
            intro->setProperty("tone", QStringLiteral("muted"));
            QPushButton* add = nullptr;
            // Without the permission add stays null and the section gets no button.
            if (state->can(QStringLiteral("roles.manage"))) {
                add = new QPushButton(QStringLiteral("New role"));
                add->setObjectName(QStringLiteral("newRole"));
                add->setIcon(Icons::icon(QStringLiteral("add"), ThemeScope::of(parentView).colors.onPrimary, 18));
                // The list is the connection's context, so the handler goes when the list does.
                // The catalogue and the reload callback are copied into it.
                QObject::connect(add, &QPushButton::clicked, list, [list, groups, reload] {
                    // This lambda is a coroutine and captures nothing on purpose. Captures live in
                    // the lambda object, which is gone after the first suspension, while
                    // parameters taken by value are kept in the coroutine's own frame.
                    [](QWidget* context, QJsonArray catalogue, Loader::Reload again) -> QCoro::Task<void> {
                        auto alive = guard(context);
                        const std::optional<bool> saved = co_await RoleDialog::open(context, std::nullopt, catalogue);
                        // A dialog closed without saving gives no value or false, and the list is
                        // left as it is.
                        if (alive && saved.value_or(false))
                            co_await again();
                    }(list, groups, reload);
                });
            }
            column->addWidget(new Section(QStringLiteral("Custom roles"), intro, add, 16, list));
            column->addSpacing(4);
            int position = 0;
            for (const QJsonValue& role : reply.value(QStringLiteral("roles")).toArray())
                column->addWidget(Entrance::indexed(position++, new RoleCard(role.toObject(), groups, reload, list), list));
            // Takes up the spare height, so a short list stays at the top.
            column->addStretch(1);
            return scroll;
        });
}

// Twelve codes and 4 members read "12 permissions · 4 people". The count comes from the role's own
// codes, so it can be higher than the number of chips when the catalogue does not list some of
// them. A missing field counts as 0.
QString RoleCard::subtitle(const QJsonObject& role) {
    QString text = QString::number(role.value(QStringLiteral("permissions")).toArray().size()) +
                   QStringLiteral(" permissions · ") + QString::number(role.value(QStringLiteral("members")).toInteger()) +
                   QStringLiteral(" people");
    if (role.value(QStringLiteral("system")).toBool())
        text += QStringLiteral(" · system role");
    return text;
}

// Builds the header and the folded body in one go. The chips exist from the start, and setOpen
// only shows or hides them.
RoleCard::RoleCard(const QJsonObject& role, const QJsonArray& groups, Loader::Reload reload, QWidget* parent)
    : QFrame(parent), m_role(role), m_groups(groups), m_reload(std::move(reload)) {
    m_state = &ManagerScope::read(parent ? parent : this);
    const ThemeData& theme = ThemeScope::of(parent ? parent : this);
    const bool system = role.value(QStringLiteral("system")).toBool();
    setObjectName(QStringLiteral("roleCard"));
    setAccessibleName(role.value(QStringLiteral("name")).toString());
    setProperty("card", true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(14);
    auto* icon = new QLabel(m_header);
    icon->setPixmap(Icons::pixmap(system ? QStringLiteral("shield") : QStringLiteral("tune"), theme.colors.primary, 24));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(role.value(QStringLiteral("name")).toString(), m_header);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ThemeData::font(TextRole::TitleMedium));
    texts->addWidget(title);
    auto* sub = new QLabel(subtitle(role), m_header);
    sub->setObjectName(QStringLiteral("subtitle"));
    sub->setFont(ThemeData::font(TextRole::BodySmall));
    sub->setProperty("tone", QStringLiteral("muted"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    // System roles get neither button, whatever the user may do; other roles need the permission
    // as well.
    if (!system && m_state->can(QStringLiteral("roles.manage"))) {
        QToolButton* edit = iconButton(QStringLiteral("edit"), QStringLiteral("Edit"), theme.colors.onSurfaceVariant, m_header);
        QToolButton* del = iconButton(QStringLiteral("delete"), QStringLiteral("Delete"), theme.colors.onSurfaceVariant, m_header);
        runOnPress(edit, [this] { return this->edit(); });
        // The task that remove() returns is dropped here, and the coroutine runs on by itself. It
        // therefore has to catch and show a failed delete on its own.
        connect(del, &QToolButton::clicked, this, [this] { remove(); });
        row->addWidget(edit);
        row->addWidget(del);
    }
    m_chevron = iconButton(QStringLiteral("keyboard_arrow_down"), QStringLiteral("Show permissions"),
                           theme.colors.onSurfaceVariant, m_header);
    // The button accepts its own mouse events, so a click on it toggles once and does not reach
    // mouseReleaseEvent, which would toggle the card back.
    connect(m_chevron, &QToolButton::clicked, this, [this] { setOpen(!m_open); });
    row->addWidget(m_chevron);
    column->addWidget(m_header);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("permissions"));
    auto* lines = new QVBoxLayout(m_body);
    lines->setContentsMargins(16, 0, 16, 16);
    lines->setSpacing(8);
    QStringList held;
    for (const QJsonValue& code : role.value(QStringLiteral("permissions")).toArray())
        held << code.toString();
    const QString compact = QStringLiteral("QPushButton { font-size: 12px; padding: 0px 10px; min-height: 24px; "
                                           "max-height: 24px; border-radius: 12px; }");
    // Groups and chips follow the catalogue's order, not the role's. With a role holding a, b and
    // x, a group listing a, b and c shows two chips, a group listing none of them is left out, and
    // x gets no chip if no group lists it.
    for (const QJsonValue& value : groups) {
        const QJsonObject group = value.toObject();
        QList<QJsonObject> mine;
        for (const QJsonValue& entry : group.value(QStringLiteral("permissions")).toArray())
            if (held.contains(entry.toObject().value(QStringLiteral("code")).toString()))
                mine.append(entry.toObject());
        if (mine.isEmpty())
            continue;
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* name = new QLabel(group.value(QStringLiteral("name")).toString(), m_body);
        name->setFixedWidth(130);
        name->setFont(ThemeData::font(TextRole::LabelMedium));
        line->addWidget(name, 0, Qt::AlignTop);
        auto* chips = new QWidget(m_body);
        auto* flow = new FlowLayout(chips, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QJsonObject& permission : mine) {
            auto* chip = new Chip(permission.value(QStringLiteral("code")).toString(), chips, QStringLiteral("permissionChip"), false);
            chip->setToolTip(permission.value(QStringLiteral("description")).toString());
            chip->setStyleSheet(compact);
            chip->setFocusPolicy(Qt::NoFocus);
            flow->addWidget(chip);
        }
        line->addWidget(chips, 1);
        lines->addLayout(line);
    }
    // Matches m_open, which starts false.
    m_body->hide();
    column->addWidget(m_body);
}

// Sets the flag, the body and the arrow together from the argument, so calling it twice with the
// same value does no harm. Change the state through here, or the three drift apart.
void RoleCard::setOpen(bool open) {
    m_open = open;
    m_body->setVisible(open);
    const ThemeData& theme = ThemeScope::of(this);
    m_chevron->setIcon(Icons::icon(open ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"),
                                   theme.colors.onSurfaceVariant, 20));
}

// The header and its labels do not handle the mouse, so their releases arrive here in the card's
// coordinates, the same ones m_header->geometry() uses. A release over the open body does not fold
// the card, and neither does one dragged off the header.
void RoleCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_header->geometry().contains(event->position().toPoint()))
        setOpen(!m_open);
    QFrame::mouseReleaseEvent(event);
}

// Opens the dialog on copies of the role and the catalogue, and refreshes the list once it reports
// a save.
QCoro::Task<void> RoleCard::edit() {
    auto alive = guard(this);
    // Copied into the coroutine because a reload may delete this card, and m_reload with it, while
    // the callback is still being awaited.
    Loader::Reload reload = m_reload;
    const std::optional<bool> saved = co_await RoleDialog::open(this, m_role, m_groups);
    if (alive && saved.value_or(false) && reload)
        co_await reload();
}

// Sends the DELETE for this role, for example to /roles/7 under the business path. A failure is
// shown and ends here without a reload, so the card stays in the list.
QCoro::Task<void> RoleCard::remove() {
    auto alive = guard(this);
    Loader::Reload reload = m_reload;
    const QString path = m_state->b() + QStringLiteral("/roles/") + QString::number(m_role.value(QStringLiteral("id")).toInteger());
    try {
        co_await m_state->api().del(path);
    } catch (...) {
        // The card may have been closed during the request, and then there is no widget to show
        // the error on.
        if (alive)
            showError(this, std::current_exception());
        co_return;
    }
    // Outside the try block, so an error from the reload is not reported as a failed delete.
    if (alive && reload)
        co_await reload();
}

}  // namespace tavimo
