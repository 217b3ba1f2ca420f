#pragma once

#include <QWidget>

namespace tavimo {

// Placeholder until the screen is built.
class ChangePasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChangePasswordScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
