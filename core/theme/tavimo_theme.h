#pragma once
// The program's visual theme around one brand colour: colour roles, text styles, radii and component
// measures, in a light (optionally dense) and a dark scheme. A ThemeData is a value built afresh whenever
// a view needs one; it yields the QPalette and the one style sheet that ThemeScope applies to a subtree,
// and custom-painted views read its roles directly.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <optional>

namespace tavimo {

enum class Brightness { Light, Dark };

struct ColorRoles {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;  // text
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor onSurfaceVariant;  // muted text
    QColor outline;           // borders
    QColor outlineVariant;
    QColor shadow;
    QColor background;  // page background
};

// The standard type scale.
enum class TextRole {
    DisplayLarge,
    DisplayMedium,
    DisplaySmall,
    HeadlineLarge,
    HeadlineMedium,
    HeadlineSmall,
    TitleLarge,
    TitleMedium,
    TitleSmall,
    LabelLarge,
    LabelMedium,
    LabelSmall,
    BodyLarge,
    BodyMedium,
    BodySmall,
};

struct TextStyle {
    QString family;
    qreal size = 14;  // logical pixels
    int weight = 400;
    qreal letterSpacing = 0;  // logical pixels
    qreal lineHeight = 0;     // multiple of the size; 0 keeps the font's own
    QFont font() const;
};

struct Radii {
    qreal button = 12;  // also text fields, segmented buttons, list rows, menus, notes, most boxes
    qreal box = 12;
    qreal card = 18;
    qreal dialog = 24;
    qreal chip = 999;  // a pill: painters clamp it to half the height
    qreal tooltip = 8;
};

struct ThemeData {
    Brightness brightness = Brightness::Light;
    bool dense = false;
    ColorRoles colors;

    // Component colours that are not roles of their own.
    QColor fieldFill;       // filled text fields and select boxes
    QColor tooltipFill;     // tooltip box (text is white)
    QColor noteFill;        // the short notes at the foot of the window (text is white)
    QColor navigationRail;  // side rails

    Radii radii;
    int buttonHeight = 54;  // filled and outlined buttons: 42 when dense
    int buttonPaddingH = 24;
    int fieldPaddingH = 16;
    int fieldPaddingV = 16;  // 12 when dense

    bool isDark() const { return brightness == Brightness::Dark; }
    const QColor& brand() const { return colors.primary; }

    static TextStyle text(TextRole role);
    static QFont font(TextRole role) { return text(role).font(); }
    // Dialog titles: Sora 700, 22, letter spacing -0.4. Top bar titles: Sora 700, 22, letter spacing -0.3.
    static QFont dialogTitleFont();
    static QFont topBarTitleFont();
    static QString bodyFamily();     // Plus Jakarta Sans
    // A font of `family` drawn as every themed widget draws text (no hinting). Make the program's own fonts
    // from it, not from QFont(family): a painter fills a font's unset properties in from its widget's font,
    // so a font that leaves the hinting unset is measured with one font engine and drawn with another, and
    // each engine costs a fontconfig match and a glyph cache of its own.
    static QFont familyFont(const QString& family);
    static QString headingFamily();  // Sora

    QPalette palette() const;
    // The one style sheet that gives the standard controls this theme's look. See theme_scope.h for the
    // dynamic properties it reads (button variants, chips, switches, cards, text tones).
    QString styleSheet() const;

    bool operator==(const ThemeData& other) const;
};

class TavimoTheme {
public:
    // `brand` none gives the default brand; any other brand goes through safeBrand first.
    static ThemeData light(std::optional<QColor> brand = std::nullopt, bool dense = false);
    // The dark scheme is always dense.
    static ThemeData dark(std::optional<QColor> brand = std::nullopt);
    static ThemeData forBrightness(Brightness brightness, std::optional<QColor> brand = std::nullopt,
                                   bool dense = true);

    static QColor defaultBrand(Brightness brightness);
    // The colour with its HSL lightness moved into the range that stays legible in that mode.
    static QColor safeBrand(const QColor& colour, Brightness brightness);
    // WCAG: dark when (L + 0.05)^2 <= 0.15, L the relative luminance.
    static bool isDark(const QColor& colour);
    static qreal relativeLuminance(const QColor& colour);
    // The text colour on a filled colour: white on dark colours, ink on light ones.
    static QColor onColor(const QColor& background);
};

}  // namespace tavimo
