/*
 * Reads the dashboard's JSON reply into DashboardData and works out the dates and greeting that go
 * with it. readDashboard() takes the sections one after another, passing amounts through amount()
 * and the two ranked lists through ranks(), which share one currency. An exception from an amount
 * is not caught here, so the caller gets either a complete result or none. Counts are more
 * lenient: one that does not read becomes 0.
 */
#include "manager/reports/dashboard_data.h"

#include "api/json_fields.h"

#include <QJsonArray>

namespace tavimo {
namespace {

// Only a null or missing value becomes zero. Anything else, an empty string included, goes to
// Money::parse, so a malformed amount is not mistaken for no money.
Money amount(const QJsonValue& value, const QString& currency) {
    if (value.isNull() || value.isUndefined())
        return Money(0, currency);
    return Money::parse(json::text(value), currency);
}

QList<DashboardRank> ranks(const QJsonValue& list, const char* numberKey, const QString& currency) {
    QList<DashboardRank> out;
    for (const QJsonObject& entry : json::objects(list)) {
        DashboardRank rank;
        const QJsonValue name = entry.value(QLatin1String("name"));
        rank.name = name.isString() ? name.toString() : json::text(name);
        rank.number = json::id(entry.value(QLatin1String(numberKey))).value_or(0);
        const QJsonValue revenue = entry.value(QLatin1String("revenue"));
        // Unlike amount(), an absent revenue stays unset, so the page can tell an entry sent
        // without a figure from one that earned 0.
        if (!revenue.isNull() && !revenue.isUndefined())
            rank.revenue = Money::parse(json::text(revenue), currency);
        out.append(rank);
    }
    return out;
}

}  // namespace

QString DashboardData::count(const char* key) const {
    const QJsonValue value = bookings.value(QLatin1String(key));
    const QString text = json::text(value);
    return text.isEmpty() ? QStringLiteral("0") : text;
}

DashboardData readDashboard(const QJsonObject& reply, const QString& currency) {
    DashboardData data;
    const QJsonValue moneyValue = reply.value(QLatin1String("money"));
    // Without a money object, data.money stays empty, which differs from a block whose amounts are
    // all 0.
    if (moneyValue.isObject()) {
        const QJsonObject m = moneyValue.toObject();
        const auto read = [&](const char* key) { return amount(m.value(QLatin1String(key)), currency); };
        // The values fill DashboardMoney by position, so they must follow the order of its fields.
        // All nine are Money, so the compiler would accept two swapped ones.
        DashboardMoney money{read("netRevenue"),       read("grossSales"),  read("discounts"),
                             read("collected"),        read("cashCollected"), read("digitalCollected"),
                             read("outstanding"),      read("expenses"),    read("estimatedProfit"), {}};
        for (const QJsonObject& method : json::objects(m.value(QLatin1String("byMethod"))))
            money.byMethod.append({json::text(method.value(QLatin1String("method"))),
                                   amount(method.value(QLatin1String("amount")), currency)});
        data.money = std::move(money);
    }
    data.bookings = reply.value(QLatin1String("bookings")).toObject();
    for (const QJsonObject& day : json::objects(reply.value(QLatin1String("series"))))
        data.series.append({json::text(day.value(QLatin1String("date"))), amount(day.value(QLatin1String("revenue")), currency),
                            amount(day.value(QLatin1String("collected")), currency),
                            json::id(day.value(QLatin1String("bookings"))).value_or(0)});
    const QJsonArray peak = reply.value(QLatin1String("peakHours")).toArray();
    // The service always sends 24 hours; a shorter list is read as quiet hours, a longer one is cut.
    for (int hour = 0; hour < 24; ++hour)
        data.peakHours.append(hour < peak.size() ? json::id(peak.at(hour)).value_or(0) : 0);
    data.topServices = ranks(reply.value(QLatin1String("topServices")), "count", currency);
    data.employees = ranks(reply.value(QLatin1String("employees")), "invoices", currency);
    return data;
}

std::pair<QDate, QDate> dashboardRange(const QString& period, QDate today) {
    if (period == QLatin1String("today"))
        return {today, today};
    // Qt numbers the days from Monday 1 to Sunday 7, so a Thursday (4) goes back 3 days, a Sunday
    // 6 and a Monday none.
    if (period == QLatin1String("week"))
        return {today.addDays(-(today.dayOfWeek() - 1)), today};
    if (period == QLatin1String("year"))
        return {QDate(today.year(), 1, 1), today};
    return {QDate(today.year(), today.month(), 1), today};
}

QString dashboardGreeting(int hour) {
    if (hour < 12)
        return QStringLiteral("Good morning");
    if (hour < 17)
        return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

}  // namespace tavimo
