#pragma once
// The payroll page's rows: a record's row is a widget with its own buttons, so a month of a chain's 500
// employees would take seconds to build at once. The first rows are built at once (a salon's whole payroll);
// the others hold their place at a row's height and are built as they come into the scroll area's view.

#include "manager/staff/payroll_row.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace tavimo {

class PayrollRows : public QWidget {
    Q_OBJECT
public:
    // Rows built before anything is shown; the rest as they are scrolled to.
    static constexpr int builtAtOnce = 16;

    PayrollRows(QList<QJsonObject> records, PayrollRow::Reload reload, QScrollArea* scroll);

    int count() const { return int(m_records.size()); }
    int built() const { return m_built; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildShown();
    void build(int index);

    QList<QJsonObject> m_records;
    PayrollRow::Reload m_reload;
    QScrollArea* m_scroll;
    QVBoxLayout* m_rows;
    QList<QWidget*> m_places;  // per record: its row, or the place it will take
    QList<bool> m_isRow;
    int m_built = 0;
    int m_rowHeight = 0;
};

}  // namespace tavimo
