#pragma once
// The "Card machines" tab of the settings page (for now a placeholder until its own view arrives).

#include <QWidget>

namespace tavimo {

class CardMachineSettings : public QWidget {
public:
    explicit CardMachineSettings(QWidget* parent = nullptr);
};

}  // namespace tavimo
