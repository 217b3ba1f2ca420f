#pragma once

#include <QWidget>

namespace tavimo {

// The "Dashboard" page.
class DashboardScreen : public QWidget {
public:
    explicit DashboardScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
