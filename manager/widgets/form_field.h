#pragma once
// One labelled single-line input of a form: the label above, the field, and under it either the help
// text or, while there is one, the error in red. The input's accessible name is the label, so tests and
// screen readers find it by what the user reads.
//
//     auto* name = new FormField(QStringLiteral("Your name"), form);
//     name->setError(api.fields().value("name"));   // "" clears it

#include <QLineEdit>
#include <QString>
#include <QWidget>

class QLabel;

namespace tavimo {

class FormField : public QWidget {
    Q_OBJECT
public:
    explicit FormField(const QString& label, QWidget* parent = nullptr);

    QLineEdit* input() const { return m_input; }
    QString text() const { return m_input->text(); }
    void setText(const QString& text) { m_input->setText(text); }
    QString label() const;

    void setHelper(const QString& helper);
    QString helper() const { return m_helperText; }
    // Shows `error` under the input in place of the help text and marks the input; "" clears it.
    void setError(const QString& error);
    QString error() const { return m_errorText; }

    // A fixed text in front of what the user types ("@" before a username); not part of text().
    void setPrefix(const QString& prefix);
    // Hides what is typed (passwords).
    void setPassword(bool hidden);

    QLabel* labelView() const { return m_label; }
    QLabel* noteView() const { return m_note; }

signals:
    // Enter pressed in the input.
    void submitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshNote();
    void placePrefix();

    QLabel* m_label = nullptr;
    QLineEdit* m_input = nullptr;
    QLabel* m_prefix = nullptr;
    QLabel* m_note = nullptr;
    QString m_helperText;
    QString m_errorText;
};

}  // namespace tavimo
