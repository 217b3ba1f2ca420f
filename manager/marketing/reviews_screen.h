#pragma once

#include <QWidget>

namespace tavimo {

// The "Reviews" page.
class ReviewsScreen : public QWidget {
public:
    explicit ReviewsScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
