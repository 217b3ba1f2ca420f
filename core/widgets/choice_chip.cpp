#include "widgets/choice_chip.h"

namespace tavimo {

Chip* choiceChip(const QString& text, qint64 id, QList<qint64>* chosen, QWidget* parent, const QString& objectName,
                 std::function<void()> changed) {
    auto* chip = new Chip(text, parent, objectName);
    chip->setChecked(chosen->contains(id));
    QObject::connect(chip, &QPushButton::toggled, chip, [id, chosen, changed = std::move(changed)](bool on) {
        chosen->removeAll(id);
        if (on)
            chosen->append(id);
        if (changed)
            changed();
    });
    return chip;
}

}  // namespace tavimo
