#pragma once

#include <QWidget>

namespace tavimo {

// The "Team" page.
class TeamScreen : public QWidget {
public:
    explicit TeamScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
