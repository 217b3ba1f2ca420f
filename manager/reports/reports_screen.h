#pragma once

#include <QWidget>

namespace tavimo {

// The "Reports" page.
class ReportsScreen : public QWidget {
public:
    explicit ReportsScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
