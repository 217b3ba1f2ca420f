#pragma once
// A form is scrolled with the wheel, and a drop-down, spin box or slider that the pointer passes over on
// the way must not change its value silently. These take the wheel only while they have the keyboard focus
// (clicked or tabbed into); otherwise the wheel scrolls whatever scroll area holds them. The wheel never
// gives them the focus.

class QApplication;

namespace tavimo {

// Once per application object; every widget made after (and before) it follows the rule.
void takeWheelOnlyWithFocus(QApplication* app);

}  // namespace tavimo
