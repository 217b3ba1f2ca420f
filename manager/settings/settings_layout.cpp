#include "manager/settings/settings_layout.h"

#include <QFontMetrics>
#include <QFrame>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavimo {

QVBoxLayout* scrollingColumn(QWidget* tab, bool sideways) {
    auto* fill = new QVBoxLayout(tab);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(tab);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Narrower than its widest row, a tab scrolls sideways rather than cutting the row off; one whose rows
    // wrap is laid out to its width instead (nothing read in two halves).
    scroll->setHorizontalScrollBarPolicy(sideways ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (sideways)
        scroll->setCornerWidget(new QWidget(scroll));  // where the two bars meet: the page's own background
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("settingsColumn"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 12, 24);
    column->setSpacing(0);
    scroll->setWidget(content);
    fill->addWidget(scroll);
    return column;
}

TextAreaField::TextAreaField(const QString& label, int lines, QWidget* parent)
    : LabelledField(label, parent), m_input(new QPlainTextEdit(this)) {
    m_input->setTabChangesFocus(true);
    const int line = QFontMetrics(m_input->font()).lineSpacing();
    m_input->setFixedHeight(line * lines + 2 * 14);
    setInput(m_input);
}

QString TextAreaField::text() const { return m_input->toPlainText(); }

void TextAreaField::setText(const QString& text) { m_input->setPlainText(text); }

}  // namespace tavimo
