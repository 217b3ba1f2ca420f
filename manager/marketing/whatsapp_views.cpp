/*
 * Builds ready-styled labels, buttons and checkboxes, the muted and coloured texts both starting
 * from wrappedText so that wrapping, plain-text handling and font are decided in one place.
 */
#include "manager/marketing/whatsapp_views.h"

#include "theme/theme_scope.h"
#include "widgets/icons.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace tavimo::whatsapp {

QLabel* wrappedText(const QString& text, QWidget* parent, TextRole role) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text keeps markup in the string literal: "<b>" shows as typed instead of turning bold.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeData::font(role));
    return label;
}

QLabel* mutedText(const QString& text, QWidget* parent, TextRole role) {
    QLabel* label = wrappedText(text, parent, role);
    label->setProperty("tone", QStringLiteral("muted"));
    return label;
}

QLabel* colouredText(const QString& text, const QColor& colour, QWidget* parent, TextRole role) {
    QLabel* label = wrappedText(text, parent, role);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return label;
}

QLabel* glyph(const QString& name, const QColor& colour, QWidget* parent, int size) {
    auto* label = new QLabel(parent);
    // The pixmap is asked for at the parent's pixel ratio, or 1.0 without a parent, while the
    // label stays `size` logical pixels square.
    label->setPixmap(Icons::pixmap(name, colour, size, false, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(size, size);
    label->setObjectName(QStringLiteral("glyph_") + name);
    return label;
}

QPushButton* glyphButton(const QString& label, const QString& glyphName, const QString& variant, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    const ThemeData& theme = ThemeScope::of(parent);
    button->setIcon(Icons::icon(glyphName, variant.isEmpty() ? theme.colors.onPrimary : theme.colors.primary, 18));
    if (!variant.isEmpty())
        button->setProperty("variant", variant);
    // Inside a QDialog a push button is autoDefault from the start and could be triggered by
    // Enter; this turns that off.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* makeSwitch(const QString& accessibleName, bool on, QWidget* parent) {
    auto* toggle = new QCheckBox(parent);
    toggle->setProperty("switch", true);
    toggle->setAccessibleName(accessibleName);
    // Set before the caller can connect to toggled, so the initial state reaches none of its
    // slots.
    toggle->setChecked(on);
    toggle->setCursor(Qt::PointingHandCursor);
    return toggle;
}

}  // namespace tavimo::whatsapp
