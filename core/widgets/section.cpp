/*
 * Builds a card from a title row and an optional view below it, laid out once in the constructor.
 */
#include "widgets/section.h"

#include "theme/tavimo_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavimo {

Section::Section(const QString& title, QWidget* child, QWidget* trailing, int padding, QWidget* parent)
    : QFrame(parent), m_title(new QLabel(title, this)), m_child(child) {
    setProperty("card", true);
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_title->setFont(ThemeData::font(TextRole::TitleMedium));
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    // The title takes all spare width, which pushes a trailing view to the row's end. Trailing
    // view and child may both be null and are then left out.
    row->addWidget(m_title, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    if (child)
        layout->addWidget(child);
}

}  // namespace tavimo
