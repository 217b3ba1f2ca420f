#pragma once

#include <QWidget>

namespace tavimo {

// The "Live queue" page.
class QueueScreen : public QWidget {
public:
    explicit QueueScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
