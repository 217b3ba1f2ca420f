/*
 * Shows one month of payroll, steps between months and asks the service to generate records.
 * Changing the month and a successful generate both end in showMonth, which puts a new Loader into
 * the page; it fetches the period's payroll and hands the reply to the static build, which makes
 * the tiles, the notice and the table. m_month is the single source of the period: the dates, the
 * requests and the body key all derive from it.
 */
#include "manager/staff/payroll_screen.h"

#include "api/api_client.h"
#include "api/json_fields.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/payroll_colors.h"
#include "manager/staff/payroll_list.h"
#include "manager/staff/month_steps.h"
#include "manager/staff/payroll_text.h"
#include "manager/widgets/page.h"
#include "platform/clock.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/brand.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/stat_tile.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {

// Every call is made into a named task before it is awaited: GCC 12 destroys the temporaries of a co_await
// expression twice.

PayrollScreen::PayrollScreen(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Payroll"));
    m_state = &ManagerScope::read(this);
    // Kept on the first of a month: from() returns it as it stands, and addMonths never has to
    // clamp the day, as it would for 31 January plus one month.
    m_month = payroll_text::monthStart(Clock::now().date());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("Payroll"), {}, this);
    layout->addWidget(m_page);

    const ThemeData& theme = ThemeScope::of(parent ? parent : this);
    const auto [back, forward] =
        monthSteps(theme.colors.onSurfaceVariant, this, [this] { previousMonth(); }, [this] { nextMonth(); });
    m_workOut = new GradientButton(QStringLiteral("Work out payroll"));
    m_workOut->setObjectName(QStringLiteral("workOut"));
    m_workOut->setIconName(QStringLiteral("calculate"));
    connect(m_workOut, &GradientButton::clicked, this, [this] { workOut(); });
    m_page->setHeaderActions({back, forward, m_workOut});
    showMonth();
}

QDate PayrollScreen::to() const {
    return payroll_text::monthEnd(m_month);
}

// The counter changes the key when the same month is loaded again: after one successful workOut,
// payroll-2026-12-01-0 becomes payroll-2026-12-01-1.
QString PayrollScreen::bodyKey() const {
    return QStringLiteral("payroll-") + Fmt::ymd(m_month) + QLatin1Char('-') + QString::number(m_counter);
}

void PayrollScreen::previousMonth() {
    m_month = m_month.addMonths(-1);
    showMonth();
}

void PayrollScreen::nextMonth() {
    m_month = m_month.addMonths(1);
    showMonth();
}

void PayrollScreen::showMonth() {
    m_page->setSubtitle(Fmt::date(Fmt::ymd(from())) + QStringLiteral(" – ") + Fmt::date(Fmt::ymd(to())));
    ManagerState* state = m_state;
    // The loader's request captures the finished query by value and not the screen, so a later
    // month change cannot alter the period it asks for.
    const Query query{{QStringLiteral("from"), Fmt::ymd(from())}, {QStringLiteral("to"), Fmt::ymd(to())}};
    auto* loader = new Loader([state, query] { return state->api().get(state->b() + QStringLiteral("/payroll"), query); },
                              &PayrollScreen::build, bodyKey(), m_page);
    loader->setObjectName(bodyKey());
    m_page->setBody(loader);
}

// Posts the shown month to the service and, on success, reloads the page. A second call while one
// runs returns at once, and a failed request leaves the counter and the loaded table as they were.
QCoro::Task<void> PayrollScreen::workOut() {
    if (m_busy)
        co_return;
    // The screen may be gone by the time the reply arrives, so alive is tested after the await
    // before a member or a note is touched.
    auto alive = guard(this);
    m_busy = true;
    m_workOut->setLoading(true);
    // The period is fixed before the await. If the user steps to another month meanwhile, the
    // reply still concerns the old one, while showMonth loads the month then selected.
    const QJsonObject body{{QStringLiteral("from"), Fmt::ymd(from())}, {QStringLiteral("to"), Fmt::ymd(to())}};
    const QString path = m_state->b() + QStringLiteral("/payroll/generate");
    ManagerState* state = m_state;
    QJsonObject reply;
    try {
        auto generating = state->api().post(path, body);
        reply = co_await std::move(generating);
        if (alive) {
            showToast(this, QString::number(reply.value(QLatin1String("generated")).toInteger()) +
                                QStringLiteral(" employees worked out"));
            ++m_counter;
            showMonth();
        }
    } catch (...) {
        if (alive)
            showError(this, std::current_exception());
    }
    if (!alive)
        co_return;
    // Reached after success and failure alike, so an error does not leave the button loading and
    // further calls refused.
    m_busy = false;
    m_workOut->setLoading(false);
}

// Static, so it finds the state through parent instead of a screen object, and it can run for any
// reply the loader brings.
QWidget* PayrollScreen::build(QWidget* parent, const QJsonObject& reply, std::function<QCoro::Task<void>()> reload) {
    const ManagerState& state = ManagerScope::read(parent);
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    const QJsonObject totals = reply.value(QLatin1String("totals")).toObject();
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    // The key does two jobs: it picks the field of totals and becomes the tile's object name. A
    // value that cannot be read shows the missing sign.
    const auto tile = [&](const QString& label, const char* key, const QString& icon, std::optional<QColor> accent) {
        auto* t = new StatTile(label, payroll_text::money(state, totals.value(QLatin1String(key))), {}, icon, accent, page);
        t->setObjectName(QLatin1String(key));
        tiles->addWidget(t, 1);
    };
    tile(QStringLiteral("Salaries"), "baseSalary", QStringLiteral("badge"), std::nullopt);
    tile(QStringLiteral("Commission"), "commission", QStringLiteral("percent"), std::nullopt);
    tile(QStringLiteral("Total to pay"), "netPay", QStringLiteral("payments"), payroll_colors::payout());
    tile(QStringLiteral("Still to pay"), "toPay", QStringLiteral("hourglass_top"), payroll_colors::pending());
    column->addLayout(tiles);

    const QList<QJsonObject> records = json::objects(reply.value(QLatin1String("records")));
    const qint64 without = reply.value(QLatin1String("employeesWithoutRecord")).toInteger();
    // With no records at all the empty state below already says what to press, so the notice is
    // for a partly filled month, such as 40 records and 3 employees without one.
    if (without > 0 && !records.isEmpty()) {
        auto* notice = new QLabel(payroll_text::withoutRecordNotice(without), page);
        notice->setObjectName(QStringLiteral("notice"));
        notice->setFont(ThemeData::font(TextRole::BodySmall));
        notice->setProperty("tone", QStringLiteral("muted"));
        notice->setWordWrap(true);
        column->addWidget(notice);
    }
    if (records.isEmpty()) {
        column->addWidget(new EmptyState(QStringLiteral("payments"), QStringLiteral("No payroll for this month yet"),
                                         QStringLiteral("Press \"Work out payroll\": Tavimo takes each salary from the staff "
                                                        "profile (Staff › edit) and adds the commission earned this month."),
                                         nullptr, SalonObject::Sparkle, page),
                          1);
        return page;
    }

    auto* card = new QFrame(page);
    card->setProperty("card", true);
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(8, 8, 8, 8);
    inside->setSpacing(4);
    inside->addWidget(new PayrollList(records, std::move(reload), card), 1);
    column->addWidget(card, 1);
    return page;
}

}  // namespace tavimo
