#pragma once

#include <QWidget>

namespace tavimo {

// The "Attendance" page.
class AttendanceScreen : public QWidget {
public:
    explicit AttendanceScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
