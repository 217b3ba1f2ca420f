#pragma once
// The "Dashboard" page: the figures the service adds up for one period (today, this week, this month, this
// year) and for the selected branch or the whole business. A change of period, scope or branch loads
// afresh; the refresh button and F5 load the same key again while the figures stay shown.

#include "api/api_client.h"

#include <QDate>
#include <QString>
#include <QWidget>
#include <utility>

namespace tavimo {

class Chip;
class Loader;
class ManagerState;
class PageScaffold;
class SegmentedChoice;

class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit DashboardScreen(QWidget* parent = nullptr);

    QString period() const { return m_period; }
    bool allBranches() const { return m_allBranches; }
    void setPeriod(const QString& period);
    void setAllBranches(bool on);

    // From and to, from the clock at every call.
    std::pair<QDate, QDate> range() const;
    Query query() const;
    // "month-false-12"
    QString loaderKey() const;
    QString subtitle() const;
    Loader* loader() const { return m_loader; }
    PageScaffold* page() const { return m_page; }

    void refresh();

private:
    void show();

    ManagerState* m_state = nullptr;
    PageScaffold* m_page = nullptr;
    SegmentedChoice* m_periods = nullptr;
    Chip* m_allChip = nullptr;
    Loader* m_loader = nullptr;
    QString m_period = QStringLiteral("month");
    bool m_allBranches = false;
};

}  // namespace tavimo
