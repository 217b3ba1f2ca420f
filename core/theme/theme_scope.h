#pragma once
// How widgets find their theme. A scope is a widget subtree that had a theme applied to it:
//
//     ThemeScope::apply(shellRoot, TavimoTheme::light(brand, true));   // palette + style sheet + data
//     const ThemeData& t = ThemeScope::of(this);                      // nearest scope up the parents
//
// Scopes nest: the shell applies the salon's brand to its subtree while the title bar and the sign-in
// screens keep the default brand of the outer scope. Re-applying a scope repaints its subtree and sends
// every widget in it a ThemeScope::changeEvent(), so views that cache theme-dependent pictures can drop them.
//
// The style sheet reads these dynamic properties (set them before the widget is first shown, or call
// ThemeScope::repolish after changing them):
//   QPushButton  variant = "filled" (default) | "outlined" | "text" | "tonal" | "danger"
//   QPushButton  chip = true          a checkable pill; checked = selected
//   QPushButton  segment = "first" | "middle" | "last" | "only"   segmented buttons (checkable)
//   QCheckBox    switch = true        drawn as a switch
//   QLineEdit, QComboBox, QTextEdit, QPlainTextEdit, QSpinBox, QDateEdit ...  error = true  red border
//   QFrame       card = true          surface, 1 px outline border, radius 18
//   QLabel       tone = "muted" | "primary" | "error" | "onPrimary" | "white"
//   QWidget      surface = "page" | "surface" | "container"   a filled background (needs a QFrame or
//                WA_StyledBackground)

#include "theme/tavimo_theme.h"

#include <QEvent>

class QWidget;

namespace tavimo {

class ThemeScope {
public:
    // Sets the theme's palette, body font and style sheet on `root` and remembers the data there.
    // Applying again replaces them and repaints the subtree. A null root does nothing.
    static void apply(QWidget* root, const ThemeData& theme);
    // Removes the scope from `root`; its subtree then follows the next scope up.
    static void clear(QWidget* root);

    // The theme of the nearest scope at or above `widget`; the fallback when there is none.
    static const ThemeData& of(const QWidget* widget);
    // True when `widget` itself is the root of a scope.
    static bool isScope(const QWidget* widget);

    // The theme of widgets outside every scope: the dense light theme with the default brand unless the
    // app sets another.
    static const ThemeData& fallback();
    static void setFallback(const ThemeData& theme);

    // The event type sent to every widget of a subtree when its scope is applied again.
    static QEvent::Type changeEvent();

    // Re-evaluates the style sheet for one widget after one of the dynamic properties above changed.
    static void repolish(QWidget* widget);
};

}  // namespace tavimo
