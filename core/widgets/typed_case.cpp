#include "widgets/typed_case.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace tavimo {

namespace {

class TypedCaseFilter : public QObject {
public:
    TypedCaseFilter(QLineEdit* input, TypedCase rule) : QObject(input), m_input(input), m_rule(rule) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_input || event->type() != QEvent::KeyPress || m_input->isReadOnly())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Shortcuts (Ctrl+A, Alt+…) and keys without a text are not typing.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const QString typed = key->text();
        if (typed.size() != 1 || !typed.at(0).isLower())
            return false;
        if (m_rule == TypedCase::Words && !atWordStart())
            return false;
        // insert() replaces the selection and goes through the input's undo, validator and length limit, as
        // the key itself would have.
        m_input->insert(typed.toUpper());
        return true;
    }

private:
    bool atWordStart() const {
        const int at = m_input->hasSelectedText() ? m_input->selectionStart() : m_input->cursorPosition();
        return at == 0 || m_input->text().at(at - 1).isSpace();
    }

    QLineEdit* m_input;
    TypedCase m_rule;
};

}  // namespace

void capitaliseAsTyped(QLineEdit* input, TypedCase rule) {
    if (!input)
        return;
    input->installEventFilter(new TypedCaseFilter(input, rule));
    if (rule == TypedCase::All)
        input->setInputMethodHints(input->inputMethodHints() | Qt::ImhUppercaseOnly);
}

}  // namespace tavimo
