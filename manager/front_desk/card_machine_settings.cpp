/*
 * The constructor passes itself, a label and an icon name to the shared tab placeholder builder.
 */
#include "manager/front_desk/card_machine_settings.h"

#include "manager/settings/tab_placeholder.h"

namespace tavimo {

CardMachineSettings::CardMachineSettings(QWidget* parent) : QWidget(parent) {
    buildTabPlaceholder(this, QStringLiteral("Card machines"), QStringLiteral("point_of_sale"));
}

}  // namespace tavimo
