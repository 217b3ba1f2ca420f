/*
 * Turns the service's JSON values into the payroll page's texts, and the edit form's texts into a
 * request body. Amounts from the service go through read and typed ones through formAmount; both
 * report bad input as no value, leaving the caller to choose the fallback. editError and editBody
 * rest on the same formAmount checks, so a form that gets no error message also gets a body.
 */
#include "manager/staff/payroll_text.h"

#include "format/format.h"
#include "manager/app_state.h"
#include "money/money.h"

#include <cmath>

namespace tavimo::payroll_text {
namespace {

// Amounts are expected as strings; null or an absent field is passed to state.money as no value. A
// JSON number, bool, array or object is refused, and so is text that raises MoneyFormatError.
std::optional<Money> read(const ManagerState& state, const QJsonValue& value) {
    if (!value.isString() && !value.isNull() && !value.isUndefined())
        return std::nullopt;
    try {
        return state.money(value.isString() ? std::optional<QString>(value.toString()) : std::nullopt);
    } catch (const MoneyFormatError&) {
        return std::nullopt;
    }
}

}  // namespace

QString money(const ManagerState& state, const QJsonValue& value) {
    const std::optional<Money> amount = read(state, value);
    return amount ? amount->format() : Fmt::missing;
}

QString apiAmount(const ManagerState& state, const QJsonValue& value) {
    const std::optional<Money> amount = read(state, value);
    return amount ? amount->toApi() : QString();
}

QString days(const QJsonValue& value) {
    double number = 0;
    if (value.isDouble())
        number = value.toDouble();
    else if (value.isString()) {
        bool ok = false;
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            number = 0;
    }
    if (!std::isfinite(number))
        number = 0;
    // The shortest form: 22, 21.5, 0.25.
    return QString::number(number, 'g', 12);
}

QString daysLine(const QJsonObject& record) {
    QString line = days(record.value(QLatin1String("daysWorked"))) + QStringLiteral(" days worked");
    const QString leave = days(record.value(QLatin1String("leaveDays")));
    // Compared as text after days has normalised it, so 0, "0.00" and a missing field all drop the
    // leave part.
    if (leave != QLatin1String("0"))
        line += QStringLiteral(" · ") + leave + QStringLiteral(" days leave");
    return line;
}

// The result is in minor units. Empty text is a real 0, while no value means unreadable or
// negative input such as -5, so callers must test the optional and not the number.
std::optional<qint64> formAmount(const QString& text, const QString& currency) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    const std::optional<Money> amount = Money::tryParseInput(trimmed, currency);
    if (!amount || amount->minor() < 0)
        return std::nullopt;
    return amount->minor();
}

std::optional<QString> editError(const QString& salary, const QString& incentives, const QString& deductions,
                                 const QString& currency) {
    if (!formAmount(salary, currency))
        return QStringLiteral("Salary: enter an amount, for example 15000.");
    if (!formAmount(incentives, currency))
        return QStringLiteral("Incentives: enter an amount or leave it empty.");
    if (!formAmount(deductions, currency))
        return QStringLiteral("Deductions: enter an amount or leave it empty.");
    return std::nullopt;
}

std::optional<QJsonObject> editBody(const QString& salary, const QString& incentives, const QString& deductions,
                                    const QString& note, const QString& currency) {
    const auto s = formAmount(salary, currency), i = formAmount(incentives, currency),
               d = formAmount(deductions, currency);
    if (!s || !i || !d)
        return std::nullopt;
    // A note of nothing but spaces is sent as null, not as an empty string.
    const QString trimmed = note.trimmed();
    return QJsonObject{{QStringLiteral("baseSalary"), Money(*s, currency).toApi()},
                       {QStringLiteral("incentives"), Money(*i, currency).toApi()},
                       {QStringLiteral("deductions"), Money(*d, currency).toApi()},
                       {QStringLiteral("note"), trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed)}};
}

QString withoutRecordNotice(qint64 count) {
    return QString::number(count) + QStringLiteral(" employee") +
           (count == 1 ? QStringLiteral(" has") : QStringLiteral("s have")) +
           QStringLiteral(" no record for this month yet. Press \"Work out payroll\" to add them.");
}

QDate monthStart(QDate day) {
    return QDate(day.year(), day.month(), 1);
}

QDate monthEnd(QDate day) {
    // Going to the next first and back one day fits any month length: 10 February 2028 leads to 1
    // March, then 29 February.
    return monthStart(day).addMonths(1).addDays(-1);
}

}  // namespace tavimo::payroll_text
