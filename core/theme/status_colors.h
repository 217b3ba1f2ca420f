#pragma once
// The fixed colours of statuses: they read the same in every screen and in both modes.

#include <QColor>
#include <QString>

namespace tavimo {

class StatusColors {
public:
    // Booking and queue statuses; grey for anything outside the known set.
    static QColor booking(const QString& status);
    // Bill payment statuses: paid green, partially paid amber, unpaid or issued red, else grey.
    static QColor payment(const QString& status);
    // Employee work statuses: available green, busy pink, on break amber, unavailable red, else grey.
    static QColor employee(const QString& status);
};

}  // namespace tavimo
