#pragma once

#include <QWidget>

namespace tavimo {

// The "Services" page.
class ServicesScreen : public QWidget {
public:
    explicit ServicesScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
