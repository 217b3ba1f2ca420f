/*
 * Builds the whole dashboard once, in the constructor, from one set of figures; nothing here
 * updates it afterwards. The optional money block steers the layout: with it come the money tiles,
 * the revenue chart and the payment methods; without it the bookings chart takes the revenue
 * chart's place and the other two are left out. The helpers above the constructor turn figures
 * into tile texts, and the constructor stacks the rows in one column that scrolls vertically.
 */
#include "manager/reports/dashboard_body.h"

#include "manager/reports/dashboard_charts.h"
#include "manager/reports/dashboard_grid.h"
#include "manager/reports/dashboard_rank_list.h"
#include "manager/reports/report_colors.h"
#include "theme/theme_scope.h"
#include "widgets/brand.h"
#include "widgets/hero_header.h"
#include "widgets/salon_avatar.h"
#include "widgets/section.h"
#include "widgets/stat_tile.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// The label doubles as the object name, so rewording a tile also changes the name it is found by.
StatTile* tile(const QString& label, const QString& value, const QString& caption, const char* icon,
               std::optional<QColor> accent = std::nullopt) {
    auto* t = new StatTile(label, value, caption, QLatin1String(icon), accent);
    t->setObjectName(label);
    return t;
}

// An amount glued to the words before it and its sign to its digits, so a wrapped caption never leaves a
// loss's "-" at the end of a line (where it read as a profit).
QString whole(const QString& words, const Money& amount) {
    // For "Estimated profit" and an amount formatted as -5, the result is the words, a no-break
    // space, "-", a word joiner (U+2060) and "5". The joiner has no width and forbids a break
    // after the sign; the space inside the words can still break.
    return words + QChar(0x00A0) + amount.format().replace(QLatin1Char('-'), QStringLiteral("-\u2060"));
}

QWidget* moneyTiles(const DashboardMoney& m) {
    return new TileGrid({
        tile(QStringLiteral("Net revenue"), m.netRevenue.format(),
             QStringLiteral("Gross ") + m.grossSales.format() + QStringLiteral(" \u2212 discounts ") + m.discounts.format(),
             "trending_up"),
        tile(QStringLiteral("Collected"), m.collected.format(),
             QStringLiteral("Cash ") + m.cashCollected.format() + QStringLiteral(" · digital ") + m.digitalCollected.format(),
             "payments", report_colors::collected()),
        tile(QStringLiteral("Outstanding"), m.outstanding.format(), QStringLiteral("Unpaid balances (not cash)"), "hourglass",
             report_colors::outstanding()),
        tile(QStringLiteral("Expenses"), m.expenses.format(), whole(QStringLiteral("Estimated profit"), m.estimatedProfit),
             "wallet", report_colors::expenses()),
    });
}

// The strings given to count() are lookup keys, not display text, and mix two spellings
// ("walk_in", "newCustomers"), so they can't be evened out or translated here alone.
QWidget* bookingTiles(const DashboardData& d) {
    return new TileGrid({
        tile(QStringLiteral("Bookings"), d.count("total"),
             d.count("completed") + QStringLiteral(" completed · ") + d.count("pending") + QStringLiteral(" open"),
             "event_available"),
        tile(QStringLiteral("Walk-ins"), d.count("walk_in"),
             d.count("online") + QStringLiteral(" online · ") + d.count("home") + QStringLiteral(" home"), "directions_walk"),
        tile(QStringLiteral("Cancellations"), d.count("cancelled") + QStringLiteral(" / ") + d.count("no_show"),
             QStringLiteral("cancelled / no-show"), "event_busy", report_colors::cancellations()),
        tile(QStringLiteral("Customers"), d.count("newCustomers") + QStringLiteral(" new"),
             d.count("returningCustomers") + QStringLiteral(" returning · ") + d.count("activeEmployees") +
                 QStringLiteral(" staff on shift"),
             "group"),
    });
}

}  // namespace

DashboardBody::DashboardBody(const DashboardData& figures, const QJsonObject& salon, const QString& userName, int hour,
                             QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("dashboardBody"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // With the content resized to the viewport's width and no horizontal bar, a row whose minimum
    // width is larger is cut off at the side.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    const ThemeData& theme = ThemeScope::of(parent ? parent : this);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 32);
    column->setSpacing(16);

    // Trimming comes first because a name typed as "  Front Desk" would otherwise begin with an
    // empty section; trimmed, it gives "Front".
    const QString first = userName.trimmed().section(QLatin1Char(' '), 0, 0);
    m_greeting = dashboardGreeting(hour) + QStringLiteral(", ") + first;
    const QString salonName = salon.value(QLatin1String("name")).toString();
    auto* avatar = new SalonAvatar(salonName, salon.value(QLatin1String("logoUrl")).toString(),
                                   salon.value(QLatin1String("brandColor")).toString(), 56);
    auto* hero = new HeroHeader(m_greeting, figures.count("total") + QStringLiteral(" bookings in this period · ") + salonName,
                                avatar, 140);
    hero->setObjectName(QStringLiteral("greeting"));
    column->addWidget(new Entrance(hero, 0));

    if (figures.money)
        column->addWidget(moneyTiles(*figures.money));
    column->addWidget(bookingTiles(figures));

    // The stretches are 3 to 2: of 1016 px, 16 go to the spacing and the charts get about 600 and
    // 400, as long as their minimum widths allow.
    auto* charts = new QHBoxLayout;
    charts->setSpacing(16);
    if (figures.money)
        charts->addWidget(new Section(QStringLiteral("Revenue and collections"), new MoneyChart(figures.series, theme)), 3);
    else
        charts->addWidget(new Section(QStringLiteral("Bookings per day"), new BookingsChart(figures.series, theme)), 3);
    charts->addWidget(new Section(QStringLiteral("Peak hours"), new PeakChart(figures.peakHours, theme)), 2);
    column->addLayout(charts);

    auto* ranks = new QHBoxLayout;
    ranks->setSpacing(16);
    ranks->addWidget(new RankList(QStringLiteral("Top services"), figures.topServices, QStringLiteral(" sold")), 1);
    ranks->addWidget(new RankList(QStringLiteral("Employees"), figures.employees, QStringLiteral(" bills")), 1);
    if (figures.money)
        ranks->addWidget(new Section(QStringLiteral("Payment methods"), new MethodsPie(figures.money->byMethod, theme)), 1);
    column->addLayout(ranks);
    column->addStretch(1);
    // The layout has to be in place before this call; the scroll area then owns the content and
    // everything in it.
    setWidget(content);
}

}  // namespace tavimo
