#pragma once
// What the settings tabs share: the scrolling column each tab is laid out in, a labelled multi-line text
// field, and the business record keys they read.

#include "manager/widgets/form_field.h"

#include <QString>

class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

namespace tavimo {

// Fills `tab` (which must have no layout yet) with a scroll area and gives the column inside it. Without
// `sideways` the column is as wide as the tab and never scrolls sideways: its rows must wrap.
QVBoxLayout* scrollingColumn(QWidget* tab, bool sideways = true);

// A labelled input of a few lines (the salon's description, a branch's cancellation policy).
class TextAreaField : public LabelledField {
    Q_OBJECT
public:
    TextAreaField(const QString& label, int lines, QWidget* parent = nullptr);

    QPlainTextEdit* input() const { return m_input; }
    QString text() const;
    void setText(const QString& text);

private:
    QPlainTextEdit* m_input;
};

}  // namespace tavimo
