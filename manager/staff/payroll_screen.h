#pragma once

#include <QWidget>

namespace tavimo {

// The "Payroll" page.
class PayrollScreen : public QWidget {
public:
    explicit PayrollScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
