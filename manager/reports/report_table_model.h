#pragma once
// The rows of a report as a table model: the first 1000 rows of the reply, each cell its display text
// (made when the view asks for it, so only the rows on screen cost anything), and, once known, the totals
// row after them. Numeric columns are right-aligned.

#include "manager/reports/report_format.h"

#include <QAbstractTableModel>
#include <QJsonArray>
#include <QStringList>
#include <optional>

namespace tavimo {

class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { NumericRole = Qt::UserRole + 1, TotalsRole };
    static constexpr int shownMost = 1000;

    ReportTableModel(QStringList columns, QJsonArray rows, QString currency, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The totals row (none: no row for it).
    void setTotals(std::optional<ReportTotals> totals);
    bool hasTotals() const { return !m_totalsRow.isEmpty(); }
    int reportRows() const { return int(m_rows.size()); }
    int shownRows() const { return std::min<int>(int(m_rows.size()), shownMost); }
    const QStringList& columns() const { return m_columns; }

    // "1 row", "1000 rows", or "Showing the first 1000 of 1001 rows. Export to see all of them."
    static QString footLine(int reportRows);

private:
    QStringList m_columns;
    QJsonArray m_rows;
    QString m_currency;
    QList<bool> m_numeric;
    QStringList m_totalsRow;
};

}  // namespace tavimo
