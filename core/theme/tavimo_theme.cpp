/*
 * Turns a brand colour, a brightness and a density into a complete ThemeData. The factories all
 * end in build, which makes the brand legible with safeBrand or takes the default one, fills the
 * colour roles from the light or the dark table, then sets the measures that depend on density.
 * The text colour on the brand follows from its luminance through onColor. A finished theme can be
 * turned into a QPalette, while the text styles depend on neither brand nor brightness. No state
 * is kept between calls.
 */
#include "theme/tavimo_theme.h"

#include "theme/tokens.h"

#include <QtMath>

namespace tavimo {
namespace {

// The value is 0xAARRGGBB and its alpha is kept, so a literal without the leading FF would come
// out fully transparent.
QColor rgb(QRgb value) { return QColor::fromRgba(value); }

// Expects the brand as build prepares it, opaque and already through safeBrand, since it becomes
// the primary colour unchanged. Only the four primary roles follow the brand; the rest are fixed.
ColorRoles lightRoles(const QColor& brand) {
    ColorRoles c;
    c.primary = brand;
    c.onPrimary = TavimoTheme::onColor(brand);
    c.primaryContainer = tokens::over(brand, 0.10, Qt::white);
    c.onPrimaryContainer = tokens::over(Qt::black, 0.45, brand);
    // The fixed text colours agree with the rule in isDark: this orange has a luminance of about
    // 0.40, and 0.45 squared is 0.20, above 0.15, so it takes ink. The tertiary red, at about
    // 0.29, gives 0.12 and takes white. Work this out again when changing either fill.
    c.secondary = rgb(0xFFFF8A1F);
    c.onSecondary = rgb(tokens::ink);
    c.secondaryContainer = rgb(0xFFFFEBD6);
    c.onSecondaryContainer = rgb(0xFF6B3200);
    c.tertiary = rgb(0xFFFF5A4E);
    c.onTertiary = rgb(tokens::white);
    c.error = rgb(tokens::error);
    c.onError = rgb(tokens::white);
    c.surface = rgb(0xFFFFFFFF);
    c.onSurface = rgb(tokens::ink);
    c.surfaceContainerLowest = rgb(0xFFF6F7FA);
    c.surfaceContainerLow = rgb(0xFFFBFBFD);
    c.surfaceContainer = rgb(0xFFF1F2F6);
    c.surfaceContainerHigh = rgb(0xFFEAEBF1);
    c.surfaceContainerHighest = rgb(0xFFE2E4EC);
    c.onSurfaceVariant = rgb(0xFF6B7085);
    c.outline = rgb(0xFFE8E9EF);
    c.outlineVariant = rgb(0xFFE8E9EF);
    c.shadow = rgb(0xFF000000);
    c.background = rgb(0xFFF6F7FA);
    return c;
}

ColorRoles darkRoles(const QColor& brand) {
    ColorRoles c;
    c.primary = brand;
    c.onPrimary = TavimoTheme::onColor(brand);
    c.primaryContainer = tokens::withOpacity(brand, 0.22);
    c.onPrimaryContainer = rgb(0xFFF2F3F8);
    c.secondary = rgb(0xFFFFAA55);
    c.onSecondary = rgb(tokens::ink);
    c.secondaryContainer = tokens::withOpacity(rgb(0xFFFF8A1F), 0.22);
    c.onSecondaryContainer = rgb(0xFFF2F3F8);
    c.tertiary = rgb(0xFFFF5A4E);
    c.onTertiary = rgb(tokens::white);
    c.error = rgb(tokens::error);
    c.onError = rgb(tokens::white);
    c.surface = rgb(0xFF161826);
    c.onSurface = rgb(0xFFF2F3F8);
    // The container steps get lighter from Lowest to Highest here, whereas the light scheme
    // darkens from Low to Highest. Lowest repeats the background and Low repeats the surface.
    c.surfaceContainerLowest = rgb(0xFF0D0E18);
    c.surfaceContainerLow = rgb(0xFF161826);
    c.surfaceContainer = rgb(0xFF1F2233);
    c.surfaceContainerHigh = rgb(0xFF262A3D);
    c.surfaceContainerHighest = rgb(0xFF2E3248);
    c.onSurfaceVariant = rgb(0xFFA3A8BC);
    c.outline = rgb(0xFF2C3044);
    c.outlineVariant = rgb(0xFF2C3044);
    c.shadow = rgb(0xFF000000);
    c.background = rgb(0xFF0D0E18);
    return c;
}

ThemeData build(Brightness brightness, std::optional<QColor> brand, bool dense) {
    ThemeData t;
    t.brightness = brightness;
    const bool dark = brightness == Brightness::Dark;
    // Dark forces the dense measures, so a caller's `dense` of false counts only in the light
    // scheme.
    t.dense = dark || dense;
    QColor b = (brand && brand->isValid()) ? TavimoTheme::safeBrand(*brand, brightness)
                                           : TavimoTheme::defaultBrand(brightness);
    // safeBrand carries the alpha through, so a translucent brand is made opaque here, before the
    // roles and the luminance test use it.
    b.setAlpha(255);
    t.colors = dark ? darkRoles(b) : lightRoles(b);
    t.fieldFill = dark ? rgb(0xFF1F2233) : rgb(0xFFFFFFFF);
    // Tooltips and notes stay dark in both schemes because their text is white in both.
    t.tooltipFill = dark ? rgb(0xFF1F2233) : rgb(tokens::ink);
    t.noteFill = dark ? rgb(0xFF1F2233) : rgb(tokens::ink);
    t.navigationRail = dark ? rgb(0xFF161826) : rgb(0xFFFFFFFF);
    t.buttonHeight = t.dense ? 42 : 54;
    t.fieldPaddingV = t.dense ? 12 : 16;
    return t;
}

// Undoes the sRGB curve for one channel in 0..1, giving linear light: 0.5 becomes about 0.21. Near
// black the curve is a straight line, hence the two cases.
qreal channel(qreal c) { return c <= 0.03928 ? c / 12.92 : qPow((c + 0.055) / 1.055, 2.4); }

}  // namespace

QFont TextStyle::font() const {
    QFont f = ThemeData::familyFont(family);
    // Qt rejects a pixel size of zero or less, so a size that rounds to 0 is raised to 1. The line
    // height is not passed on, as a QFont cannot hold one; whoever lays out the text has to apply
    // it.
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

QFont ThemeData::familyFont(const QString& family) {
    QFont f(family);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QString ThemeData::bodyFamily() { return QStringLiteral("Plus Jakarta Sans"); }
QString ThemeData::headingFamily() { return QStringLiteral("Sora"); }

TextStyle ThemeData::text(TextRole role) {
    const QString body = bodyFamily();
    const QString head = headingFamily();
    switch (role) {
    case TextRole::DisplayLarge: return {body, 57, 400, -0.25, 0};
    case TextRole::DisplayMedium: return {body, 45, 400, 0, 0};
    case TextRole::DisplaySmall: return {head, 36, 800, -1.0, 0};
    case TextRole::HeadlineLarge: return {head, 32, 800, -0.8, 0};
    case TextRole::HeadlineMedium: return {head, 28, 700, -0.6, 0};
    case TextRole::HeadlineSmall: return {head, 24, 700, -0.4, 0};
    case TextRole::TitleLarge: return {head, 22, 700, -0.2, 0};
    case TextRole::TitleMedium: return {body, 16, 700, 0.15, 0};
    case TextRole::TitleSmall: return {body, 14, 700, 0.1, 0};
    case TextRole::LabelLarge: return {body, 14, 700, 0.1, 0};
    case TextRole::LabelMedium: return {body, 12, 500, 0.5, 0};
    case TextRole::LabelSmall: return {body, 11, 500, 0.5, 0};
    case TextRole::BodyLarge: return {body, 16, 400, 0.5, 0};
    // The one role with its own line height: 14 x 1.45 gives lines of 20.3 pixels.
    case TextRole::BodyMedium: return {body, 14, 400, 0.25, 1.45};
    case TextRole::BodySmall: return {body, 12, 400, 0.4, 0};
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new role is left out.
    return {body, 14, 400, 0, 0};
}

QFont ThemeData::dialogTitleFont() { return TextStyle{headingFamily(), 22, 700, -0.4, 0}.font(); }
QFont ThemeData::topBarTitleFont() { return TextStyle{headingFamily(), 22, 700, -0.3, 0}.font(); }

QPalette ThemeData::palette() const {
    const ColorRoles& c = colors;
    QPalette p;
    // Writes all three colour groups at once, so the disabled colours further down must be set
    // after these calls or they would be overwritten.
    auto set = [&p](QPalette::ColorRole role, const QColor& colour) { p.setColor(QPalette::All, role, colour); };
    set(QPalette::Window, c.background);
    set(QPalette::WindowText, c.onSurface);
    set(QPalette::Base, fieldFill);
    set(QPalette::AlternateBase, c.surfaceContainerLow);
    set(QPalette::Text, c.onSurface);
    set(QPalette::Button, c.surface);
    set(QPalette::ButtonText, c.onSurface);
    set(QPalette::BrightText, Qt::white);
    set(QPalette::Highlight, c.primary);
    set(QPalette::HighlightedText, c.onPrimary);
    set(QPalette::ToolTipBase, tooltipFill);
    set(QPalette::ToolTipText, Qt::white);
    set(QPalette::PlaceholderText, c.onSurfaceVariant);
    set(QPalette::Link, c.primary);
    set(QPalette::LinkVisited, c.primary);
    set(QPalette::Light, c.surfaceContainerLow);
    set(QPalette::Midlight, c.surfaceContainer);
    set(QPalette::Mid, c.surfaceContainerHighest);
    set(QPalette::Dark, c.outline);
    set(QPalette::Shadow, c.shadow);
    const QColor disabledText = tokens::withOpacity(c.onSurface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    // A selection in a disabled control turns neutral instead of keeping the brand colour.
    p.setColor(QPalette::Disabled, QPalette::Highlight, c.surfaceContainerHighest);
    return p;
}

// Three fields are enough for themes made by build, because it derives everything else from them.
// A field changed by hand afterwards does not count, and a new input to build must be added here.
bool ThemeData::operator==(const ThemeData& o) const {
    return brightness == o.brightness && dense == o.dense && colors.primary == o.colors.primary;
}

ThemeData TavimoTheme::light(std::optional<QColor> brand, bool dense) {
    return build(Brightness::Light, brand, dense);
}

ThemeData TavimoTheme::dark(std::optional<QColor> brand) { return build(Brightness::Dark, brand, true); }

ThemeData TavimoTheme::forBrightness(Brightness brightness, std::optional<QColor> brand, bool dense) {
    return build(brightness, brand, dense);
}

QColor TavimoTheme::defaultBrand(Brightness brightness) {
    return rgb(brightness == Brightness::Dark ? tokens::defaultBrandDark : tokens::defaultBrandLight);
}

// Out-of-range colours jump to a point well inside the range, not to its edge: in light mode a
// lightness of 0.80 becomes 0.45 and 0.10 becomes 0.28. Dark mode has only a lower limit, so white
// stays white there. Each target lies within its own range, so a second pass changes nothing.
QColor TavimoTheme::safeBrand(const QColor& colour, Brightness brightness) {
    if (!colour.isValid())
        return defaultBrand(brightness);
    const QColor hsl = colour.toHsl();
    const float l = hsl.lightnessF();
    // The thresholds are inclusive; the tolerance absorbs QColor's 16-bit storage, far below one 8-bit step.
    constexpr float eps = 1e-4f;
    float target = l;
    if (brightness == Brightness::Light) {
        if (l > 0.55f + eps)
            target = 0.45f;
        else if (l < 0.18f - eps)
            target = 0.28f;
    } else if (l < 0.45f - eps) {
        target = 0.62f;
    }
    // Exact comparison works because `target` is a copy of `l` unless a branch replaced it. A
    // colour in range is returned as it came, without rounding from a trip through HSL.
    if (target == l)
        return colour;
    // Greys have no hue and Qt reports -1 for them. Their saturation is 0, so the 0 used instead
    // does not show.
    const float hue = hsl.hslHueF() < 0 ? 0.0f : hsl.hslHueF();
    return QColor::fromHslF(hue, hsl.hslSaturationF(), target, hsl.alphaF()).toRgb();
}

// The weights add up to 1, so black gives 0 and white gives 1. Alpha is ignored: a translucent
// colour counts as if it were opaque.
qreal TavimoTheme::relativeLuminance(const QColor& colour) {
    const QColor c = colour.toRgb();
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

bool TavimoTheme::isDark(const QColor& colour) {
    // The limit works out at a luminance of about 0.337. Mid grey 808080 has about 0.216, and
    // 0.266 squared is 0.07, so it counts as dark and gets white text.
    const qreal l = relativeLuminance(colour) + 0.05;
    return l * l <= 0.15;
}

QColor TavimoTheme::onColor(const QColor& background) {
    return isDark(background) ? rgb(tokens::white) : rgb(tokens::ink);
}

}  // namespace tavimo
