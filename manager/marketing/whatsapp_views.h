#pragma once
// The small views the WhatsApp page's tabs share: wrapped and muted texts, a coloured glyph, a button with
// a glyph, and the style's switch.

#include "theme/tavimo_theme.h"

#include <QColor>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace tavimo::whatsapp {

QLabel* wrappedText(const QString& text, QWidget* parent, TextRole role = TextRole::BodyMedium);
// In the theme's muted text colour.
QLabel* mutedText(const QString& text, QWidget* parent, TextRole role = TextRole::BodySmall);
// A text in a colour of meaning (tokens), e.g. the amber note of the test mode.
QLabel* colouredText(const QString& text, const QColor& colour, QWidget* parent, TextRole role = TextRole::BodySmall);
QLabel* glyph(const QString& name, const QColor& colour, QWidget* parent, int size = 20);
// `variant` "", "text" or "outlined" (the style's button variants).
QPushButton* glyphButton(const QString& label, const QString& glyphName, const QString& variant, QWidget* parent);
// The style's switch, named for screen readers and tests.
QCheckBox* makeSwitch(const QString& accessibleName, bool on, QWidget* parent);

}  // namespace tavimo::whatsapp
