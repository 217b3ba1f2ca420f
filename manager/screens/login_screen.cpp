/*
 * Shows a single centred line of text where the sign-in form will be.
 */
#include "manager/screens/login_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavimo {

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Sign in"), this), 0, Qt::AlignCenter);
}

}  // namespace tavimo
