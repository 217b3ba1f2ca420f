#pragma once
// What the dashboard shows for one reply: the greeting, the money tiles (only with a money block), the
// booking tiles, the chart by day beside the peak hours, and the rankings with the payment methods.

#include "manager/reports/dashboard_data.h"

#include <QJsonObject>
#include <QScrollArea>
#include <QString>

namespace tavimo {

class DashboardBody : public QScrollArea {
public:
    // `userName` is the signed-in user's name (the greeting takes its first word); `hour` the local hour.
    DashboardBody(const DashboardData& data, const QJsonObject& salon, const QString& userName, int hour,
                  QWidget* parent = nullptr);

    QString greeting() const { return m_greeting; }

private:
    QString m_greeting;
};

}  // namespace tavimo
