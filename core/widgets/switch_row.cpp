/*
 * Builds the row once in the constructor: the texts stacked on the left, the check box on the
 * right. The check box itself holds the on/off state, so isOn and setOn go straight to it and no
 * copy can fall out of step.
 */
#include "widgets/switch_row.h"

#include "theme/tavimo_theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavimo {

SwitchRow::SwitchRow(const QString& title, const QString& subtitle, bool on, QWidget* parent)
    : QWidget(parent), m_switch(new QCheckBox(this)), m_title(new QLabel(title, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    // Shows characters such as "<" as typed; QLabel's default would guess at rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(ThemeData::font(TextRole::TitleSmall));
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    if (!subtitle.isEmpty()) {
        m_subtitle = new QLabel(subtitle, this);
        m_subtitle->setTextFormat(Qt::PlainText);
        m_subtitle->setFont(ThemeData::font(TextRole::BodySmall));
        m_subtitle->setProperty("tone", QStringLiteral("muted"));
        m_subtitle->setWordWrap(true);
        texts->addWidget(m_subtitle);
    }
    // The stretch of 1 gives spare width to the texts, which pushes the switch to the row's end.
    row->addLayout(texts, 1);
    m_switch->setProperty("switch", true);
    m_switch->setAccessibleName(title);
    // Set before a caller can connect to the switch, so the initial state reaches no handler of
    // theirs.
    m_switch->setChecked(on);
    m_switch->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

bool SwitchRow::isOn() const { return m_switch->isChecked(); }

// Emits the check box's toggled signal when the state changes, as a click does.
void SwitchRow::setOn(bool on) { m_switch->setChecked(on); }

}  // namespace tavimo
