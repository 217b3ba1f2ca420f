#include "manager/widgets/form_field.h"

#include "theme/theme_scope.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace tavimo {

FormField::FormField(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_label = new QLabel(label, this);
    m_label->setFont(ThemeData::font(TextRole::LabelLarge));
    m_label->setWordWrap(true);
    column->addWidget(m_label);

    m_input = new QLineEdit(this);
    m_input->setAccessibleName(label);
    m_input->installEventFilter(this);
    m_label->setBuddy(m_input);
    column->addWidget(m_input);

    m_note = new QLabel(this);
    m_note->setFont(ThemeData::font(TextRole::BodySmall));
    m_note->setWordWrap(true);
    m_note->hide();
    column->addWidget(m_note);

    connect(m_input, &QLineEdit::returnPressed, this, &FormField::submitted);
}

QString FormField::label() const { return m_label->text(); }

void FormField::setHelper(const QString& helper) {
    m_helperText = helper;
    refreshNote();
}

void FormField::setError(const QString& error) {
    if (error == m_errorText)
        return;
    m_errorText = error;
    m_input->setProperty("error", !error.isEmpty());
    ThemeScope::repolish(m_input);
    refreshNote();
}

void FormField::refreshNote() {
    const bool showError = !m_errorText.isEmpty();
    m_note->setText(showError ? m_errorText : m_helperText);
    m_note->setProperty("tone", showError ? QStringLiteral("error") : QStringLiteral("muted"));
    ThemeScope::repolish(m_note);
    m_note->setVisible(!m_note->text().isEmpty());
    m_input->setAccessibleDescription(m_note->text());
}

void FormField::setPrefix(const QString& prefix) {
    if (prefix.isEmpty()) {
        delete m_prefix;
        m_prefix = nullptr;
        m_input->setTextMargins(0, 0, 0, 0);
        return;
    }
    if (!m_prefix) {
        m_prefix = new QLabel(m_input);
        m_prefix->setProperty("tone", QStringLiteral("muted"));
        m_prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_prefix->setText(prefix);
    m_prefix->setFont(m_input->font());
    placePrefix();
}

void FormField::placePrefix() {
    if (!m_prefix)
        return;
    const ThemeData& theme = ThemeScope::of(this);
    m_prefix->adjustSize();
    const int left = theme.fieldPaddingH;
    m_prefix->move(left, (m_input->height() - m_prefix->height()) / 2);
    m_input->setTextMargins(m_prefix->width() + 2, 0, 0, 0);
}

void FormField::setPassword(bool hidden) {
    m_input->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
}

bool FormField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_input && (event->type() == QEvent::Resize || event->type() == QEvent::StyleChange ||
                               event->type() == QEvent::FontChange))
        placePrefix();
    return QWidget::eventFilter(watched, event);
}

}  // namespace tavimo
