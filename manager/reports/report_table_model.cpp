/*
 * Serves a report's JSON rows to a table view as display text, alignment, font and two flags of
 * its own roles. The rows are fixed when the model is made; the totals row arrives later through
 * setTotals and sits at index shownRows(), right after the data. Row count, cell lookup and change
 * signals all work from shownRows() and hasTotals(), so a change to one of them has to suit the
 * others.
 */
#include "manager/reports/report_table_model.h"

#include "theme/tavimo_theme.h"

#include <QFont>

namespace tavimo {

ReportTableModel::ReportTableModel(QStringList columns, QJsonArray rows, QString currency, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)), m_rows(std::move(rows)), m_currency(std::move(currency)) {
    // Worked out once per column, because data() and headerData() need the answer for each cell
    // they serve. m_numeric shares its indexes with m_columns.
    for (const QString& column : m_columns)
        m_numeric << reportNumeric(column);
}

int ReportTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children. A report of 1500 rows
    // with totals counts 1001.
    return parent.isValid() ? 0 : shownRows() + (hasTotals() ? 1 : 0);
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    // With 1500 rows, row 999 is the last data row and row 1000 the totals row.
    const bool totals = index.row() >= shownRows();
    const bool numeric = m_numeric.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        if (totals)
            return m_totalsRow.value(index.column());
        return reportCellIn(m_currency, m_columns.at(index.column()),
                            m_rows.at(index.row()).toArray().at(index.column()));  // a short row reads as null
    case Qt::TextAlignmentRole:
        // The first totals cell stays on the left even if its column is numeric.
        return int((numeric && !(totals && index.column() == 0) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case NumericRole:
        return numeric;
    case TotalsRole:
        return totals;
    case Qt::FontRole:
        if (totals) {
            QFont font = ThemeData::font(TextRole::BodyMedium);
            font.setWeight(QFont::ExtraBold);
            return font;
        }
        return {};
    }
    return {};
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return reportTitle(m_columns.at(section));
    if (role == Qt::TextAlignmentRole)
        return int((m_numeric.at(section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role == Qt::FontRole) {
        QFont font = ThemeData::font(TextRole::LabelLarge);
        font.setWeight(QFont::Bold);
        return font;
    }
    return {};
}

void ReportTableModel::setTotals(std::optional<ReportTotals> totals) {
    // Read before the change, so that a row that appears, goes or only changes its text gets the
    // matching signal. When there was no row and there is still none, nothing is signalled.
    const bool had = hasTotals();
    QStringList row = totals ? reportTotalsRow(m_columns, *totals) : QStringList();
    if (had && row.isEmpty()) {
        beginRemoveRows({}, shownRows(), shownRows());
        m_totalsRow.clear();
        endRemoveRows();
    } else if (!had && !row.isEmpty()) {
        beginInsertRows({}, shownRows(), shownRows());
        // hasTotals() follows m_totalsRow, so it is filled between begin and end: the row count
        // has to change inside that bracket.
        m_totalsRow = std::move(row);
        endInsertRows();
    } else if (had) {
        m_totalsRow = std::move(row);
        emit dataChanged(index(shownRows(), 0), index(shownRows(), columnCount() - 1));
    }
}

QString ReportTableModel::footLine(int reportRows) {
    if (reportRows > shownMost)
        return QStringLiteral("Showing the first %1 of %2 rows. Export to see all of them.").arg(shownMost).arg(reportRows);
    return QString::number(reportRows) + (reportRows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
}

}  // namespace tavimo
