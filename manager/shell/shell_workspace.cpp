/*
 * Builds the salon card from ManagerState and opens its two switcher menus. refresh() condenses
 * what the card shows into one string, signature(), and calls build() only when that string
 * differs from the last one; build() then replaces the whole content widget. The menus are made
 * anew at each opening and hand the choice to the state, not to the card, so the card shows it at
 * the next refresh(). The buttons paint themselves for the dark side bar and share their hover
 * handling in one base class.
 */
#include "manager/shell/shell_workspace.h"

#include "api/json_fields.h"
#include "api/session.h"
#include "manager/app_state.h"
#include "manager/widgets/share.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/icons.h"
#include "widgets/plain_text.h"
#include "widgets/salon_avatar.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tavimo {
namespace {

QColor white(qreal opacity) { return tokens::withOpacity(QColor::fromRgba(tokens::white), opacity); }

// Names stay on one line whatever the service sent: a line break reads as a space.
QString oneLine(QString text) {
    // Compiled once and reused. Characters are matched singly, so a "\r\n" pair becomes two
    // spaces. The last two are Unicode's line and paragraph separators, which text layout also
    // breaks at.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]"));
    return text.replace(breaks, QStringLiteral(" "));
}

// A failure of the switch leaves the open salon as it was; nothing is shown.
QCoro::Task<void> openQuietly(QPointer<ManagerState> state, qint64 id) {
    // The by-value pointer lives in the coroutine, so the menu that started it may be gone before
    // the switch finishes. The menu action drops the task, which is why exceptions stop here.
    if (!state)
        co_return;
    try {
        co_await state->openBusiness(id);
    } catch (...) {
    }
}

// A button drawn by its own paint code: the theme's button look does not belong on the dark side bar.
class PaintedButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // The subclasses read m_hovered in their paint code, so a change of it needs update() to
    // become visible.
    void enterEvent(QEnterEvent* e) override {
        QPushButton::enterEvent(e);
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent* e) override {
        QPushButton::leaveEvent(e);
        m_hovered = false;
        update();
    }
    bool m_hovered = false;
};

