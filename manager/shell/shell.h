#pragma once
// The signed-in main window: the side bar (salon and branch switchers, "New walk-in", the destinations the
// user's permissions allow, notices, sync status, account) and the page area (banners, then the selected
// page). It owns the shortcuts Ctrl+1 to Ctrl+9 and Ctrl+N and takes the salon's brand colour.

#include "manager/shell/shell_destinations.h"
#include "manager/widgets/cross_fade.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QShortcut;
class QVBoxLayout;

namespace tavimo {

class AccountTile;
class DesktopShell;
class GradientButton;
class ManagerState;
class NoticesTile;
class ShellBanners;
class ShellWorkspace;
class SideNavItem;
class SyncStatusTile;

// Holds one page at a time; a new page cross-fades in while it slides up into place.
class PageSwitcher : public CrossFade {
public:
    static constexpr int durationMs = 260;

    explicit PageSwitcher(QWidget* parent = nullptr)
        : CrossFade(Motion{durationMs, /*easeOut=*/true, /*riseFraction=*/0.015}, parent) {
        setObjectName(QStringLiteral("pageArea"));
    }
};

class Shell : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideBarWidth = 256;

    // Opens the walk-in dialog over `context` and gives its answer: true when a walk-in was added, false
    // when it was kept as an offline draft, none when cancelled.
    using WalkInOpener = std::function<QCoro::Task<std::optional<bool>>(QWidget* context)>;
    // Until one is set, Ctrl+N and "New walk-in" open nothing.
    static void setWalkInOpener(WalkInOpener opener);
    // On: a shell made from then on builds its first page once its frame (the side bar) has been painted,
    // so the window shows the shell at once and the page comes in the next frame. The program turns it on;
    // off (as in tests), the page is there when the shell has been made.
    static void setFirstPageAfterFrame(bool on);

    explicit Shell(QWidget* parent = nullptr);
    ~Shell() override;

    const QList<ShellDestination>& visible() const { return m_visible; }
    int selectedPosition() const { return m_position; }
    // Selects a visible position (a click on an entry, a shortcut).
    void select(int position);
    QWidget* currentPage() const;
    // "<label>-<branch id>" of the page shown.
    QString pageKey() const { return m_pageKey; }

    QList<SideNavItem*> navItems() const { return m_items; }
    GradientButton* walkInButton() const { return m_walkIn; }
    ShellWorkspace* workspace() const { return m_workspace; }
    ShellBanners* banners() const { return m_banners; }
    NoticesTile* noticesTile() const { return m_notices; }
    SyncStatusTile* syncTile() const { return m_sync; }
    AccountTile* accountTile() const { return m_account; }
    DesktopShell* layoutView() const { return m_layout; }

    // Ctrl+N and "New walk-in": only for a user with "queue.manage"; a walk-in that was added selects the
    // second visible destination.
    QCoro::Task<void> walkIn();

signals:
    void pageReplaced(QWidget* page);

protected:
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void rebuildNav();
    void applyTheme();
    void updateWalkIn();
    void updateNotices();
    void updatePage();
    QWidget* emptyPage();

    QPointer<ManagerState> m_state;
    QList<ShellDestination> m_visible;
    QStringList m_navLabels;
    int m_position = 0;
    QString m_pageKey;
    bool m_pageAfterFrame = false;  // the first page waits for the side bar's first paint

    DesktopShell* m_layout = nullptr;
    QWidget* m_sideBar = nullptr;
    ShellWorkspace* m_workspace = nullptr;
    GradientButton* m_walkIn = nullptr;
    QWidget* m_nav = nullptr;
    QVBoxLayout* m_navLayout = nullptr;
    QScrollArea* m_navScroll = nullptr;
    QVBoxLayout* m_tilesLayout = nullptr;
    NoticesTile* m_notices = nullptr;
    SyncStatusTile* m_sync = nullptr;
    AccountTile* m_account = nullptr;
    ShellBanners* m_banners = nullptr;
    PageSwitcher* m_pages = nullptr;
    QList<SideNavItem*> m_items;
    QList<QShortcut*> m_digitKeys;
    QShortcut* m_walkInKey = nullptr;

    bool m_themed = false;
    std::optional<QColor> m_themeBrand;
    bool m_themeDark = false;
    bool m_walkInOpen = false;
};

}  // namespace tavimo
