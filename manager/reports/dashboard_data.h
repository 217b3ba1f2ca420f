#pragma once
// The dashboard reply read once into the figures the page draws. Every amount is read in the business
// currency; an amount that does not read fails the whole reply (the page then shows its failure page
// rather than a chart or tile built on a wrong number). Absent amounts of the money block read as 0.

#include "money/money.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace tavimo {

struct DashboardMoney {
    Money netRevenue, grossSales, discounts, collected, cashCollected, digitalCollected, outstanding, expenses,
        estimatedProfit;
    QList<std::pair<QString, Money>> byMethod;  // method code, amount, in the service's order
};

struct DashboardDay {
    QString date;  // yyyy-MM-dd
    Money revenue;
    Money collected;
    qint64 bookings = 0;
};

struct DashboardRank {
    QString name;
    qint64 number = 0;  // services sold, or bills
    std::optional<Money> revenue;
};

struct DashboardData {
    std::optional<DashboardMoney> money;
    QJsonObject bookings;  // the counts, shown as sent
    QList<DashboardDay> series;
    QList<qint64> peakHours;  // 24 entries, hour 0 to 23
    QList<DashboardRank> topServices;
    QList<DashboardRank> employees;

    // A count of the bookings block as text ("0" when absent).
    QString count(const char* key) const;
};

// Throws MoneyFormatError on an amount that is no amount.
DashboardData readDashboard(const QJsonObject& reply, const QString& currency);

// The period's first and last day for `today`, counted in calendar days (a step of 24 hours would land on
// the wrong day across a change of daylight saving): "today" today, "week" the Monday of this week,
// "year" 1 January, anything else ("month") the first of the month; the last day is always today.
std::pair<QDate, QDate> dashboardRange(const QString& period, QDate today);

// "Good morning" (0–11), "Good afternoon" (12–16), "Good evening" (17–23).
QString dashboardGreeting(int hour);

}  // namespace tavimo
