#pragma once

#include <QWidget>

namespace tavimo {

// The "Billing" page.
class BillingScreen : public QWidget {
public:
    explicit BillingScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
