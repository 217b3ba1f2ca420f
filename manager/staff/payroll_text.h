#pragma once
// The texts of the payroll and expenses pages that are worth testing on their own: amounts as shown and
// as sent, the payroll edit form's checks and body, the month's notice line.

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace tavimo {
class ManagerState;
}

namespace tavimo::payroll_text {

// An amount of the business as the page shows it; "—" for one the service wrote wrongly.
QString money(const ManagerState& state, const QJsonValue& value);
// As the edit form starts it (15000.00); "" for one that does not read.
QString apiAmount(const ManagerState& state, const QJsonValue& value);

// The edit form's amounts: blank reads 0, otherwise what Money::tryParseInput makes of it; none when it
// does not read or is below 0.
std::optional<qint64> formAmount(const QString& text, const QString& currency);
// The first failed check of the edit form, or none.
std::optional<QString> editError(const QString& salary, const QString& incentives, const QString& deductions,
                                 const QString& currency);
// The PATCH body, or none when a check fails.
std::optional<QJsonObject> editBody(const QString& salary, const QString& incentives, const QString& deductions,
                                    const QString& note, const QString& currency);

// A day count as a payroll row writes it: 22, 21.5; missing or unreadable counts read 0.
QString days(const QJsonValue& value);
// The line under the employee's name: "22 days worked · 1.5 days leave".
QString daysLine(const QJsonObject& record);

// "1 employee has no record for this month yet. …", "3 employees have …".
QString withoutRecordNotice(qint64 count);

// The first and last day of the month holding `day`.
QDate monthStart(QDate day);
QDate monthEnd(QDate day);

}  // namespace tavimo::payroll_text
