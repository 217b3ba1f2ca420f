#pragma once
// The fixed colours of the staff pages (member cards, attendance): the same in both modes, like the
// work-status colours.

#include <QColor>

namespace tavimo::member_colors {

inline QColor owner() { return QColor::fromRgba(0xFFB5520A); }
inline QColor role() { return QColor::fromRgba(0xFFE8205E); }
inline QColor disabled() { return QColor::fromRgba(0xFF6B7085); }
inline QColor notSignedIn() { return QColor::fromRgba(0xFFD97706); }
// The avatar of a member whose sign-in is off, as "#" and six hex digits (what SalonAvatar takes).
inline const char* disabledAvatar() { return "#9AA0B4"; }
// Attendance: a shift still open, late or early, a record corrected by hand.
inline QColor onShift() { return QColor::fromRgba(0xFF16A34A); }
inline QColor amber() { return QColor::fromRgba(0xFFD97706); }
inline QColor corrected() { return QColor::fromRgba(0xFF6A4DFF); }
// The error line of the member and role dialogs.
inline QColor error() { return QColor::fromRgba(0xFFDC2626); }

}  // namespace tavimo::member_colors
