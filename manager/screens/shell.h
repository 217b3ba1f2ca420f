#pragma once

#include <QWidget>

namespace tavimo {

// Placeholder until the screen is built.
class Shell : public QWidget {
    Q_OBJECT
public:
    explicit Shell(QWidget* parent = nullptr);
};

}  // namespace tavimo
