#pragma once

#include <QWidget>

namespace tavimo {

// The "Bookings" page.
class BookingsScreen : public QWidget {
public:
    explicit BookingsScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
