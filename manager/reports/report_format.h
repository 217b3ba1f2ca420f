#pragma once
// The words of every report table: a column key means the same in every report. Each key has a kind (how a
// cell reads), a header title and an alignment; cells become display text; some columns add up into a
// totals row. The reports page and the report PDF both use this, so a report reads the same on screen and
// on paper.

#include "money/money.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavimo {

class ManagerState;

enum class ReportKind { text, money, count, qty, minutes, hours, date, dateTime, label, yesNo };

// "ReportKind.money"
QString reportKindName(ReportKind kind);
ReportKind reportKind(const QString& column);
QString reportTitle(const QString& column);
bool reportNumeric(const QString& column);  // right-aligned, in tabular figures
bool reportTotalled(const QString& column);

// The display text of a raw cell ("—" for null or an empty text). A money cell that is not an amount text
// shows its raw text.
QString reportCell(const ManagerState& state, const QString& column, const QJsonValue& cell);
// The same for a business currency given as its code (usable off the UI thread, without the state).
QString reportCellIn(const QString& currency, const QString& column, const QJsonValue& cell);

// One column's total: an exact amount for money columns, else a number.
struct ReportTotal {
    std::optional<Money> money;
    double number = 0;
};
using ReportTotals = QList<std::optional<ReportTotal>>;

// One entry per column (none where the column is not totalled), or none at all: fewer than 2 rows, or no
// totalled column. A money column holding a cell that is not an amount gets no total (a wrong total is worse
// than none). Totals cover every row given.
std::optional<ReportTotals> reportTotals(const ManagerState& state, const QStringList& columns, const QJsonArray& rows);
std::optional<ReportTotals> reportTotalsIn(const QString& currency, const QStringList& columns, const QJsonArray& rows);

// The text of a total in its column (money from the summed amount itself, never parsed back).
QString reportTotalCell(const QString& column, const ReportTotal& total);

// The cells of the totals row: "Total" first, then each column's total text or "" where it has none.
QStringList reportTotalsRow(const QStringList& columns, const ReportTotals& totals);

}  // namespace tavimo
