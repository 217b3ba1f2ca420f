#include "manager/shell/shell.h"

#include "api/session.h"
#include "desktop/shell_layout.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/shell/account_menu.h"
#include "manager/shell/notices_panel.h"
#include "manager/shell/shell_banners.h"
#include "manager/shell/shell_workspace.h"
#include "manager/shell/sync_status.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_preference.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/brand.h"
#include "widgets/empty_state.h"

#include <QFrame>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace tavimo {
namespace {

Shell::WalkInOpener g_walkInOpener;
bool g_firstPageAfterFrame = false;

// A thin line between the tiles at the foot of the side bar.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(8, 4, width() - 16, 1), tokens::withOpacity(QColor(Qt::white), 0.08));
    }
};

}  // namespace

// ---- Shell

void Shell::setWalkInOpener(WalkInOpener opener) { g_walkInOpener = std::move(opener); }
void Shell::setFirstPageAfterFrame(bool on) { g_firstPageAfterFrame = on; }

Shell::Shell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shell"));
    setFocusPolicy(Qt::StrongFocus);
    m_state = &ManagerScope::of(this, [this] { rebuild(); });

    // Side bar, top to bottom: salon card, walk-in, navigation (scrolls), the tiles.
    m_sideBar = new QWidget();
    if (g_firstPageAfterFrame) {
        m_pageAfterFrame = true;
        m_sideBar->installEventFilter(this);
    }
    auto* side = new QVBoxLayout(m_sideBar);
    side->setContentsMargins(12, 10, 12, 12);
    side->setSpacing(10);
    m_workspace = new ShellWorkspace(m_state, this, m_sideBar);
    side->addWidget(m_workspace);
    m_walkIn = new GradientButton(QStringLiteral("New walk-in"), m_sideBar);
    m_walkIn->setObjectName(QStringLiteral("newWalkIn"));
    m_walkIn->setIconName(QStringLiteral("person_add"));
    m_walkIn->setButtonHeight(42);
    m_walkIn->setExpand(true);
    m_walkIn->setFocusPolicy(Qt::NoFocus);
    connect(m_walkIn, &QAbstractButton::clicked, this, [this] { walkIn(); });
    side->addWidget(m_walkIn);

    m_navScroll = new QScrollArea(m_sideBar);
    m_navScroll->setObjectName(QStringLiteral("navigation"));
    m_navScroll->setWidgetResizable(true);
    m_navScroll->setFrameShape(QFrame::NoFrame);
    m_navScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_navScroll->setFocusPolicy(Qt::NoFocus);
    m_nav = new QWidget();
    m_navLayout = new QVBoxLayout(m_nav);
    m_navLayout->setContentsMargins(0, 0, 0, 0);
    m_navLayout->setSpacing(2);
    m_navScroll->setWidget(m_nav);
    // Keep the entries clear of the scroll bar while there is one.
    connect(m_navScroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int max) { m_navLayout->setContentsMargins(0, 0, max > 0 ? 12 : 0, 0); });
    side->addWidget(m_navScroll, 1);

    auto* tiles = new ChromeCard(4, m_sideBar);
    tiles->setObjectName(QStringLiteral("sideTiles"));
    m_tilesLayout = tiles->body();
    m_tilesLayout->addWidget(new Divider(tiles));
    QPointer<ManagerState> app = m_state;
    m_sync = new SyncStatusTile(&m_state->outbox(), tiles, [app](std::optional<qint64> businessId) {
        if (app && businessId)
            for (const QJsonObject& business : app->session().businesses())
                if (business.value(QLatin1String("id")).toInteger(-1) == *businessId)
                    return business.value(QLatin1String("name")).toString();
        return QString();
    });
    m_tilesLayout->addWidget(m_sync);
    m_tilesLayout->addWidget(new Divider(tiles));
    m_account = new AccountTile(m_state, tiles);
    m_tilesLayout->addWidget(m_account);
    side->addWidget(tiles);

    // Page area: the banners, then the selected page.
    auto* pageColumn = new QWidget();
    auto* column = new QVBoxLayout(pageColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banners = new ShellBanners(m_state, pageColumn);
    column->addWidget(m_banners);
    m_pages = new PageSwitcher(pageColumn);
    column->addWidget(m_pages, 1);

    m_layout = new DesktopShell(m_sideBar, pageColumn, sideBarWidth, m_state->brandColor(), this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_layout);

    // The keys work while the keyboard focus is anywhere inside the shell, never inside a dialog (the
    // dialog host lies outside it). Only the exact combination matches: Shift, Alt or Meta held is another key.
    for (int digit = 1; digit <= 9; ++digit) {
        auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digit)), this);
        key->setContext(Qt::WidgetWithChildrenShortcut);
        const int position = digit - 1;
        connect(key, &QShortcut::activated, this, [this, position] {
            if (position < m_visible.size())
                select(position);
        });
        m_digitKeys.append(key);
    }
    m_walkInKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    m_walkInKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_walkInKey, &QShortcut::activated, this, [this] { walkIn(); });

    rebuild();
}

Shell::~Shell() = default;

