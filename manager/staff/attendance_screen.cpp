#include "manager/staff/attendance_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

AttendanceScreen::AttendanceScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Attendance"), QStringLiteral("fingerprint")); }

}  // namespace tavimo
