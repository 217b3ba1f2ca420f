#pragma once
// The "Settings" page: the salon's own settings in tabs, a column of tab entries on the left and the
// selected tab's content on the right. Which tabs a user sees follows only from their permissions in the
// open business, and the shell shows the page only when there is at least one.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace tavimo {

class ManagerState;
class PageScaffold;
class TabFade;

// One tab of the settings page. `label` also identifies the tab's content when tabs are switched.
struct SettingsTab {
    QString icon;   // Material Symbols name
    QString label;
    std::function<QWidget*(QWidget* parent)> content;
};

class SettingsScreen : public QWidget {
public:
    explicit SettingsScreen(QWidget* parent = nullptr);

    // The tabs the signed-in user may open in the open business, in their fixed order; empty with no
    // business open. Reads the permissions afresh on every call and makes no call.
    static QList<SettingsTab> tabsFor(const ManagerState& state);

    int selected() const { return m_selected; }
    // Selects the tab at `position` of the current list (an entry's click).
    void select(int position);
    // The content shown now (null on the "Nothing to change here" page).
    QWidget* content() const;
    QString contentLabel() const { return m_contentLabel; }

    static constexpr int columnWidth = 220;

private:
    void rebuild();
    void showEmpty();
    void rebuildEntries(const QList<SettingsTab>& tabs);

    ManagerState* m_state;
    int m_selected = 0;
    QVBoxLayout* m_layout;
    QPointer<PageScaffold> m_page;
    QPointer<QWidget> m_entries;
    QPointer<TabFade> m_fade;
    QString m_contentLabel;  // the label whose content shows; kept content survives a rebuild
    bool m_empty = false;
};

}  // namespace tavimo