void Shell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_pageAfterFrame) {
        // Should the side bar's paint not come (a window the platform does not draw yet), the page
        // still comes.
        QTimer::singleShot(500, this, [this] {
            m_pageAfterFrame = false;
            updatePage();
        });
    }
    if (!focusWidget() || !isAncestorOf(focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

bool Shell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_sideBar && event->type() == QEvent::Paint && m_pageAfterFrame) {
        // Posted from inside the frame being painted: the page is built once that frame is on screen.
        m_sideBar->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_pageAfterFrame = false;
                updatePage();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* Shell::currentPage() const { return m_pages->current(); }

void Shell::rebuild() {
    // After a sign-out or an ended session the root view is about to replace the shell.
    if (!m_state || !m_state->businessContext())
        return;
    m_visible = visibleDestinations(*m_state);
    if (m_position >= m_visible.size())
        m_position = 0;
    rebuildNav();
    applyTheme();
    for (int i = 0; i < m_digitKeys.size(); ++i)
        m_digitKeys[i]->setEnabled(i < m_visible.size());
    m_workspace->refresh();
    updateWalkIn();
    updateNotices();
    m_banners->refresh();
    updatePage();
}

void Shell::rebuildNav() {
    QStringList labels;
    for (const ShellDestination& d : m_visible)
        labels << d.label;
    if (labels == m_navLabels && m_items.size() == m_visible.size()) {
        for (int i = 0; i < m_items.size(); ++i)
            m_items[i]->setSelected(i == m_position);
        return;
    }
    m_navLabels = labels;
    m_items.clear();
    while (QLayoutItem* item = m_navLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    QString group;
    for (int i = 0; i < m_visible.size(); ++i) {
        const ShellDestination& d = m_visible.at(i);
        if (i == 0 || d.group != group) {
            group = d.group;
            m_navLayout->addWidget(new SideNavGroup(group, m_nav));
        }
        auto* item = new SideNavItem(d.icon, d.selectedIcon, d.label, i == m_position, shortcutHint(i), m_nav);
        connect(item, &QAbstractButton::clicked, this, [this, i] { select(i); });
        m_navLayout->addWidget(item);
        m_items.append(item);
    }
    m_navLayout->addStretch(1);
}

void Shell::applyTheme() {
    const std::optional<QColor> brand = m_state->brandColor();
    const bool dark = m_state->theme().isDark();
    if (m_themed && brand == m_themeBrand && dark == m_themeDark)
        return;
    m_themed = true;
    m_themeBrand = brand;
    m_themeDark = dark;
    // With a brand of its own the salon's colour runs through the shell and its pages; without one the
    // root view's theme (the default brand) stays.
    if (brand)
        ThemeScope::apply(this, dark ? TavimoTheme::dark(brand) : TavimoTheme::light(brand, true));
    else
        ThemeScope::clear(this);
    m_layout->setBrand(brand);
}

void Shell::updateWalkIn() { m_walkIn->setVisible(m_state->can(QStringLiteral("queue.manage"))); }

void Shell::updateNotices() {
    const std::optional<qint64> id = m_state->businessId();
    if (m_notices && m_notices->businessId() == id)
        return;
    // Every business gets a tile of its own: it loads at once and runs its own timer.
    if (m_notices)
        m_notices->deleteLater();
    m_notices = nullptr;
    if (!id)
        return;
    m_notices = new NoticesTile(m_state, m_tilesLayout->parentWidget());
    m_tilesLayout->insertWidget(0, m_notices);
}

QWidget* Shell::emptyPage() {
    return new EmptyState(QStringLiteral("lock"), QStringLiteral("Nothing to open here"),
                          QStringLiteral("Your role has no pages in this salon. Ask the salon's owner for access."));
}

void Shell::updatePage() {
    const std::optional<qint64> branch = m_state->branchId();
    // Without a branch the business tells two pages apart, so opening another branchless salon still builds
    // the page afresh.
    const QString branchText = branch ? QString::number(*branch)
                                      : QStringLiteral("none@%1").arg(m_state->businessId().value_or(0));
    const QString key = m_visible.isEmpty() ? QString() : m_visible.at(m_position).label + QLatin1Char('-') + branchText;
    if (m_pages->current() && key == m_pageKey)
        return;  // the same page for the same branch stays; it follows the state itself
    if (m_pageAfterFrame && !m_pages->current())
        return;  // the shell's first frame comes first
    m_pageKey = key;
    QWidget* page = m_visible.isEmpty() ? emptyPage() : m_visible.at(m_position).build(m_pages);
    page->setObjectName(page->objectName().isEmpty() ? QStringLiteral("page") : page->objectName());
    m_pages->show(page);
    emit pageReplaced(page);
}

void Shell::select(int position) {
    if (position < 0 || position >= m_visible.size())
        return;
    m_position = position;
    m_pageAfterFrame = false;  // a page asked for is built at once
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setSelected(i == m_position);
    updatePage();
}

QCoro::Task<void> Shell::walkIn() {
    if (!m_state || !ManagerScope::read(this).can(QStringLiteral("queue.manage")))
        co_return;
    if (!g_walkInOpener || m_walkInOpen)
        co_return;
    auto alive = guard(this);
    m_walkInOpen = true;
    std::optional<bool> added;
    try {
        added = co_await g_walkInOpener(this);
    } catch (...) {
        // The dialog reports its own failures.
    }
    if (!alive)
        co_return;
    m_walkInOpen = false;
    if (added && *added) {
        // The new customer is shown where they now wait: the live queue whenever it is among the
        // destinations (also for a desk without the dashboard, where it comes first), else the second.
        m_position = 1;
        for (int i = 0; i < m_visible.size(); ++i)
            if (m_visible[i].label == QLatin1String("Live queue"))
                m_position = i;
        rebuild();
    }
}

}  // namespace tavimo
