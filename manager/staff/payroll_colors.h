#pragma once
// The fixed colours of the money pages of the back office (payroll, expenses): the same in both modes,
// like the status colours.

#include <QColor>

namespace tavimo::payroll_colors {

// The accent of the tiles that sum up what is paid out, and of what is still to pay.
inline QColor payout() { return QColor::fromRgba(0xFFFF5A4E); }
inline QColor pending() { return QColor::fromRgba(0xFFD97706); }
// A payroll record's status chip.
inline QColor paid() { return QColor::fromRgba(0xFF16A34A); }
inline QColor approved() { return QColor::fromRgba(0xFF6A4DFF); }
inline QColor draft() { return QColor::fromRgba(0xFFD97706); }

}  // namespace tavimo::payroll_colors
