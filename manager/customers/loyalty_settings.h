#pragma once
// The "Loyalty & memberships" tab of the settings page (for now a placeholder until its own view arrives).

#include <QWidget>

namespace tavimo {

class LoyaltySettings : public QWidget {
public:
    explicit LoyaltySettings(QWidget* parent = nullptr);
};

}  // namespace tavimo
