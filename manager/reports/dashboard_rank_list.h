#pragma once
// A ranking card of the dashboard: the first six entries in the service's order, each its name, a second
// line (as "12 sold" or "30 bills") and, when the entry has one, its revenue at the right end.

#include "manager/reports/dashboard_data.h"

#include <QString>
#include <QWidget>

namespace tavimo {

class RankList : public QWidget {
public:
    // `unit` follows the entry's number on the second line (" sold", " bills").
    RankList(const QString& title, const QList<DashboardRank>& entries, const QString& unit, QWidget* parent = nullptr);
    int shown() const { return m_shown; }

    static constexpr int most = 6;

private:
    int m_shown = 0;
};

}  // namespace tavimo
