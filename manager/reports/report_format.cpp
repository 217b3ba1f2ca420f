/*
 * Turns raw report cells into display text and adds up the totals row, driven by the column key
 * alone. The key picks a ReportKind from a fixed table, and the kind picks the formatter, so a
 * column is changed by changing the tables. Cells arrive as JSON of mixed types and pass through
 * textOf() or num() first; a value that does not read as its kind falls back to its raw text and
 * does not fail the report. The functions ending in "In" take the currency as text and read no app
 * state, so a worker thread can call them.
 */
#include "manager/reports/report_format.h"

#include "format/format.h"
#include "manager/app_state.h"

#include <QHash>
#include <QSet>
#include <cmath>

namespace tavimo {
namespace {

// Filled on first use. C++ initialises a local static once even when two threads ask together, and
// the table is only read afterwards. A key that is not listed counts as text.
const QHash<QString, ReportKind>& kinds() {
    static const QHash<QString, ReportKind> table = [] {
        QHash<QString, ReportKind> t;
        const auto put = [&t](ReportKind kind, std::initializer_list<const char*> keys) {
            for (const char* key : keys)
                t.insert(QString::fromLatin1(key), kind);
        };
        put(ReportKind::money, {"gross", "discounts", "tax", "charges", "total", "paid", "balance", "amount", "basis",
                                "commission", "sales", "cost", "margin", "salary", "incentives", "deductions",
                                "net_pay", "purchase_price", "stock_value", "selling_price"});
        put(ReportKind::count,
            {"customers_served", "invoices", "bills", "late_arrivals", "days_open", "days_worked", "leave_days"});
        put(ReportKind::qty, {"quantity", "in_stock", "minimum"});
        put(ReportKind::minutes, {"avg_actual_min", "avg_expected_min"});
        put(ReportKind::hours, {"service_hours", "hours_worked"});
        put(ReportKind::date, {"date", "period_start", "period_end"});
        put(ReportKind::dateTime, {"received_at", "created", "scheduled", "paid_at"});
        put(ReportKind::label, {"status", "type", "source", "kind", "method", "payment"});
        put(ReportKind::yesNo, {"online"});
        return t;
    }();
    return table;
}

// Header titles that win over the wording Fmt::label() makes from the key; reportTitle() looks
// here first.
const QHash<QString, QString>& titles() {
    static const QHash<QString, QString> table{
        {QStringLiteral("customers_served"), QStringLiteral("Customers")},
        {QStringLiteral("avg_actual_min"), QStringLiteral("Avg time taken")},
        {QStringLiteral("avg_expected_min"), QStringLiteral("Avg time planned")},
        {QStringLiteral("service_hours"), QStringLiteral("Time serving")},
        {QStringLiteral("hours_worked"), QStringLiteral("Time at work")},
        {QStringLiteral("sales"), QStringLiteral("Sales")},
        {QStringLiteral("basis"), QStringLiteral("Sales counted")},
        {QStringLiteral("received_at"), QStringLiteral("Received")},
        {QStringLiteral("in_stock"), QStringLiteral("In stock")},
        {QStringLiteral("purchase_price"), QStringLiteral("Cost price")},
        {QStringLiteral("selling_price"), QStringLiteral("Selling price")},
        {QStringLiteral("stock_value"), QStringLiteral("Stock value")},
        {QStringLiteral("net_pay"), QStringLiteral("Net pay")},
        {QStringLiteral("days_open"), QStringLiteral("Days open")},
        {QStringLiteral("sku"), QStringLiteral("SKU")},
    };
    return table;
}

// The same idea for the values in label columns, such as a payment method; reportCellIn() falls
// back to Fmt::label() for the others.
const QHash<QString, QString>& valueLabels() {
    static const QHash<QString, QString> table{
        {QStringLiteral("upi"), QStringLiteral("UPI")},
        {QStringLiteral("bank_transfer"), QStringLiteral("Bank transfer")},
        {QStringLiteral("walk_in"), QStringLiteral("Walk-in")},
        {QStringLiteral("public_link"), QStringLiteral("Salon web page")},
        {QStringLiteral("no_show"), QStringLiteral("No-show")},
    };
    return table;
}

// Each key here is of the kind money, count or hours, which reportTotalsIn() can add up. Averages
// and prices per item, such as avg_actual_min and selling_price, are absent because their sum has
// no meaning.
const QSet<QString>& totalled() {
    static const QSet<QString> set{
        QStringLiteral("gross"),         QStringLiteral("discounts"),    QStringLiteral("tax"),
        QStringLiteral("charges"),       QStringLiteral("total"),        QStringLiteral("paid"),
        QStringLiteral("balance"),       QStringLiteral("amount"),       QStringLiteral("basis"),
        QStringLiteral("commission"),    QStringLiteral("sales"),        QStringLiteral("cost"),
        QStringLiteral("margin"),        QStringLiteral("salary"),       QStringLiteral("incentives"),
        QStringLiteral("deductions"),    QStringLiteral("net_pay"),      QStringLiteral("stock_value"),
        QStringLiteral("customers_served"), QStringLiteral("invoices"),  QStringLiteral("bills"),
        QStringLiteral("late_arrivals"), QStringLiteral("days_worked"),  QStringLiteral("leave_days"),
        QStringLiteral("service_hours"), QStringLiteral("hours_worked")};
    return set;
}

// A cell as text: a text as it is, a number in its shortest exact form, a boolean as true/false, null as "".
QString textOf(const QJsonValue& cell) {
    switch (cell.type()) {
    case QJsonValue::String:
        return cell.toString();
    case QJsonValue::Double: {
        const double d = cell.toDouble();
        // A whole number is printed without decimals or an exponent: 1200.0 gives "1200". The
        // bound also keeps the cast within the range of qint64.
        if (std::floor(d) == d && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        // Fifteen significant digits hide binary noise, so 0.1 stays "0.1", and the 'g' form drops
        // trailing zeros.
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return cell.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        // Arrays and objects end up here together with null, so reportCellIn() shows them as a
        // dash as well.
        return QString();
    }
}

// A cell as a number, or nothing; never fails.
std::optional<double> num(const QJsonValue& cell) {
    if (cell.isNull() || cell.isUndefined())
        return std::nullopt;
    if (cell.isDouble())
        return cell.toDouble();
    bool ok = false;
    // A number sent as text counts too: " 3.5 " gives 3.5. A boolean becomes "true" or "false"
    // here and does not parse. Qt reads "inf" and "nan" as numbers, hence the check for a finite
    // value.
    const double d = textOf(cell).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

qint64 roundAway(double x) {
    return qint64(std::round(x));  // std::round takes halves away from zero
}

QString duration(double minutes) {
    if (minutes <= 0)
        return QStringLiteral("0 min");
    // Without this case 0.4 would round to "0 min" and look like no time at all.
    if (minutes < 1)
        return QStringLiteral("under 1 min");
    // Rounding comes before the split into hours, so 59.6 becomes 60 and reads "1 h", not "60
    // min". 90 gives "1 h 30 min".
    const qint64 r = roundAway(minutes);
    if (r < 60)
        return QStringLiteral("%1 min").arg(r);
    const qint64 h = r / 60, rest = r % 60;
    return rest == 0 ? QStringLiteral("%1 h").arg(h) : QStringLiteral("%1 h %2 min").arg(h).arg(rest);
}

QString qty(double x) {
    if (std::floor(x) == x)
        return QString::number(qint64(x));
    // At most three decimals, then the zeros go: 1.5 becomes "1.500" and ends as "1.5". 2.0001
    // becomes "2.000", loses its zeros and then its point, and ends as "2".
    QString text = QString::number(x, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative such as -0.0001 is trimmed down to "-0"; the sign is dropped.
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// Turns the exception for a malformed amount into an empty result, so that one bad cell does not
// stop a whole report.
std::optional<Money> amountOf(const QString& currency, const QString& text) {
    try {
        return Money::parse(text, currency);
    } catch (const MoneyFormatError&) {
        return std::nullopt;
    }
}

QString numberCell(ReportKind kind, double n) {
    switch (kind) {
    case ReportKind::count:
        return QString::number(roundAway(n));
    case ReportKind::qty:
        return qty(n);
    case ReportKind::minutes:
        return duration(n);
    case ReportKind::hours:
        // Hours go through the same wording as minutes: 7.5 becomes 450 minutes and reads "7 h 30
        // min".
        return duration(n * 60);
    default:
        return QString::number(n, 'g', 15);
    }
}

}  // namespace

QString reportKindName(ReportKind kind) {
    // Indexed by the enum's value: the names must stand in the order of ReportKind, and a new kind
    // needs its name here.
    static const char* names[] = {"text", "money", "count", "qty", "minutes", "hours", "date", "dateTime", "label", "yesNo"};
    return QStringLiteral("ReportKind.") + QLatin1String(names[int(kind)]);
}

ReportKind reportKind(const QString& column) {
    return kinds().value(column, ReportKind::text);
}

QString reportTitle(const QString& column) {
    const auto it = titles().constFind(column);
    return it != titles().constEnd() ? *it : Fmt::label(column);
}

bool reportNumeric(const QString& column) {
    switch (reportKind(column)) {
    case ReportKind::money:
    case ReportKind::count:
    case ReportKind::qty:
    case ReportKind::minutes:
    case ReportKind::hours:
        return true;
    default:
        return false;
    }
}

bool reportTotalled(const QString& column) {
    return totalled().contains(column);
}

QString reportCell(const ManagerState& state, const QString& column, const QJsonValue& cell) {
    return reportCellIn(state.currency(), column, cell);
}

QString reportCellIn(const QString& currency, const QString& column, const QJsonValue& cell) {
    const QString text = textOf(cell);
    if (cell.isNull() || cell.isUndefined() || text.isEmpty())
        return QStringLiteral("\u2014");
    const ReportKind kind = reportKind(column);
    switch (kind) {
    case ReportKind::text:
        return text;
    case ReportKind::money: {
        const std::optional<Money> amount = amountOf(currency, text);
        return amount ? amount->format() : text;
    }
    case ReportKind::count:
    case ReportKind::qty:
    case ReportKind::minutes:
    case ReportKind::hours: {
        // The cell itself is read, not its text, so a JSON number keeps its full precision.
        const std::optional<double> n = num(cell);
        return n ? numberCell(kind, *n) : text;
    }
    case ReportKind::date:
        return Fmt::date(text);
    case ReportKind::dateTime:
        return Fmt::dateTime(text);
    case ReportKind::label: {
        const auto it = valueLabels().constFind(text);
        return it != valueLabels().constEnd() ? *it : Fmt::label(text);
    }
    case ReportKind::yesNo:
        // The number 1 and the text "1" both arrive as "1". A boolean is tested on its own because
        // its text is "true".
        return text == QStringLiteral("1") || (cell.isBool() && cell.toBool()) ? QStringLiteral("Yes")
                                                                               : QStringLiteral("No");
    }
    return text;
}

std::optional<ReportTotals> reportTotals(const ManagerState& state, const QStringList& columns, const QJsonArray& rows) {
    return reportTotalsIn(state.currency(), columns, rows);
}

std::optional<ReportTotals> reportTotalsIn(const QString& currency, const QStringList& columns, const QJsonArray& rows) {
    if (rows.size() < 2)
        return std::nullopt;
    if (std::none_of(columns.begin(), columns.end(), [](const QString& c) { return reportTotalled(c); }))
        return std::nullopt;
    ReportTotals totals;
    for (int c = 0; c < columns.size(); ++c) {
        const QString& column = columns[c];
        if (!reportTotalled(column)) {
            // The empty entry keeps the list in step with the columns: reportTotalsRow() pairs the
            // two by index.
            totals.append(std::nullopt);
            continue;
        }
        ReportTotal total;
        if (reportKind(column) == ReportKind::money) {
            // Amounts are added as whole minor units, so no binary rounding creeps in: in a
            // currency with two decimals, 0.10 and 0.20 add as 10 + 20 = 30.
            qint64 minor = 0;
            bool sound = true;
            for (const QJsonValue& row : rows) {
                const QJsonValue cell = row.toArray().at(c);  // undefined past the end: adds 0
                if (cell.isNull() || cell.isUndefined())
                    continue;
                const std::optional<Money> amount = amountOf(currency, textOf(cell));
                if (!amount) {
                    sound = false;
                    break;
                }
                minor += amount->minor();
            }
            if (!sound) {
                totals.append(std::nullopt);
                continue;
            }
            total.money = Money(minor, currency);
        } else {
            // A number that does not read counts as 0 here, whereas an unreadable amount takes a
            // money column's total away: "7.5", null and "x" add up to 7.5.
            for (const QJsonValue& row : rows)
                total.number += num(row.toArray().at(c)).value_or(0);
        }
        totals.append(total);
    }
    return totals;
}

QString reportTotalCell(const QString& column, const ReportTotal& total) {
    if (total.money)
        return total.money->format();
    // The sum is kept in the column's own unit and worded only here: 7.5 and 8.25 hours add to
    // 15.75 and read "15 h 45 min".
    return numberCell(reportKind(column), total.number);
}

QStringList reportTotalsRow(const QStringList& columns, const ReportTotals& totals) {
    QStringList cells;
    for (int c = 0; c < columns.size(); ++c) {
        // The word takes the first column's cell even if that column has a total of its own.
        if (c == 0)
            cells << QStringLiteral("Total");
        else
            cells << (c < totals.size() && totals[c] ? reportTotalCell(columns[c], *totals[c]) : QString());
    }
    return cells;
}

}  // namespace tavimo
