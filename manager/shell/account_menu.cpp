/*
 * Runs the side bar's account tile and the menu that opens from it. The tile takes its name, role
 * and avatar from the ManagerState and redraws them whenever that state signals a change. A click
 * builds a fresh menu from the current session, role and theme mode, and its actions lead to the
 * profile and password dialogs, set the theme mode or start signing out. The dialogs are
 * coroutines opened on the shell widget rather than on the tile, and sign-out goes on only once
 * the user has confirmed it.
 */
#include "manager/shell/account_menu.h"

#include "api/session.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/shell/account_dialogs.h"
#include "offline/outbox.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_preference.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/icons.h"
#include "widgets/salon_avatar.h"
#include "widgets/sign_out.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace tavimo {

const QString AccountTile::unsyncedNote =
    QStringLiteral("Unsynced drafts stay on this computer and sync after you sign in again.");

namespace {

// A menu row of our own drawing (the red "Sign out"): the icon and the text in one colour, the menu's
// hover wash, and a click that triggers the action and closes the menu.
class MenuRow : public QWidget {
public:
    // `parent` has to be the QMenu itself: mouseReleaseEvent finds the menu to close through
    // parentWidget(). Under another parent the action would still trigger, but the menu would stay
    // open.
    MenuRow(QWidgetAction* action, QString icon, QString text, QColor colour, QWidget* parent)
        : QWidget(parent), m_action(action), m_icon(std::move(icon)), m_text(std::move(text)), m_colour(colour) {
        setAccessibleName(m_text);
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        setMinimumHeight(38);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        // The text starts 44 pixels from the left edge (4 of box inset plus 40), and its rectangle
        // is 52 narrower than the row. At text width + 64 that leaves 12 spare pixels, which
        // absorb the heavier weight used in paintEvent, since the width here is measured in the
        // normal one.
        return {fontMetrics().horizontalAdvance(m_text) + 64, 38};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
        // The wash depends on the pointer being over the row at paint time, so the enter and leave
        // handlers must each ask for a repaint.
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(tokens::withOpacity(m_colour, 0.10));
            p.drawRoundedRect(box, 8, 8);
        }
        Icons::paint(p, QRectF(box.left() + 8, (height() - 20) / 2.0, 20, 20), m_icon, m_colour);
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(m_colour);
        p.drawText(QRectF(box.left() + 40, 0, box.width() - 44, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }
    void enterEvent(QEnterEvent* e) override {
        QWidget::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent* e) override {
        QWidget::leaveEvent(e);
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release outside the row cancels the click, as with an ordinary button.
        if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
            return;
        // Copied to the stack because closing the menu starts its deletion (it is set to delete on
        // close), and the row and the action belong to it. The menu closes before the action
        // triggers, so a dialog opened by the action does not compete with an open pop-up.
        QPointer<QWidgetAction> action = m_action;
        if (auto* menu = qobject_cast<QMenu*>(parentWidget()))
            menu->close();
        if (action)
            action->trigger();
    }

private:
    QPointer<QWidgetAction> m_action;
    QString m_icon;
    QString m_text;
    QColor m_colour;
};

QWidget* menuHeader(const QString& name, const QString& detail, QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("accountHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(new SalonAvatar(name, {}, {}, 36, false, header), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    auto* nameLabel = new QLabel(name, header);
    nameLabel->setObjectName(QStringLiteral("accountName"));
    QFont bold = ThemeData::font(TextRole::TitleSmall);
    bold.setWeight(QFont::Bold);
    nameLabel->setFont(bold);
    column->addWidget(nameLabel);
    // Without a role or an email there is no second label, so the name stands alone instead of
    // above a blank line.
    if (!detail.isEmpty()) {
        auto* detailLabel = new QLabel(detail, header);
        detailLabel->setObjectName(QStringLiteral("accountDetail"));
        detailLabel->setFont(ThemeData::font(TextRole::BodySmall));
        detailLabel->setProperty("tone", QStringLiteral("muted"));
        column->addWidget(detailLabel);
    }
    row->addLayout(column, 1);
    return header;
}

QWidget* menuHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("themeHeading"));
    QFont f = ThemeData::font(TextRole::LabelSmall);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(f);
    label->setProperty("tone", QStringLiteral("muted"));
    label->setContentsMargins(14, 6, 14, 2);
    return label;
}

}  // namespace

AccountTile::AccountTile(ManagerState* state, QWidget* parent) : SideBarTile(parent), m_state(state) {
    setObjectName(QStringLiteral("accountTile"));
    setHint(QStringLiteral("Account and theme"));
    setTrailingIcon(QStringLiteral("unfold_more"));
    connect(this, &QAbstractButton::clicked, this, &AccountTile::openMenu);
    // A null state is tolerated: the tile then shows an empty title and the plain subtitle, and
    // openMenu does nothing.
    if (m_state)
        connect(m_state, &ManagerState::changed, this, &AccountTile::refresh);
    refresh();
}

// Empty while there is no state or no business context; callers treat that as "no role to show".
QString AccountTile::roleLabel() const {
    if (!m_state || !m_state->businessContext())
        return {};
    return Fmt::label(m_state->businessContext()->value(QLatin1String("myRole")).toString());
}

// Collects only the parts that exist and joins them afterwards, so a missing role or email leaves
// no stray separator.
QString AccountTile::headerDetail() const {
    QStringList parts;
    if (const QString role = roleLabel(); !role.isEmpty())
        parts << role;
    if (m_state && m_state->session().user()) {
        const QString email = m_state->session().user()->value(QLatin1String("email")).toString();
        if (!email.isEmpty())
            parts << email;
    }
    return parts.join(QStringLiteral(" · "));
}

