#pragma once
// The content area of the settings page: shows one view at a time and, when another takes its place, fades
// the old one out and the new one in together over 260 ms on a linear curve (no movement).

#include "manager/widgets/cross_fade.h"

namespace tavimo {

class TabFade : public CrossFade {
    Q_OBJECT

public:
    static constexpr int durationMs = 260;

    explicit TabFade(QWidget* parent = nullptr) : CrossFade(Motion{durationMs}, parent) {
        setObjectName(QStringLiteral("settingsContent"));
    }
};

}  // namespace tavimo