// The salon's name with an up-and-down mark: opens the salon switcher. The name is painted, never the
// button's text, so an "&" in it is no shortcut key.
class SalonNameButton : public PaintedButton {
public:
    SalonNameButton(const QString& name, QWidget* parent) : PaintedButton(parent), m_name(oneLine(name)) {
        setCursor(Qt::PointingHandCursor);
        // Without focus a click leaves the keyboard focus where it was, for instance in a field of
        // the page; the Tab key passes the button by as well.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The fixed vertical policy makes this height binding, while the width grows with the row and
    // may shrink to the minimum hint.
    QSize sizeHint() const override { return {120, 22}; }
    QSize minimumSizeHint() const override { return {40, 22}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = ThemeData::font(TextRole::TitleSmall);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        const int markWidth = 16;
        // Space is kept for the mark and a gap of 2: a width of 200 leaves 182 for the name. A
        // full-length name then puts the mark at 184 to 200, just inside the button. qMax keeps a
        // very narrow button from giving a negative width.
        const int room = qMax(0, width() - markWidth - 2);
        const QString shown = elideWithTooltip(this, p.fontMetrics(), m_name, room, QStringLiteral("Switch salon"));
        // The shortened text is measured, not the full name, so the mark follows directly behind
        // what is really drawn.
        const int textWidth = p.fontMetrics().horizontalAdvance(shown);
        p.setPen(white(m_hovered ? 1.0 : 0.95));
        p.drawText(QRect(0, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        Icons::paint(p, QRectF(textWidth + 2, (height() - markWidth) / 2.0, markWidth, markWidth),
                     QStringLiteral("unfold_more"), white(m_hovered ? 0.9 : 0.6));
    }

private:
    QString m_name;
};

// The branch field: a dark rounded box with a place mark, the branch's name and a down mark. The name is
// painted, never the button's text, so an "&" in it is no shortcut key.
class BranchField : public PaintedButton {
public:
    BranchField(const QString& name, QWidget* parent) : PaintedButton(parent), m_name(oneLine(name)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, 36}; }
    QSize minimumSizeHint() const override { return {80, 36}; }

protected:
    void paintEvent(QPaintEvent*) override {
        // Read at each paint, so the place mark follows a new brand colour without the card being
        // rebuilt.
        const QColor primary = ThemeScope::of(this).colors.primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen of width 1 is centred on its path. The half-pixel inset puts the outline on whole
        // pixels and keeps its outer half from being clipped at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(tokens::withOpacity(QColor(0, 0, 0), m_hovered ? 0.36 : 0.28));
        p.setPen(QPen(white(m_hovered ? 0.14 : 0.08), 1));
        p.drawRoundedRect(box, 10, 10);
        Icons::paint(p, QRectF(10, (height() - 18) / 2.0, 18, 18), QStringLiteral("location_on"), primary, true);
        Icons::paint(p, QRectF(width() - 28, (height() - 18) / 2.0, 18, 18), QStringLiteral("keyboard_arrow_down"),
                     white(0.7));
        QFont f = ThemeData::font(TextRole::LabelLarge);
        p.setFont(f);
        p.setPen(white(0.92));
        // The left 34 are the margin of 10, the mark of 18 and a gap of 6; the right 32 are the
        // down mark with its margin, 28, and a gap of 4. A field 200 wide leaves 134 for the name.
        const QRect textRect(34, 0, qMax(0, width() - 34 - 32), height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   elideWithTooltip(this, p.fontMetrics(), m_name, textRect.width(), QStringLiteral("Switch branch")));
    }

private:
    QString m_name;
};

// A round icon button on the dark side bar.
class SideIconButton : public PaintedButton {
public:
    SideIconButton(QString icon, const QString& label, QWidget* parent) : PaintedButton(parent), m_icon(std::move(icon)) {
        // The button has no text, so the label has to serve as both the tooltip and the name for
        // screen readers.
        setToolTip(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(30, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(white(0.10));
            p.drawEllipse(QRectF(rect()));
        }
        // The icon of 18 sits centred in the fixed size of 30, with 6 on each side; a new button
        // size needs a new offset here.
        Icons::paint(p, QRectF(6, 6, 18, 18), m_icon, white(m_hovered ? 0.95 : 0.7));
    }

private:
    QString m_icon;
};

// Makes a one-line label that shortens its text when space runs out. The colour goes in through a
// changed copy of the label's palette, as the text colour of a light page would be unreadable on
// the dark side bar.
QLabel* whiteLabel(const QString& text, TextRole role, int weight, qreal opacity, QWidget* parent) {
    auto* label = new ElidedLabel(oneLine(text), parent);
    QFont f = ThemeData::font(role);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, white(opacity));
    label->setPalette(pal);
    return label;
}

}  // namespace

ShellWorkspace::ShellWorkspace(ManagerState* state, QWidget* menuParent, QWidget* parent)
    : ChromeCard(12, parent), m_state(state), m_menuParent(menuParent) {
    setObjectName(QStringLiteral("workspace"));
    // No content exists yet, so this first call builds the card even when the state is null.
    refresh();
}

// The first link entry for the selected branch decides. If its address is empty the search stops
// and the salon's own link is tried, so a later entry for the same branch is not looked at. The
// branch id is known to be set inside the loop, so an entry without a readable id cannot match it.
std::optional<QString> ShellWorkspace::salonPage(const ManagerState& state) {
    if (const auto branchId = state.branchId(); branchId && state.businessContext()) {
        for (const QJsonValue& entry : state.businessContext()->value(QLatin1String("links")).toArray()) {
            const QJsonObject link = entry.toObject();
            if (json::id(link.value(QLatin1String("branchId"))) == branchId) {
                const QString url = link.value(QLatin1String("url")).toString();
                if (!url.isEmpty())
                    return url;
                break;
            }
        }
    }
    const QString link = state.salon().value(QLatin1String("link")).toString();
    if (!link.isEmpty())
        return link;
    return std::nullopt;
}

// Gives a compact JSON text of the values the card depends on. JSON quotes the names, so a comma
// or bracket in one cannot make two different states look alike. A value newly shown by build()
// must be added here too, or its change will not reach the card.
QString ShellWorkspace::signature() const {
    if (!m_state)
        return {};
    const ManagerState& s = *m_state;
    QJsonArray businesses;
    for (const QJsonObject& b : s.session().businesses())
        businesses.append(QJsonArray{b.value(QLatin1String("id")), b.value(QLatin1String("name"))});
    QJsonArray branches;
    for (const QJsonObject& b : s.branches())
        branches.append(QJsonArray{b.value(QLatin1String("id")), b.value(QLatin1String("name"))});
    const QJsonObject salon = s.salon();
    // The order has no meaning but must stay the same between calls. Having no branch is written
    // as -1, and no public page as an empty string.
    const QJsonArray all{salon.value(QLatin1String("id")),       salon.value(QLatin1String("name")),
                         salon.value(QLatin1String("logoUrl")),  salon.value(QLatin1String("brandColor")),
                         s.session().displayName(),              businesses,
                         branches,                               s.branchId() ? double(*s.branchId()) : -1.0,
                         salonPage(s).value_or(QString())};
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

void ShellWorkspace::refresh() {
    const QString now = signature();
    // A null state gives an empty signature, equal to the initial m_signature. The test of
    // m_content makes sure the first build still happens.
    if (m_content && now == m_signature)
        return;
    m_signature = now;
    build();
}

void ShellWorkspace::build() {
    // Deletion waits for the event loop, because a rebuild may be running inside a signal from one
    // of the old buttons.
    if (m_content)
        m_content->deleteLater();
    // The buttons are children of the old content and go with it. They are cleared before the
    // early return below and before the optional ones are decided, so the getters give null for a
    // button this build does not make.
    m_salonSwitch = m_branchSwitch = m_pageButton = nullptr;
    m_content = new QWidget(this);
    body()->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Without a state the card stays empty, yet it counts as built, so refresh() does not repeat
    // the work.
    if (!m_state)
        return;
    const ManagerState& s = *m_state;
    const QJsonObject salon = s.salon();
    const QString name = salon.value(QLatin1String("name")).toString();

    auto* salonRow = new QHBoxLayout();
    salonRow->setSpacing(10);
    salonRow->addWidget(new SalonAvatar(name, salon.value(QLatin1String("logoUrl")).toString(),
                                        salon.value(QLatin1String("brandColor")).toString(), 38, true, m_content),
                        0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(1);
    // With one salon there is nothing to switch to, so the name is a plain label and m_salonSwitch
    // stays null, which openSalonMenu() relies on.
    if (s.session().businesses().size() >= 2) {
        m_salonSwitch = new SalonNameButton(name, m_content);
        m_salonSwitch->setObjectName(QStringLiteral("salonSwitch"));
        m_salonSwitch->setToolTip(QStringLiteral("Switch salon"));
        m_salonSwitch->setAccessibleName(QStringLiteral("Switch salon"));
        connect(m_salonSwitch, &QPushButton::clicked, this, &ShellWorkspace::openSalonMenu);
        names->addWidget(m_salonSwitch);
    } else {
        auto* label = whiteLabel(name, TextRole::TitleSmall, QFont::Bold, 0.95, m_content);
        label->setObjectName(QStringLiteral("salonName"));
        names->addWidget(label);
    }
    auto* user = whiteLabel(s.session().displayName(), TextRole::BodySmall, QFont::Normal, 0.55, m_content);
    user->setObjectName(QStringLiteral("userName"));
    names->addWidget(user);
    // The stretch gives the names the spare width, which pushes the page button to the right edge.
    salonRow->addLayout(names, 1);
    if (const std::optional<QString> page = salonPage(s)) {
        m_pageButton = new SideIconButton(QStringLiteral("open_in_new"), QStringLiteral("Open my salon page"), m_content);
        m_pageButton->setObjectName(QStringLiteral("salonPage"));
        // The handler needs its own copy, as `page` ends with this block. The address cannot go
        // stale over a refresh(): it is part of the signature, so a new one makes a new button.
        const QString address = *page;
        connect(m_pageButton, &QPushButton::clicked, this, [this, address] { openLink(this, address); });
        salonRow->addWidget(m_pageButton, 0, Qt::AlignVCenter);
    }
    column->addLayout(salonRow);

    // With no branch selected the field shows a prompt in place of a name and still opens the
    // branch menu.
    const std::optional<QJsonObject> branch = s.branch();
    const QString branchName =
        branch ? branch->value(QLatin1String("name")).toString() : QStringLiteral("Choose a branch");
    m_branchSwitch = new BranchField(branchName, m_content);
    m_branchSwitch->setObjectName(QStringLiteral("branchSwitch"));
    m_branchSwitch->setToolTip(QStringLiteral("Switch branch"));
    m_branchSwitch->setAccessibleName(QStringLiteral("Switch branch"));
    connect(m_branchSwitch, &QPushButton::clicked, this, &ShellWorkspace::openBranchMenu);
    column->addWidget(m_branchSwitch);
}

// Shows a freshly made menu below the button that opened it. It returns at once, so callers must
// connect their actions beforehand and may not expect a choice when it comes back.
void ShellWorkspace::popup(QMenu* menu, QWidget* under) {
    // At most one switcher menu stays open. m_menu is a QPointer, so it turns null by itself once
    // a closed menu has been deleted.
    if (m_menu)
        m_menu->close();
    m_menu = menu;
    // A new menu is made for each opening; without this the closed ones would pile up under their
    // parent.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A pop-up is a window of its own: it does not inherit the font and palette of its parent.
    if (QWidget* parent = menu->parentWidget()) {
        menu->setFont(parent->font());
        menu->setPalette(parent->palette());
    }
    // The menu is at least as wide as its button and opens 4 pixels below it. A longer name can
    // still widen it.
    menu->setMinimumWidth(under->width());
    // No exec(): the menu opens and the choice arrives through its actions.
    menu->popup(under->mapToGlobal(QPoint(0, under->height() + 4)));
}

// Lists the session's salons with a check mark on the open one. It can be called from outside too,
// so it does nothing when the card has no salon switcher.
void ShellWorkspace::openSalonMenu() {
    if (!m_state || !m_salonSwitch)
        return;
    // The page widget lends the menu its look; if that widget has been destroyed, the card itself
    // takes over as parent.
    auto* menu = new QMenu(m_menuParent ? m_menuParent.data() : this);
    menu->setObjectName(QStringLiteral("salonMenu"));
    const std::optional<qint64> open = m_state->businessId();
    QPointer<ManagerState> state = m_state;
    for (const QJsonObject& business : m_state->session().businesses()) {
        const std::optional<qint64> id = json::id(business.value(QLatin1String("id")));
        // An entry without a readable id could not be opened, so it is left out.
        if (!id)
            continue;
        // Menu text treats "&" as the mark of a shortcut key, unlike the painted names, so "Cut &
        // Curl" would lose its "&" without the escape.
        QAction* action = menu->addAction(escapeMnemonics(oneLine(business.value(QLatin1String("name")).toString())));
        action->setCheckable(true);
        // `id` is set here, so with no salon open the comparison is false for each entry and
        // nothing is checked.
        action->setChecked(id == open);
        const qint64 chosen = *id;
        // The menu is the connection's context and the lambda holds only the guarded state and the
        // id. The card can therefore be rebuilt while the menu is open without upsetting the
        // choice.
        connect(action, &QAction::triggered, menu, [state, chosen] { openQuietly(state, chosen); });
    }
    popup(menu, m_salonSwitch);
}

// Built like the salon menu, but from the state's branches. The branch field exists whenever the
// card was built with a state, even for a single branch.
void ShellWorkspace::openBranchMenu() {
    if (!m_state || !m_branchSwitch)
        return;
    auto* menu = new QMenu(m_menuParent ? m_menuParent.data() : this);
    menu->setObjectName(QStringLiteral("branchMenu"));
    const std::optional<qint64> selected = m_state->branchId();
    QPointer<ManagerState> state = m_state;
    for (const QJsonObject& branch : m_state->branches()) {
        const std::optional<qint64> id = json::id(branch.value(QLatin1String("id")));
        if (!id)
            continue;
        QAction* action = menu->addAction(escapeMnemonics(oneLine(branch.value(QLatin1String("name")).toString())));
        action->setCheckable(true);
        action->setChecked(id == selected);
        const qint64 chosen = *id;
        // The state can go away while the menu is open, so it is tested at the moment of the
        // choice. selectBranch() is called directly here, with no coroutine around it to make that
        // test.
        connect(action, &QAction::triggered, menu, [state, chosen] {
            if (state)
                state->selectBranch(chosen);
        });
    }
    popup(menu, m_branchSwitch);
}

}  // namespace tavimo