void AccountTile::refresh() {
    const QString name = m_state ? m_state->session().displayName() : QString();
    setTitle(name);
    const QString role = roleLabel();
    setSubtitle(role.isEmpty() ? QStringLiteral("Account & theme") : role + QStringLiteral(" · account & theme"));
    setAccessibleName(QStringLiteral("Account and theme"));
    // The state can change without the name changing, so the avatar is rebuilt only for a new
    // name. The leadingView() test covers the first call, when an empty name would equal the still
    // empty m_shownName and no avatar would be made.
    if (!leadingView() || name != m_shownName) {
        m_shownName = name;
        setLeadingView(new SalonAvatar(name, {}, {}, 32, false));
    }
}

// Walks up the parents to the widget named "shell", so menus and dialogs belong to the page side
// of the window. Renaming that object would silently fall back to the tile itself.
QWidget* AccountTile::dialogContext() {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("shell"))
            return w;
    return this;
}

void AccountTile::openMenu() {
    if (!m_state)
        return;
    if (m_menu)
        m_menu->deleteLater();
    // The menu takes the page theme (light or dark), not the side bar's.
    auto* menu = new QMenu(dialogContext());
    menu->setObjectName(QStringLiteral("accountMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A pop-up is a window of its own: it does not inherit the font and palette of its parent.
    menu->setFont(menu->parentWidget()->font());
    menu->setPalette(menu->parentWidget()->palette());
    m_menu = menu;

    auto* header = new QWidgetAction(menu);
    header->setDefaultWidget(menuHeader(m_state->session().displayName(), headerDetail(), menu));
    header->setEnabled(false);
    menu->addAction(header);
    menu->addSeparator();

    // Looked up through the menu, whose parent is already set, so the icon colour follows the page
    // theme. The icons are made in that colour here, and a menu opened after a theme change gets
    // new ones.
    const ThemeData& theme = ThemeScope::of(menu);
    const QColor iconColour = theme.colors.onSurfaceVariant;
    QAction* profile = menu->addAction(Icons::icon(QStringLiteral("person"), iconColour, 20), QStringLiteral("My profile"));
    // The returned task is dropped; a QCoro task starts at once and runs on without being awaited.
    connect(profile, &QAction::triggered, this, [this] { openProfile(); });
    QAction* password = menu->addAction(Icons::icon(QStringLiteral("lock"), iconColour, 20), QStringLiteral("Change password"));
    connect(password, &QAction::triggered, this, [this] { openPassword(); });
    menu->addSeparator();

    auto* heading = new QWidgetAction(menu);
    heading->setDefaultWidget(menuHeading(QStringLiteral("THEME"), menu));
    // Disabled so that the caption cannot be chosen like an entry.
    heading->setEnabled(false);
    menu->addAction(heading);
    auto* modes = new QActionGroup(menu);
    modes->setExclusive(true);
    const std::pair<ThemeMode, QString> choices[] = {{ThemeMode::System, QStringLiteral("Follow Windows")},
                                                     {ThemeMode::Light, QStringLiteral("Light")},
                                                     {ThemeMode::Dark, QStringLiteral("Dark")}};
    const ThemeMode current = m_state->theme().mode();
    for (const auto& [mode, label] : choices) {
        QAction* action = menu->addAction(label);
        action->setCheckable(true);
        // setChecked emits toggled but not triggered, so marking the current mode does not set the
        // theme again.
        action->setChecked(mode == current);
        modes->addAction(action);
        // Captured by value because popup() returns at once: the action fires after `choices` has
        // gone out of scope.
        const ThemeMode chosen = mode;
        connect(action, &QAction::triggered, this, [this, chosen] {
            if (m_state)
                m_state->theme().set(chosen);
        });
    }
    menu->addSeparator();

    auto* signOutAction = new QWidgetAction(menu);
    signOutAction->setText(QStringLiteral("Sign out"));
    signOutAction->setDefaultWidget(
        new MenuRow(signOutAction, QStringLiteral("logout"), QStringLiteral("Sign out"), QColor::fromRgba(tokens::error), menu));
    connect(signOutAction, &QAction::triggered, this, [this] { signOut(); });
    menu->addAction(signOutAction);

    // Over the tile, 8 pixels above it, at least as wide as the tile.
    menu->setMinimumWidth(width());
    const QSize size = menu->sizeHint();
    // The offset is in tile coordinates: a menu 300 pixels high starts at y = -308, so its bottom
    // edge lies at -8.
    menu->popup(mapToGlobal(QPoint(0, -size.height() - 8)));
}

QCoro::Task<void> AccountTile::openProfile() {
    co_await showProfileDialog(dialogContext());
}

QCoro::Task<void> AccountTile::openPassword() {
    co_await showChangePasswordDialog(dialogContext());
}

QCoro::Task<void> AccountTile::signOut() {
    auto alive = guard(this);
    // A local guarded pointer lives in the coroutine frame, so the code after the confirmation
    // need not read a member of the tile.
    QPointer<ManagerState> state = m_state;
    if (!state)
        co_return;
    // With nothing pending the note is empty; from one pending entry on, the confirmation carries
    // the text about unsynced drafts.
    const QString note = state->outbox().pending() >= 1 ? unsyncedNote : QString();
    const bool leave = co_await confirmSignOut(dialogContext(), note);
    // The shell (and this tile) may be gone by now; the state is what signs out.
    if (!leave || !state)
        co_return;
    try {
        co_await state->signOut();
    } catch (...) {
        // Signing out locally does not fail; a failure of anything else leaves the user signed in.
    }
}

}  // namespace tavimo
