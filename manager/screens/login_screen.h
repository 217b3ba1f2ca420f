#pragma once

#include <QWidget>

namespace tavimo {

// Placeholder until the screen is built.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
