/*
 * Shows a single centred line of text where the creation of a salon will be.
 */
#include "manager/screens/onboarding_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavimo {

OnboardingScreen::OnboardingScreen(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Create your salon"), this), 0, Qt::AlignCenter);
}

}  // namespace tavimo
