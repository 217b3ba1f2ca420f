#pragma once
// A chip for one of several things a form lets the user pick (services, branches), kept in step with the
// list of picked ids:
//
//     auto* chip = choiceChip(name, id, &m_chosen, box, QStringLiteral("serviceChip"));
//
// It starts checked when `id` is in the list; checking it adds the id at the end, unchecking takes every
// copy out, and `changed` (if any) runs after. The list must outlive the chip (a member of its dialog).

#include "widgets/chip.h"

#include <QList>
#include <functional>

namespace tavimo {

Chip* choiceChip(const QString& text, qint64 id, QList<qint64>* chosen, QWidget* parent, const QString& objectName,
                 std::function<void()> changed = {});

}  // namespace tavimo
