#pragma once
// Labelled inputs of a form: the label above, the input, and under it either the help text or, while there
// is one, the error in red. The input's accessible name is the label, so tests and screen readers find it
// by what the user reads.
//
//     auto* name = new FormField(QStringLiteral("Your name"), form);
//     name->setError(api.fields().value("name"));   // "" clears it
//
//     auto* branch = new FormDropDown(QStringLiteral("Branch"), form);
//     branch->setItems({{1, "Indiranagar"}, {2, "Koramangala"}});
//     branch->setValue(2);
//     connect(branch, &FormDropDown::changed, this, [](const QVariant& id) { ... });

#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <utility>

class QLabel;

namespace tavimo {

// After a refused save: scrolls the form that holds `shown` (its dialog, else its outermost scroll area,
// else its window) to the first field that shows an error, or else to the first error box, and focuses that
// field's input. Runs once from the event loop however many errors were set in one go.
void revealFirstError(QWidget* shown);

// What the labelled inputs share: the label, the note under the input, help text and error.
class LabelledField : public QWidget {
    Q_OBJECT
public:
    QString label() const;

    void setHelper(const QString& helper);
    QString helper() const { return m_helperText; }
    // Shows `error` under the input in place of the help text and marks the input; "" clears it.
    void setError(const QString& error);
    QString error() const { return m_errorText; }

    QLabel* labelView() const { return m_label; }
    QLabel* noteView() const { return m_note; }

    // The input between the label and the note.
    QWidget* inputView() const { return m_input; }

protected:
    LabelledField(const QString& label, QWidget* parent);
    // Puts the input between the label and the note (once, from the constructor of the subclass).
    void setInput(QWidget* input);

private:
    void refreshNote();

    QLabel* m_label = nullptr;
    QWidget* m_input = nullptr;
    QLabel* m_note = nullptr;
    QString m_helperText;
    QString m_errorText;
};

// One labelled single-line input.
class FormField : public LabelledField {
    Q_OBJECT
public:
    explicit FormField(const QString& label, QWidget* parent = nullptr);

    QLineEdit* input() const { return m_input; }
    QString text() const { return m_input->text(); }
    void setText(const QString& text) { m_input->setText(text); }

    // A fixed text in front of what the user types ("@" before a username); not part of text().
    void setPrefix(const QString& prefix);
    // Hides what is typed (passwords).
    void setPassword(bool hidden);

signals:
    // Enter pressed in the input.
    void submitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placePrefix();

    QLineEdit* m_input = nullptr;
    QLabel* m_prefix = nullptr;
};

// One labelled drop-down of values with their texts. A value the list does not hold shows the
// placeholder (or nothing) and reads back as an invalid QVariant.
class FormDropDown : public LabelledField {
    Q_OBJECT
public:
    using Item = std::pair<QVariant, QString>;

    explicit FormDropDown(const QString& label, QWidget* parent = nullptr);

    QComboBox* input() const { return m_input; }
    // Replaces the items, keeping the chosen value when the new list still has it. No signal.
    void setItems(const QList<Item>& items);
    void addItem(const QVariant& value, const QString& text);
    int count() const { return m_input->count(); }
    // Shown while no item is chosen ("Choose a branch").
    void setPlaceholder(const QString& text) { m_input->setPlaceholderText(text); }

    QVariant value() const;
    QString currentText() const { return m_input->currentIndex() >= 0 ? m_input->currentText() : QString(); }
    // Chooses the item with this value (numbers compare by value: 2 and qint64(2) are the same); none when
    // no item has it. No signal.
    void setValue(const QVariant& value);

signals:
    // The user chose an item (not emitted by setValue or setItems).
    void changed(const QVariant& value);

private:
    int indexOf(const QVariant& value) const;

    QComboBox* m_input = nullptr;
};

}  // namespace tavimo
