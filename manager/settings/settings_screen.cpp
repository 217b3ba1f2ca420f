/*
 * Shows the settings page as a column of tab entries beside the content of the selected one. A
 * fixed rule table, filtered by the user's permissions in tabsFor, gives the tabs. Every change,
 * whether a click through select or a notice from the manager scope, ends in rebuild, which
 * corrects the selection, creates or replaces the page frame if needed and makes the entries anew.
 * The content is replaced only when its label changes, so what a user has typed survives a
 * rebuild. With no tab allowed, showEmpty takes the page's place.
 */
#include "manager/settings/settings_screen.h"

#include "manager/app_state.h"
#include "manager/customers/loyalty_settings.h"
#include "manager/front_desk/payments/card_machine_settings.h"
#include "manager/front_desk/payments/online_payment_settings.h"
#include "manager/manager_scope.h"
#include "manager/settings/branches_tab.h"
#include "manager/settings/branding_tab.h"
#include "manager/settings/links_tab.h"
#include "manager/settings/profile_tab.h"
#include "manager/settings/tab_fade.h"
#include "manager/widgets/page.h"
#include "theme/theme_scope.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// Gives a factory rather than a view, so a tab's widget is built only when the tab is opened.
template <typename View> std::function<QWidget*(QWidget*)> make() {
    return [](QWidget* parent) -> QWidget* { return new View(parent); };
}

struct TabRule {
    const char* icon;
    const char* label;
    // Holding one of these permissions is enough to get the tab.
    QList<const char*> anyOf;
    std::function<QWidget*(QWidget*)> content;
};

// The order here is the order on the page. Labels must stay unique, since rebuild tells one tab's
// content from another's by label alone.
const QList<TabRule>& tabRules() {
    static const QList<TabRule> rules = {
        {"storefront", "Salon", {"business.manage"}, make<ProfileTab>()},
        {"palette", "Branding", {"business.manage"}, make<BrandingTab>()},
        {"qr_code_2", "QR codes & links", {"business.manage", "queue.manage"}, make<LinksTab>()},
        {"account_tree", "Branches", {"business.manage", "branches.manage"}, make<BranchesTab>()},
        {"loyalty", "Loyalty & memberships", {"loyalty.manage"}, make<LoyaltySettings>()},
        {"payments", "Online payments", {"business.manage"}, make<OnlinePaymentSettings>()},
        {"point_of_sale", "Card machines", {"business.manage"}, make<CardMachineSettings>()},
    };
    return rules;
}

// One entry of the tab column: the icon and the label in semi-bold type; the selected one on the primary
// container colour.
class TabEntry : public QAbstractButton {
public:
    TabEntry(const SettingsTab& tab, bool selected, QWidget* parent) : QAbstractButton(parent), m_icon(tab.icon) {
        setText(tab.label);
        setAccessibleName(tab.label);
        setObjectName(QStringLiteral("settingsTab"));
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        // Hover makes Qt repaint the entry when the pointer enters or leaves, which the
        // underMouse() branch in paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::TabFocus);  // a click selects; the focus ring is for the keyboard
        setFixedHeight(44);
    }

    QSize sizeHint() const override { return {SettingsScreen::columnWidth, 44}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData& theme = ThemeScope::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        QColor fill = Qt::transparent;
        QColor ink = theme.colors.onSurfaceVariant;
        // The selected look comes before the hover look, so pointing at the selected entry changes
        // nothing.
        if (isChecked()) {
            fill = theme.colors.primaryContainer;
            ink = theme.colors.onPrimaryContainer;
        } else if (underMouse()) {
            fill = theme.colors.surfaceContainerHigh;
            ink = theme.colors.onSurface;
        }
        QPainterPath path;
        // The half-pixel inset keeps the one-pixel focus line inside the widget and on whole
        // pixels.
        path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), theme.radii.button, theme.radii.button);
        if (fill.alpha() > 0)
            p.fillPath(path, fill);
        if (hasFocus())
            p.strokePath(path, QPen(theme.colors.primary, 1));
        Icons::paint(p, QRectF(14, (height() - 20) / 2.0, 20, 20), m_icon, ink, isChecked());
        QFont font = ThemeData::font(TextRole::LabelLarge);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(ink);
        // Text starts at 46: the icon's left edge at 14, its width of 20 and a gap of 12. At the
        // column width of 220 this leaves 220 - 46 - 12 = 162 for the label, and a longer one is
        // elided.
        const QRect textBox = rect().adjusted(46, 0, -12, 0);
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    }

