/*
 * Shows the dashboard figures for a period and a branch scope. The period choice, the chip and the
 * outside setters all change a member and then call show(), which rebuilds the subtitle, the query
 * and the loader key from the members and the app state. The loader fetches the reply through
 * loadDashboard() and turns it into a DashboardBody. The refresh button and F5 skip show() and ask
 * the loader to run its present load again.
 */
#include "manager/reports/dashboard_screen.h"

#include "api/session.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/reports/dashboard_body.h"
#include "manager/reports/dashboard_data.h"
#include "manager/widgets/page.h"
#include "platform/clock.h"
#include "theme/theme_scope.h"
#include "widgets/chip.h"
#include "widgets/icons.h"
#include "widgets/segmented_choice.h"

#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// The reply is read once here as well, so a reply with an amount that does not read shows the failure page.
QCoro::Task<QJsonObject> loadDashboard(ManagerState* state, QString path, Query query) {
    // Copied before the wait, so the check below uses the currency that held when the request
    // began.
    const QString currency = state->currency();
    QJsonObject reply = co_await state->api().get(std::move(path), std::move(query));
    // The parsed figures are dropped and the raw reply is returned; the build function in show()
    // parses it again.
    readDashboard(reply, currency);
    co_return reply;
}

}  // namespace

DashboardScreen::DashboardScreen(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Dashboard"));
    m_state = &ManagerScope::read(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("Dashboard"), {}, this);
    layout->addWidget(m_page);
    const ThemeData& theme = ThemeScope::of(parent ? parent : this);

    QList<QWidget*> actions;
    m_periods = new SegmentedChoice({{QStringLiteral("today"), QStringLiteral("Today")},
                                     {QStringLiteral("week"), QStringLiteral("Week")},
                                     {QStringLiteral("month"), QStringLiteral("Month")},
                                     {QStringLiteral("year"), QStringLiteral("Year")}},
                                    m_period);
    m_periods->setObjectName(QStringLiteral("period"));
    connect(m_periods, &SegmentedChoice::changed, this, [this](const QString& value) { setPeriod(value); });
    actions << m_periods;
    // With a single branch there is no chip and m_allChip stays null, which setAllBranches() has
    // to allow for.
    if (m_state->branches().size() > 1) {
        m_allChip = new Chip(QStringLiteral("All branches"), nullptr, QStringLiteral("allBranches"));
        connect(m_allChip, &QPushButton::toggled, this, [this](bool on) { setAllBranches(on); });
        actions << m_allChip;
    }
    auto* again = new QToolButton;
    again->setObjectName(QStringLiteral("refresh"));
    again->setAccessibleName(QStringLiteral("Refresh"));
    again->setToolTip(QStringLiteral("Refresh (F5)"));
    again->setIcon(Icons::icon(QStringLiteral("refresh"), theme.colors.onSurfaceVariant, 22));
    again->setIconSize(QSize(22, 22));
    connect(again, &QToolButton::clicked, this, &DashboardScreen::refresh);
    actions << again;
    m_page->setHeaderActions(actions);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // A shortcut is window-wide by default; this limits F5 to when the focus is on this page or
    // inside it.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, &DashboardScreen::refresh);
    // This is the class's own show(), which hides QWidget::show(): it loads the figures and does
    // not make the widget visible. It comes last because it needs m_page.
    show();
}

std::pair<QDate, QDate> DashboardScreen::range() const {
    return dashboardRange(m_period, Clock::now().date());
}

Query DashboardScreen::query() const {
    const auto [from, to] = range();
    Query q{{QStringLiteral("from"), Fmt::ymd(from)}, {QStringLiteral("to"), Fmt::ymd(to)}};
    // The parameter is left out both when all branches are wanted and when no branch is selected.
    if (!m_allBranches && m_state->branchId())
        q.append({QStringLiteral("branchId"), QString::number(*m_state->branchId())});
    return q;
}

QString DashboardScreen::loaderKey() const {
    const std::optional<qint64> branch = m_state->branchId();
    // The branch id stays in the key even with all branches on, so "month-true-12" and
    // "month-true-13" are different keys although query() sends no id for either.
    return m_period + (m_allBranches ? QStringLiteral("-true-") : QStringLiteral("-false-")) +
           (branch ? QString::number(*branch) : QString());
}

QString DashboardScreen::subtitle() const {
    const auto [from, to] = range();
    QString where;
    if (m_allBranches)
        where = QStringLiteral("all branches");
    else if (const std::optional<QJsonObject> branch = m_state->branch())
        where = branch->value(QLatin1String("name")).toString();
    return Fmt::date(Fmt::ymd(from)) + QStringLiteral(" \u2013 ") + Fmt::date(Fmt::ymd(to)) + QStringLiteral(" · ") + where;
}

void DashboardScreen::setPeriod(const QString& period) {
    m_period = period;
    // Keeps the choice in step when the period is set from code and not by a click.
    m_periods->setValue(period);
    show();
}

void DashboardScreen::setAllBranches(bool on) {
    m_allBranches = on;
    if (m_allChip && m_allChip->isChecked() != on) {
        // Without the blocker, setChecked() would emit toggled and enter this method again, and
        // show() would run twice for one change.
        const QSignalBlocker quiet(m_allChip);
        m_allChip->setChecked(on);
    }
    show();
}

void DashboardScreen::refresh() {
    if (m_loader)
        m_loader->reload();
}

void DashboardScreen::show() {
    m_page->setSubtitle(subtitle());
    ManagerState* state = m_state;
    const QString path = state->b() + QStringLiteral("/dashboard");
    const Query q = query();
    // The functions hold copies of the path and query and the state pointer, not the screen, so a
    // later change of period does not alter a load already handed over.
    Loader::Load load = [state, path, q] { return loadDashboard(state, path, q); };
    Loader::Build build = [state](QWidget* parent, const QJsonObject& reply, Loader::Reload) -> QWidget* {
        return new DashboardBody(readDashboard(reply, state->currency()), state->salon(), state->session().displayName(),
                                 Clock::now().time().hour(), parent);
    };
    // The first call creates the loader and makes it the page's body; later calls give the same
    // loader its new functions and key.
    if (!m_loader) {
        m_loader = new Loader(std::move(load), std::move(build), loaderKey(), m_page);
        m_loader->setObjectName(QStringLiteral("dashboardLoader"));
        m_page->setBody(m_loader);
    } else {
        m_loader->update(std::move(load), std::move(build), loaderKey());
    }
}

}  // namespace tavimo
