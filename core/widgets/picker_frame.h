#pragma once
// The frame the picker dialogs share: a title, the content, and a row of actions at the foot (a text
// button that cancels and a filled one that answers). Kept apart from the app's form dialogs because the
// core library cannot reach them.

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavimo {

class PickerFrame : public QWidget {
public:
    PickerFrame(const QString& title, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return m_body; }
    QLabel* titleLabel() const { return m_title; }
    // "Cancel" as a text button (object name "cancel"); it dismisses the dialog.
    QPushButton* addCancel(const QString& text = QStringLiteral("Cancel"));
    // A filled button (object name "confirm").
    QPushButton* addConfirm(const QString& text);

private:
    QLabel* m_title;
    QVBoxLayout* m_body;
    QHBoxLayout* m_actions;
};

}  // namespace tavimo
