#pragma once

#include <QWidget>

namespace tavimo {

// The "Cash register" page.
class CashScreen : public QWidget {
public:
    explicit CashScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
