/*
 * Stacks a title, a body that takes the spare height and a row of actions, with 16 units above the
 * body and 24 below it. The caller fills the body and then adds its buttons, which appear in call
 * order.
 */
#include "widgets/picker_frame.h"

#include "theme/tavimo_theme.h"
#include "widgets/dialog_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {

PickerFrame::PickerFrame(const QString& title, QWidget* parent) : QWidget(parent) {
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setFont(ThemeData::font(TextRole::TitleLarge));
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    column->addSpacing(16);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    column->addLayout(m_body, 1);
    column->addSpacing(24);
    m_actions = new QHBoxLayout;
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(8);
    // Added before any button, so the stretch takes the spare width and keeps the buttons at the
    // far end.
    m_actions->addStretch(1);
    column->addLayout(m_actions);
}

QPushButton* PickerFrame::addCancel(const QString& text) {
    auto* button = new QPushButton(text, this);
    // Inside a QDialog a push button is auto-default, so Enter in a field could press it.
    button->setAutoDefault(false);
    button->setProperty("variant", QStringLiteral("text"));
    button->setObjectName(QStringLiteral("cancel"));
    m_actions->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    return button;
}

// Connects nothing, unlike addCancel: the caller wires the returned button to give its answer.
QPushButton* PickerFrame::addConfirm(const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setAutoDefault(false);
    button->setObjectName(QStringLiteral("confirm"));
    m_actions->addWidget(button);
    return button;
}

}  // namespace tavimo
