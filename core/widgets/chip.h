#pragma once
// A chip: a small pill button with an outline that can be selected (the style's `chip` rule draws it in
// the primary container when checked). Choices of a form sit in a FlowLayout of chips.
//
//     auto* chip = new Chip(QStringLiteral("Haircut · ₹500"), box, QStringLiteral("serviceChip"));
//     chip->setIcon(statusDot(StatusColors::employee("available")));
//
// The text is shown as it is: an "&" in a name is not taken for a keyboard shortcut.

#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <QString>

namespace tavimo {

class Chip : public QPushButton {
    Q_OBJECT
public:
    // Checkable unless told otherwise; its accessible name is the text.
    explicit Chip(const QString& text, QWidget* parent = nullptr, const QString& objectName = {},
                  bool checkable = true);

    void setLabel(const QString& text);
    QString label() const { return m_label; }

private:
    QString m_label;
};

// The small round status dot a chip shows in front of a name (20 px icon with an 8 px dot).
QIcon statusDot(const QColor& colour);

}  // namespace tavimo
