#include "widgets/choice_chip.h"

#include "theme/theme_scope.h"
#include "widgets/icons.h"

namespace tavimo {

namespace {

// A chosen chip says so with a check mark in front, not with its tint alone.
void showChosen(Chip* chip, bool on) {
    chip->setIcon(on ? Icons::icon(QStringLiteral("check"), ThemeScope::of(chip).colors.onPrimaryContainer, 18)
                     : QIcon());
}

}  // namespace

Chip* choiceChip(const QString& text, qint64 id, QList<qint64>* chosen, QWidget* parent, const QString& objectName,
                 std::function<void()> changed) {
    auto* chip = new Chip(text, parent, objectName);
    chip->setChecked(chosen->contains(id));
    showChosen(chip, chip->isChecked());
    QObject::connect(chip, &QPushButton::toggled, chip, [chip, id, chosen, changed = std::move(changed)](bool on) {
        showChosen(chip, on);
        chosen->removeAll(id);
        if (on)
            chosen->append(id);
        if (changed)
            changed();
    });
    return chip;
}

}  // namespace tavimo
