#pragma once

#include <QWidget>

namespace tavimo {

// The "Offers & coupons" page.
class OffersScreen : public QWidget {
public:
    explicit OffersScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
