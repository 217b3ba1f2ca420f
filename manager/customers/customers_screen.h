#pragma once

#include <QWidget>

namespace tavimo {

// The "Customers" page.
class CustomersScreen : public QWidget {
public:
    explicit CustomersScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
