/*
 * Fills a wrapping layout with one chip per record; the chips share the caller's list of picked
 * ids through a pointer.
 */
#include "widgets/choice_chips.h"

#include "api/json_fields.h"
#include "widgets/choice_chip.h"
#include "widgets/flow_layout.h"

namespace tavimo {

ChoiceChips::ChoiceChips(QList<qint64>* chosen, QString chipName, int preferredWidth, QWidget* parent)
    : QWidget(parent), m_chosen(chosen), m_chipName(std::move(chipName)) {
    m_flow = new FlowLayout(this, 8);
    m_flow->setContentsMargins(0, 0, 0, 0);
    m_flow->setPreferredWidth(preferredWidth);
}

// Swaps the chips without editing the picked ids itself, so an id that is no longer offered can
// remain in the list.
void ChoiceChips::setChoices(const QList<QJsonObject>& records) {
    m_flow->clear();
    for (const QJsonObject& record : records) {
        // A record whose id cannot be read stands for -1.
        const qint64 id = json::id(record.value(QLatin1String("id"))).value_or(-1);
        m_flow->addWidget(choiceChip(json::text(record.value(QLatin1String("name"))), id, m_chosen, this, m_chipName));
    }
    // The rows change the box's height for its width.
    updateGeometry();
}

}  // namespace tavimo