private:
    QString m_icon;
};

}  // namespace

// A user with only "queue.manage" gets the links tab alone, at position 0. Positions therefore
// refer to this filtered list, not to the rule table.
QList<SettingsTab> SettingsScreen::tabsFor(const ManagerState& state) {
    QList<SettingsTab> tabs;
    for (const TabRule& rule : tabRules()) {
        bool allowed = false;
        for (const char* permission : rule.anyOf)
            allowed = allowed || state.can(QLatin1String(permission));
        if (allowed)
            tabs.append({QLatin1String(rule.icon), QLatin1String(rule.label), rule.content});
    }
    return tabs;
}

SettingsScreen::SettingsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsScreen"));
    setAccessibleName(QStringLiteral("Settings"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The callback covers later changes; the call after it does the first build, which needs
    // m_state to be set already.
    m_state = &ManagerScope::of(this, [this] { rebuild(); });
    rebuild();
}

QWidget* SettingsScreen::content() const { return m_fade ? m_fade->current() : nullptr; }

// Any number may be passed: rebuild puts one outside the current list back to 0.
void SettingsScreen::select(int position) {
    m_selected = position;
    rebuild();
}

// Does nothing while the empty page is already up, so repeated notices do not replace it. Clearing
// the label makes the next allowed tab build its content afresh.
void SettingsScreen::showEmpty() {
    if (m_empty && m_page)
        return;
    // Deleting the page also deletes the entries and the fade area inside it. The members are
    // QPointers, so they turn null and content() then gives null.
    delete m_page;
    m_empty = true;
    m_contentLabel.clear();
    m_page = new PageScaffold(QStringLiteral("Settings"), {}, this);
    m_page->setBody(new EmptyState(QStringLiteral("lock"), QStringLiteral("Nothing to change here"),
                                   QStringLiteral("Your role has no salon settings.")));
    m_layout->addWidget(m_page);
    m_page->show();
}

void SettingsScreen::rebuild() {
    const QList<SettingsTab> tabs = tabsFor(*m_state);
    if (tabs.isEmpty()) {
        showEmpty();
        return;
    }
    // The list can shrink under a selection: with position 6 selected and one tab left, 6 >= 1 and
    // the first tab is taken.
    if (m_selected < 0 || m_selected >= tabs.size())
        m_selected = 0;
    // The frame is built on the first run and when coming back from the empty page; otherwise it
    // stays, and the content with it.
    if (m_empty || !m_page) {
        delete m_page;
        m_empty = false;
        m_page = new PageScaffold(QStringLiteral("Settings"),
                                  QStringLiteral("Your salon, its look, its links and its branches"), this);
        auto* body = new QWidget;
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, PageScaffold::margin);
        row->setSpacing(24);
        m_entries = new QWidget(body);
        m_entries->setFixedWidth(columnWidth);
        auto* column = new QVBoxLayout(m_entries);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        row->addWidget(m_entries, 0, Qt::AlignTop);
        m_fade = new TabFade(body);
        m_fade->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        row->addWidget(m_fade, 1);
        m_page->setBody(body);
        m_layout->addWidget(m_page);
        m_page->show();
        m_contentLabel.clear();
    }
    rebuildEntries(tabs);
    // The content is identified by its label: the same label keeps its view (and what is typed in it)
    // through a reload of the business; another label builds that tab afresh.
    const SettingsTab& tab = tabs.at(m_selected);
    if (tab.label != m_contentLabel || !m_fade->current()) {
        m_contentLabel = tab.label;
        m_fade->show(tab.content(m_fade));
    }
}

void SettingsScreen::rebuildEntries(const QList<SettingsTab>& tabs) {
    // The cast relies on rebuild having given m_entries a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(m_entries->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The entry that was clicked is among these, and its clicked signal is still being
            // delivered when select leads here. Deleting it at once would destroy the sender in
            // the middle of its signal, so it is hidden now and deleted later.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item, which is separate from its widget and must be deleted
        // too.
        delete item;
    }
    for (int i = 0; i < tabs.size(); ++i) {
        auto* entry = new TabEntry(tabs.at(i), i == m_selected, m_entries);
        // The captured position stays right because the entries are remade whenever the list is.
        connect(entry, &QAbstractButton::clicked, this, [this, i] { select(i); });
        column->addWidget(entry);
        entry->show();  // at once, not when the layout gets round to it
    }
}

}  // namespace tavimo
