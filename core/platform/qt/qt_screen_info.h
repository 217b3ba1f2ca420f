/*
 * Declares the Qt-backed source of display and cursor information, which keeps no state between
 * calls.
 */
#pragma once

#include "platform/plugins.h"

namespace tavimo {

class QtScreenInfo : public ScreenInfo {
public:
    QList<DisplayInfo> displays() const override;
    std::optional<DisplayInfo> primaryDisplay() const override;
    QPoint cursorPosition() const override;
};

}  // namespace tavimo
