#pragma once

#include <QWidget>

namespace tavimo {

// The "Staff" page.
class StaffScreen : public QWidget {
public:
    explicit StaffScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
