/*
 * Shows a single centred line of text where the change of password will be.
 */
#include "manager/screens/change_password_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavimo {

ChangePasswordScreen::ChangePasswordScreen(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Change your password"), this), 0, Qt::AlignCenter);
}

}  // namespace tavimo
