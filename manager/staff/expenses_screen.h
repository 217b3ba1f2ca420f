#pragma once

#include <QWidget>

namespace tavimo {

// The "Expenses" page.
class ExpensesScreen : public QWidget {
public:
    explicit ExpensesScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
