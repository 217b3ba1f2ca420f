// The one generated style sheet of a theme. Everything here comes from the ThemeData roles; the sheet is
// cached per distinct theme because building it writes the indicator pictures.

#include "theme/tavimo_theme.h"
#include "theme/theme_images.h"
#include "theme/tokens.h"

#include <QHash>

namespace tavimo {
namespace {

// Qt style sheets take alpha as a whole number up to 255, unlike web CSS with its fraction, so the
// channel goes out unscaled: half-transparent black becomes rgba(0, 0, 0, 128).
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The SVG pictures carry colour and opacity as separate attributes, so alpha is left out of this
// string and travels through svgOpacity(). Alpha 128 becomes "0.502" there. Each drawing function
// must write both, or a translucent role would be painted solid.
QString svgColour(const QColor& c) { return c.name(QColor::HexRgb); }
QString svgOpacity(const QColor& c) { return QString::number(c.alphaF(), 'f', 3); }

// Qt style sheets load pictures by path, not from inline data, so the SVG has to become a file
// first. An empty path gives an empty string, which callers test so that they write no rule with a
// broken url. The quotes keep a path with spaces in one piece.
QString imageRule(const QByteArray& svg) {
    const QString path = theme_images::fileFor(svg);
    if (path.isEmpty())
        return {};
    return QStringLiteral("image: url(\"%1\");").arg(path);
}

// The two states use different arguments: unchecked draws only `border`, checked only `fill` and
// `mark`. Both cover the same square of the 20 px box. The filled one spans 1 to 19, and the
// outline, a rectangle from 2 to 18 with a 2 px stroke centred on its edge, also reaches 1 and 19,
// so toggling does not change the apparent size.
QByteArray checkBoxSvg(const QColor& border, const QColor& fill, const QColor& mark, bool checked) {
    QString s = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20' viewBox='0 0 20 20'>");
    if (checked) {
        s += QStringLiteral("<rect x='1' y='1' width='18' height='18' rx='5' fill='%1' fill-opacity='%2'/>")
                 .arg(svgColour(fill), svgOpacity(fill));
        s += QStringLiteral("<path d='M5.2 10.4 L8.4 13.4 L14.8 6.8' fill='none' stroke='%1' stroke-opacity='%2' "
                            "stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/>")
                 .arg(svgColour(mark), svgOpacity(mark));
    } else {
        s += QStringLiteral("<rect x='2' y='2' width='16' height='16' rx='4.5' fill='none' stroke='%1' "
                            "stroke-opacity='%2' stroke-width='2'/>")
                 .arg(svgColour(border), svgOpacity(border));
    }
    s += QStringLiteral("</svg>");
    return s.toUtf8();
}

// The ring is drawn in both states and the dot is added inside it. With radius 8 and a 2 px stroke
// the ring's inner edge lies at 7, which leaves 2.5 px of air around the dot of radius 4.5.
QByteArray radioSvg(const QColor& ring, const QColor& dot, bool checked) {
    QString s = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20' viewBox='0 0 20 20'>");
    s += QStringLiteral("<circle cx='10' cy='10' r='8' fill='none' stroke='%1' stroke-opacity='%2' stroke-width='2'/>")
             .arg(svgColour(ring), svgOpacity(ring));
    if (checked)
        s += QStringLiteral("<circle cx='10' cy='10' r='4.5' fill='%1' fill-opacity='%2'/>")
                 .arg(svgColour(dot), svgOpacity(dot));
    s += QStringLiteral("</svg>");
    return s.toUtf8();
}

// The track is a pill because its corner radius, 11, is half its height of 22. The thumb also
// changes size: off it spans 6 to 18 across, on it spans 24 to 40, so the state shows in position
// and size as well as colour.
QByteArray switchSvg(const QColor& track, const QColor& border, const QColor& thumb, bool on) {
    QString s = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='44' height='24' viewBox='0 0 44 24'>");
    s += QStringLiteral("<rect x='1' y='1' width='42' height='22' rx='11' fill='%1' fill-opacity='%2' stroke='%3' "
                        "stroke-opacity='%4' stroke-width='1.5'/>")
             .arg(svgColour(track), svgOpacity(track), svgColour(border), svgOpacity(border));
    s += on ? QStringLiteral("<circle cx='32' cy='12' r='8' fill='%1' fill-opacity='%2'/>")
            : QStringLiteral("<circle cx='12' cy='12' r='6' fill='%1' fill-opacity='%2'/>");
    // The track's placeholders were filled before its text was appended, so the only %1 and %2
    // left in `s` belong to the thumb. An unfilled placeholder added earlier would be taken by
    // this call as well.
    s = s.arg(svgColour(thumb), svgOpacity(thumb));
    s += QStringLiteral("</svg>");
    return s.toUtf8();
}

QByteArray chevronSvg(const QColor& colour) {
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20' viewBox='0 0 20 20'>"
                          "<path d='M5.5 8 L10 12.5 L14.5 8' fill='none' stroke='%1' stroke-opacity='%2' "
                          "stroke-width='1.9' stroke-linecap='round' stroke-linejoin='round'/></svg>")
        .arg(svgColour(colour), svgOpacity(colour))
        .toUtf8();
}

// Writes the sheet from top to bottom, and the order carries meaning. Where two matching rules
// have equal specificity, the later one wins, so base looks come before variants and rest looks
// before hover, checked and disabled. Moving a rule can change a widget's look without any error.
// Sizes and colours used in several places are worked out first, so the rules that share them stay
// in step.
QString build(const ThemeData& t) {
    const ColorRoles& c = t.colors;
    // Disabled looks derive from the text colour, not from each variant's own colour, so a
    // disabled danger button and a disabled filled one end up the same grey in either brightness.
    const QColor disabledFill = tokens::withOpacity(c.onSurface, 0.12);
    const QColor disabledText = tokens::withOpacity(c.onSurface, 0.38);
    // Filled buttons get their hover and pressed colours by laying the label colour over the fill.
    // Buttons without a fill use a translucent tint of the primary colour instead, so whatever
    // lies behind them shows through. Both pairs use the same strengths, 0.08 for hover and 0.14
    // for pressed.
    const QColor hoverPrimary = tokens::over(c.onPrimary, 0.08, c.primary);
    const QColor pressedPrimary = tokens::over(c.onPrimary, 0.14, c.primary);
    const QColor hoverTint = tokens::withOpacity(c.primary, 0.08);
    const QColor pressedTint = tokens::withOpacity(c.primary, 0.14);
    const QColor errorHover = tokens::over(Qt::white, 0.08, c.error);
    const int h = t.buttonHeight;
    const int textButtonHeight = t.dense ? 36 : 40;
    const int pv = t.fieldPaddingV;
    const int ph = t.fieldPaddingH;

    QString s;
    // Appends one complete rule to `s`. The body must have its placeholders filled already;
    // nothing is substituted after this point, so a forgotten argument would leave a literal %2 in
    // the sheet.
    auto rule = [&s](const QString& selector, const QString& body) {
        s += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    };
    auto q = [](const char* text) { return QString::fromLatin1(text); };

    // Text colour for every widget of the scope: with a style sheet set, Qt does not reliably take the text
    // colour from the palette, so the sheet states it; the rules below override it where they need to.
    rule(q("QWidget"), QStringLiteral("color: %1;").arg(css(c.onSurface)));

    // Tooltips.
    rule(q("QToolTip"), QStringLiteral("background-color: %1; color: #FFFFFF; border: none; border-radius: %2px; "
                                       "padding: 6px 10px; font-size: 12px;")
                            .arg(css(t.tooltipFill))
                            .arg(int(t.radii.tooltip)));

    // Buttons: filled by default, then the variants. Equal specificity, so later rules win: each variant
    // states its rest, hover, pressed and disabled looks after the base ones.
    rule(q("QPushButton"), QStringLiteral("background-color: %1; color: %2; border: none; border-radius: %3px; "
                                          "padding: 0px %4px; min-height: %5px; font-size: 15px; font-weight: 700;")
                               .arg(css(c.primary), css(c.onPrimary))
                               .arg(int(t.radii.button))
                               .arg(t.buttonPaddingH)
                               .arg(h));
    rule(q("QPushButton:hover"), QStringLiteral("background-color: %1;").arg(css(hoverPrimary)));
    rule(q("QPushButton:pressed"), QStringLiteral("background-color: %1;").arg(css(pressedPrimary)));
    rule(q("QPushButton:disabled"),
         QStringLiteral("background-color: %1; color: %2;").arg(css(disabledFill), css(disabledText)));

    // In a Qt style sheet min-height measures the content without the border. The base button has
    // no border, this one has 1 px above and below, so 2 is taken off: with a height of 48, 46 + 2
    // gives 48 again and both kinds line up in a row.
    rule(q("QPushButton[variant=\"outlined\"]"),
         QStringLiteral("background-color: transparent; color: %1; border: 1px solid %2; min-height: %3px;")
             .arg(css(c.primary), css(c.outline))
             .arg(h - 2));
    // The plain QPushButton:hover rule ties in specificity with the variant's rest rule above and
    // loses to it by order. Without a hover rule of its own, an outlined button would stay
    // transparent under the pointer.
    rule(q("QPushButton[variant=\"outlined\"]:hover"), QStringLiteral("background-color: %1;").arg(css(hoverTint)));
    rule(q("QPushButton[variant=\"outlined\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(pressedTint)));
    // Only the border's colour is restated; its width and style still come from the rest rule. The
    // border takes the fainter fill colour and the label the stronger text colour, so the label
    // stays the more visible of the two.
    rule(q("QPushButton[variant=\"outlined\"]:disabled"),
         QStringLiteral("background-color: transparent; color: %1; border-color: %2;")
             .arg(css(disabledText), css(disabledFill)));

    // Narrower side padding and a height of its own, 36 when dense and 40 otherwise, replace the
    // values the base rule took from the theme.
    rule(q("QPushButton[variant=\"text\"]"),
         QStringLiteral("background-color: transparent; color: %1; padding: 0px 12px; min-height: %2px;")
             .arg(css(c.primary))
             .arg(textButtonHeight));
    rule(q("QPushButton[variant=\"text\"]:hover"), QStringLiteral("background-color: %1;").arg(css(hoverTint)));
    rule(q("QPushButton[variant=\"text\"]:pressed"), QStringLiteral("background-color: %1;").arg(css(pressedTint)));
    rule(q("QPushButton[variant=\"text\"]:disabled"),
         QStringLiteral("background-color: transparent; color: %1;").arg(css(disabledText)));

    rule(q("QPushButton[variant=\"tonal\"]"),
         QStringLiteral("background-color: %1; color: %2;").arg(css(c.primaryContainer), css(c.onPrimaryContainer)));
    // Moves the container colour 0.12 of the way towards the primary one. The translucent hover
    // tint would not do here, because a new background-color replaces the container fill and does
    // not lie over it.
    rule(q("QPushButton[variant=\"tonal\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(tokens::mix(c.primaryContainer, c.primary, 0.12))));
    // Repeats the base disabled colours because the tonal rest rule matches disabled buttons too
    // and, coming later with equal specificity, would otherwise keep its own fill.
    rule(q("QPushButton[variant=\"tonal\"]:disabled"),
         QStringLiteral("background-color: %1; color: %2;").arg(css(disabledFill), css(disabledText)));

    rule(q("QPushButton[variant=\"danger\"]"),
         QStringLiteral("background-color: %1; color: %2;").arg(css(c.error), css(c.onError)));
    rule(q("QPushButton[variant=\"danger\"]:hover"), QStringLiteral("background-color: %1;").arg(css(errorHover)));
    rule(q("QPushButton[variant=\"danger\"]:disabled"),
         QStringLiteral("background-color: %1; color: %2;").arg(css(disabledFill), css(disabledText)));

    // Chips: pills with an outline; selected ones in the primary container.
    rule(q("QPushButton[chip=\"true\"]"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; border-radius: 16px; "
                        "padding: 0px 14px; min-height: 30px; max-height: 30px; font-size: 13px; font-weight: 600;")
             .arg(css(c.surface), css(c.onSurface), css(c.outline)));
    // Placed before the checked rule, with which it ties. A selected chip under the pointer
    // matches both and keeps the selected colours.
    rule(q("QPushButton[chip=\"true\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(c.surfaceContainerLow)));
    // %1 stands twice, for the fill and for the border, and one argument fills both. The border
    // keeps its width but melts into the fill, so selecting a chip does not move its label.
    rule(q("QPushButton[chip=\"true\"]:checked"),
         QStringLiteral("background-color: %1; color: %2; border-color: %1;")
             .arg(css(c.primaryContainer), css(c.onPrimaryContainer)));
    // Comes after the checked rule and so wins over it: a chip that is both selected and disabled
    // loses its container fill.
    rule(q("QPushButton[chip=\"true\"]:disabled"),
         QStringLiteral("background-color: transparent; color: %1;").arg(css(disabledText)));
    // Compact chips (a card's list of services): smaller than a form's choice chips.
    rule(q("QPushButton[chip=\"true\"][compact=\"true\"]"),
         QStringLiteral("font-size: 11px; padding: 0px 10px; min-height: 24px; max-height: 24px; border-radius: 12px;"));

    // Segmented buttons: a row of checkable buttons sharing one outline.
    const QString segmentBase =
        QStringLiteral("background-color: transparent; color: %1; border: 1px solid %2; border-radius: 0px; "
                       "padding: 0px 16px; min-height: %3px; font-size: 14px; font-weight: 600;")
            .arg(css(c.onSurface), css(c.outline))
            .arg(t.dense ? 34 : 38);
    // [segment] matches each button that has the property, whatever its value, so this one rule
    // gives the whole row its square corners and full border. The rules for single positions must
    // follow it to round the outer corners. With its two border lines a segment is 36 px high when
    // dense (34 + 2) and 40 otherwise (38 + 2), the same as a text button.
    rule(q("QPushButton[segment]"), segmentBase);
    // A segment with a neighbour on its right gives up its right border; the neighbour's left
    // border draws the line between them. If both kept theirs, each division would be 2 px thick.
    rule(q("QPushButton[segment=\"first\"]"),
         QStringLiteral("border-top-left-radius: %1px; border-bottom-left-radius: %1px; border-right: none;")
             .arg(int(t.radii.button)));
    rule(q("QPushButton[segment=\"middle\"]"), q("border-right: none;"));
    rule(q("QPushButton[segment=\"last\"]"),
         QStringLiteral("border-top-right-radius: %1px; border-bottom-right-radius: %1px;").arg(int(t.radii.button)));
    // A row of one button needs both outer ends, so it takes the radius on all four corners and
    // keeps the complete border of the base rule.
    rule(q("QPushButton[segment=\"only\"]"), QStringLiteral("border-radius: %1px;").arg(int(t.radii.button)));
    rule(q("QPushButton[segment]:hover"), QStringLiteral("background-color: %1;").arg(css(hoverTint)));
    // Follows the hover rule so that the chosen segment keeps its fill under the pointer.
    rule(q("QPushButton[segment]:checked"),
         QStringLiteral("background-color: %1; color: %2;").arg(css(c.primaryContainer), css(c.onPrimaryContainer)));
    // Sets the text colour alone, so a disabled segment that is checked still shows its container
    // fill and the choice can be read.
    rule(q("QPushButton[segment]:disabled"), QStringLiteral("color: %1;").arg(css(disabledText)));

    // Tool buttons stay flat: icon buttons in bars and rows.
    rule(q("QToolButton"), QStringLiteral("background-color: transparent; color: %1; border: none; border-radius: %2px; "
                                          "padding: 6px;")
                               .arg(css(c.onSurfaceVariant))
                               .arg(int(t.radii.button)));
    // Tints the text colour at 0.06, so the effect darkens a light theme and lightens a dark one.
    // Pressed and checked share the stronger 0.1 and come second, which lets them win while the
    // pointer is over the button.
    rule(q("QToolButton:hover"), QStringLiteral("background-color: %1;").arg(css(tokens::withOpacity(c.onSurface, 0.06))));
    rule(q("QToolButton:pressed, QToolButton:checked"),
         QStringLiteral("background-color: %1;").arg(css(tokens::withOpacity(c.onSurface, 0.1))));

    // Text fields: filled, 1 px outline at rest, 2 px brand when focused (the padding shrinks by the extra
    // pixel so the text does not move), red on error.
    const QString fields = q("QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit, "
                             "QDateTimeEdit, QComboBox");
    // Each arg() call fills the lowest placeholders still open, so the calls must follow the
    // numbering: three colours, the radius, two paddings, then the selection colour. %2 is used
    // for both normal and selected text, which therefore look alike. The paddings are one less
    // than the theme's values because the 1 px border supplies the rest.
    rule(fields, QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; border-radius: %4px; "
                                "padding: %5px %6px; selection-background-color: %7; selection-color: %2;")
                     .arg(css(t.fieldFill), css(c.onSurface), css(c.outline))
                     .arg(int(t.radii.button))
                     .arg(pv - 1)
                     .arg(ph - 1)
                     .arg(css(tokens::withOpacity(c.primary, 0.28))));
    // Border and padding add up to the same inset as at rest. With a vertical padding of 12, rest
    // is 1 + 11 and focus is 2 + 10, both 12. A change to either border width needs the matching
    // change in the padding.
    rule(q("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, "
           "QDateEdit:focus, QTimeEdit:focus, QDateTimeEdit:focus, QComboBox:focus"),
         QStringLiteral("border: 2px solid %1; padding: %2px %3px;").arg(css(c.primary)).arg(pv - 2).arg(ph - 2));
    // Ties with the focus rule and comes later, so a field marked as wrong keeps its red border
    // while it has the focus. It also restates the rest padding, since the 1 px border needs pv -
    // 1 to hold the text in place.
    rule(q("QLineEdit[error=\"true\"], QTextEdit[error=\"true\"], QPlainTextEdit[error=\"true\"], "
           "QSpinBox[error=\"true\"], QDoubleSpinBox[error=\"true\"], QDateEdit[error=\"true\"], "
           "QComboBox[error=\"true\"]"),
         QStringLiteral("border: 1px solid %1; padding: %2px %3px;").arg(css(c.error)).arg(pv - 1).arg(ph - 1));
    rule(q("QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QSpinBox:disabled, "
           "QDoubleSpinBox:disabled, QDateEdit:disabled, QComboBox:disabled"),
         QStringLiteral("background-color: %1; color: %2;").arg(css(c.surfaceContainer), css(disabledText)));
    // Multi-line fields use a fixed inset in place of the theme's single-line padding. At rest it
    // is 1 + 8 and, by the next rule, 2 + 7 with the focus, so the text keeps its place here too.
    rule(q("QTextEdit, QPlainTextEdit"), q("padding: 8px;"));
    rule(q("QTextEdit:focus, QPlainTextEdit:focus"), q("padding: 7px;"));
    // Must come after the shared field rule, whose padding shorthand sets all four sides. The
    // extra room keeps the text clear of the arrow. With the border the right inset is 1 + ph + 22
    // at rest and 2 + ph + 21 with the focus, both ph + 23.
    rule(q("QComboBox"), QStringLiteral("padding-right: %1px;").arg(ph + 22));
    rule(q("QComboBox:focus"), QStringLiteral("padding-right: %1px;").arg(ph + 21));
    rule(q("QComboBox::drop-down"),
         q("subcontrol-origin: padding; subcontrol-position: center right; width: 28px; border: none; right: 6px;"));
    // When no picture file could be had, the rule is left out entirely, so the sheet never names
    // an empty path. The rest of the sheet is still built.
    if (const QString img = imageRule(chevronSvg(c.onSurfaceVariant)); !img.isEmpty())
        rule(q("QComboBox::down-arrow"), img + q(" width: 20px; height: 20px;"));
    // The pop-up list is a separate view inside the combo box, so it is styled through a
    // descendant selector. That selector is also more specific than the general list rule further
    // down, and so these colours hold against it.
    rule(q("QComboBox QAbstractItemView"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; padding: 4px; outline: 0px; "
                        "selection-background-color: %4; selection-color: %2;")
             .arg(css(c.surface), css(c.onSurface), css(c.outline), css(c.primaryContainer)));
    rule(q("QComboBox QAbstractItemView::item"), q("min-height: 40px; padding: 0px 12px; border-radius: 8px;"));
    // Zero width takes the step buttons out of view and gives their room to the text. The value
    // can still be typed or changed with the arrow keys.
    rule(q("QSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::up-button, QDoubleSpinBox::down-button, "
           "QDateEdit::up-button, QDateEdit::down-button, QTimeEdit::up-button, QTimeEdit::down-button"),
         q("width: 0px; border: none;"));
    rule(q("QDateEdit::drop-down"), q("width: 24px; border: none;"));
    if (const QString img = imageRule(chevronSvg(c.onSurfaceVariant)); !img.isEmpty())
        rule(q("QDateEdit::down-arrow"), img + q(" width: 20px; height: 20px;"));

    // Check boxes, switches and radio buttons.
    rule(q("QCheckBox, QRadioButton"), QStringLiteral("color: %1; spacing: 10px;").arg(css(c.onSurface)));
    rule(q("QCheckBox:disabled, QRadioButton:disabled"), QStringLiteral("color: %1;").arg(css(disabledText)));
    // The size matches the 20 by 20 drawings of checkBoxSvg() and radioSvg(), so they are shown at
    // their natural scale. Switches override it below.
    rule(q("QCheckBox::indicator, QRadioButton::indicator"), q("width: 20px; height: 20px;"));
    const QColor muted = c.onSurfaceVariant;
    // Writes a rule only if the picture has a file. The capture is by reference because the lambda
    // calls `rule`, which appends to `s`.
    auto indicator = [&](const QString& selector, const QByteArray& svg) {
        if (const QString img = imageRule(svg); !img.isEmpty())
            rule(selector, img);
    };
    indicator(q("QCheckBox::indicator:unchecked"), checkBoxSvg(muted, c.primary, c.onPrimary, false));
    // Only the outline turns to the primary colour on hover. The fill and mark arguments have no
    // effect in an unchecked drawing.
    indicator(q("QCheckBox::indicator:unchecked:hover"), checkBoxSvg(c.primary, c.primary, c.onPrimary, false));
    // A partly checked box shares the picture of a checked one, tick included, so the two states
    // look the same on screen.
    indicator(q("QCheckBox::indicator:checked, QCheckBox::indicator:indeterminate"),
              checkBoxSvg(muted, c.primary, c.onPrimary, true));
    indicator(q("QCheckBox::indicator:unchecked:disabled"),
              checkBoxSvg(disabledText, disabledText, c.surface, false));
    // The tick takes the surface colour here, which makes it look cut out of the faded box instead
    // of printed on it.
    indicator(q("QCheckBox::indicator:checked:disabled"), checkBoxSvg(disabledText, disabledText, c.surface, true));
    indicator(q("QRadioButton::indicator:unchecked"), radioSvg(muted, c.primary, false));
    indicator(q("QRadioButton::indicator:checked"), radioSvg(c.primary, c.primary, true));
    indicator(q("QRadioButton::indicator:disabled"), radioSvg(disabledText, disabledText, false));

    // A switch is a QCheckBox with the `switch` property, so the plain check box rules match it as
    // well. The extra attribute makes this size win over the 20 px one.
    rule(q("QCheckBox[switch=\"true\"]::indicator"), q("width: 44px; height: 24px;"));
    const QColor offTrack = c.surfaceContainerHighest;
    // These rules must stay below the check box ones. Under the pointer, the plain
    // `unchecked:hover` rule has as many conditions as `[switch]` with `unchecked`, and only their
    // order decides the tie. The hover rule that follows has one condition more and wins outright.
    indicator(q("QCheckBox[switch=\"true\"]::indicator:unchecked"), switchSvg(offTrack, muted, muted, false));
    indicator(q("QCheckBox[switch=\"true\"]::indicator:unchecked:hover"),
              switchSvg(offTrack, c.onSurface, c.onSurface, false));
    // The border takes the track's colour and disappears into it, so an active switch reads as a
    // solid pill; the off state shows its outline.
    indicator(q("QCheckBox[switch=\"true\"]::indicator:checked"), switchSvg(c.primary, c.primary, Qt::white, true));
    indicator(q("QCheckBox[switch=\"true\"]::indicator:unchecked:disabled"),
              switchSvg(disabledFill, disabledText, disabledText, false));
    indicator(q("QCheckBox[switch=\"true\"]::indicator:checked:disabled"),
              switchSvg(disabledText, disabledText, c.surface, true));

    // Tabs: muted labels, the selected one in brand over a brand underline.
    rule(q("QTabWidget::pane"), QStringLiteral("border: none; border-top: 1px solid %1;").arg(css(c.outline)));
    // The qproperty- prefix sets the widget's own drawBase property to false. The pane above
    // already draws the dividing line, and the tab bar would otherwise add its own base line.
    rule(q("QTabBar"), q("qproperty-drawBase: 0;"));
    // The transparent bottom border holds 2 px free for the underline of the selected tab. Without
    // it a tab would grow when selected and its label would jump.
    rule(q("QTabBar::tab"), QStringLiteral("background: transparent; color: %1; border: none; "
                                           "border-bottom: 2px solid transparent; padding: 10px 16px; margin-right: 4px; "
                                           "font-weight: 600;")
                                .arg(css(c.onSurfaceVariant)));
    rule(q("QTabBar::tab:hover"), QStringLiteral("color: %1;").arg(css(c.onSurface)));
    // Stands after the hover rule so that the selected tab keeps the brand colour under the
    // pointer. One argument fills both uses of %1, which ties the underline to the label.
    rule(q("QTabBar::tab:selected"),
         QStringLiteral("color: %1; border-bottom: 2px solid %1; font-weight: 700;").arg(css(c.primary)));
    rule(q("QTabBar::tab:disabled"), QStringLiteral("color: %1;").arg(css(disabledText)));

    // Tables and lists.
    rule(q("QTableView, QTreeView, QListView"),
         QStringLiteral("background-color: %1; alternate-background-color: %2; color: %3; border: 1px solid %4; "
                        "border-radius: %5px; gridline-color: %4; selection-background-color: %6; "
                        "selection-color: %3; outline: 0px;")
             .arg(css(c.surface), css(c.surfaceContainerLow), css(c.onSurface), css(c.outline))
             .arg(int(t.radii.box))
             .arg(css(c.primaryContainer)));
    rule(q("QTableView::item, QTreeView::item, QListView::item"), q("padding: 0px 10px; border: none;"));
    // Comes before the selected rule, which ties with it, so a selected row does not fade to the
    // faint hover tint when the pointer crosses it.
    rule(q("QTableView::item:hover, QTreeView::item:hover, QListView::item:hover"),
         QStringLiteral("background-color: %1;").arg(css(tokens::withOpacity(c.onSurface, 0.04))));
    rule(q("QTableView::item:selected, QTreeView::item:selected, QListView::item:selected"),
         QStringLiteral("background-color: %1; color: %2;").arg(css(c.primaryContainer), css(c.onSurface)));
    rule(q("QHeaderView"), q("background-color: transparent; border: none;"));
    rule(q("QHeaderView::section"),
         QStringLiteral("background-color: %1; color: %2; border: none; border-bottom: 1px solid %3; "
                        "padding: 8px 12px; font-size: 12px; font-weight: 700;")
             .arg(css(c.surfaceContainerLowest), css(c.onSurfaceVariant), css(c.outline)));
    // The corner where the two headers of a table meet is a widget of its own that no QHeaderView
    // rule reaches. It takes the header's fill so that no odd square is left there.
    rule(q("QTableCornerButton::section"),
         QStringLiteral("background-color: %1; border: none;").arg(css(c.surfaceContainerLowest)));

    // Scroll areas stay transparent; scroll bars are thin rounded handles without arrows.
    rule(q("QScrollArea"), q("background: transparent; border: none;"));
    // The viewport is a separate child that paints its own background, so clearing the scroll area
    // alone would not let the page show through. The selector relies on the object name Qt gives
    // that child; `>` limits the rule to direct children and leaves the content alone.
    rule(q("QScrollArea > QWidget#qt_scrollarea_viewport"), q("background: transparent;"));
    const QColor handle = tokens::withOpacity(c.onSurfaceVariant, 0.35);
    const QColor handleHover = tokens::withOpacity(c.onSurfaceVariant, 0.6);
    rule(q("QScrollBar:vertical"), q("background: transparent; width: 10px; margin: 2px 2px 2px 0px;"));
    rule(q("QScrollBar:horizontal"), q("background: transparent; height: 10px; margin: 0px 2px 2px 2px;"));
    // The minimum length keeps the handle large enough to grab when the content is very long,
    // where a proportional one would shrink to a few pixels.
    rule(q("QScrollBar::handle:vertical"),
         QStringLiteral("background: %1; border-radius: 4px; min-height: 32px;").arg(css(handle)));
    rule(q("QScrollBar::handle:horizontal"),
         QStringLiteral("background: %1; border-radius: 4px; min-width: 32px;").arg(css(handle)));
    // Has no orientation and so serves both bars. It ties with the two handle rules above and must
    // follow them to take effect.
    rule(q("QScrollBar::handle:hover"), QStringLiteral("background: %1;").arg(css(handleHover)));
    // Sizes of zero remove the arrow buttons, so the handle can travel the full length of the bar.
    rule(q("QScrollBar::add-line, QScrollBar::sub-line"), q("width: 0px; height: 0px; border: none; background: none;"));
    rule(q("QScrollBar::add-page, QScrollBar::sub-page"), q("background: none;"));

    // Pop-up menus.
    rule(q("QMenu"), QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; border-radius: %4px; "
                                    "padding: 6px;")
                         .arg(css(c.surface), css(c.onSurface), css(c.outline))
                         .arg(int(t.radii.button)));
    rule(q("QMenu::item"), q("background: transparent; padding: 8px 20px 8px 12px; border-radius: 8px;"));
    // In a menu, `selected` means the entry under the pointer or reached with the keyboard, so
    // this rule does the work of a hover look.
    rule(q("QMenu::item:selected"), QStringLiteral("background-color: %1;").arg(css(c.surfaceContainer)));
    // Changes only the text colour, so a disabled entry that is highlighted shows the fill from
    // the rule above together with faded text.
    rule(q("QMenu::item:disabled"), QStringLiteral("color: %1;").arg(css(disabledText)));
    rule(q("QMenu::icon"), q("padding-left: 8px;"));
    rule(q("QMenu::separator"), QStringLiteral("height: 1px; background: %1; margin: 6px 8px;").arg(css(c.outline)));

    // Progress bars: brand on the high container track.
    rule(q("QProgressBar"), QStringLiteral("background-color: %1; border: none; border-radius: 3px; max-height: 6px; "
                                           "color: transparent;")
                                .arg(css(c.surfaceContainerHigh)));
    // The radius is the bar's own, half of its 6 px height, so the filled part has the same round
    // ends as the track.
    rule(q("QProgressBar::chunk"), QStringLiteral("background-color: %1; border-radius: 3px;").arg(css(c.primary)));

    // Cards, dialog panels, dividers and filled surfaces.
    rule(q("QFrame[card=\"true\"]"), QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: %3px;")
                                         .arg(css(c.surface), css(c.outline))
                                         .arg(int(t.radii.card)));
    rule(q("QFrame[dialog=\"true\"]"),
         QStringLiteral("background-color: %1; border: none; border-radius: %2px;").arg(css(c.surface)).arg(int(t.radii.dialog)));
    // A line made from a frame: equal minimum and maximum heights fix it at 1 px, whatever room
    // the layout offers, and the fill supplies the colour.
    rule(q("QFrame[divider=\"true\"]"),
         QStringLiteral("background-color: %1; border: none; min-height: 1px; max-height: 1px;").arg(css(c.outline)));
    // The surface rules match a widget of any class by its property alone. An attribute outranks a
    // bare type selector, so they also win over type rules such as the transparent QLabel one at
    // the end.
    rule(q("*[surface=\"page\"]"), QStringLiteral("background-color: %1;").arg(css(c.background)));
    rule(q("*[surface=\"surface\"]"), QStringLiteral("background-color: %1;").arg(css(c.surface)));
    rule(q("*[surface=\"container\"]"), QStringLiteral("background-color: %1;").arg(css(c.surfaceContainer)));

    // Text tones.
    rule(q("*[tone=\"muted\"]"), QStringLiteral("color: %1;").arg(css(c.onSurfaceVariant)));
    rule(q("*[tone=\"primary\"]"), QStringLiteral("color: %1;").arg(css(c.primary)));
    rule(q("*[tone=\"error\"]"), QStringLiteral("color: %1;").arg(css(c.error)));
    rule(q("*[tone=\"onPrimary\"]"), QStringLiteral("color: %1;").arg(css(c.onPrimary)));
    rule(q("*[tone=\"white\"]"), q("color: #FFFFFF;"));
    rule(q("QLabel"), q("background: transparent;"));
    return s;
}

}  // namespace

QString ThemeData::styleSheet() const {
    // Lives until the program ends and is shared by all ThemeData objects. Entries are not
    // removed, so memory grows with the number of different keys, and access is not locked.
    static QHash<QString, QString> cache;
    // A dense theme whose brightness has the value 0 and whose primary is an opaque #336699 gets
    // the key "0|1|#ff336699". The bars keep the parts apart. A role that comes to vary
    // independently of these three has to join the key, or two themes would share one sheet.
    const QString key = QStringLiteral("%1|%2|%3")
                            .arg(int(brightness))
                            .arg(int(dense))
                            .arg(colors.primary.name(QColor::HexArgb));
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QString sheet = build(*this);
    cache.insert(key, sheet);
    return sheet;
}

}  // namespace tavimo
