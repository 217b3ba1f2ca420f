#pragma once

#include <QWidget>

namespace tavimo {

// Placeholder until the screen is built.
class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
