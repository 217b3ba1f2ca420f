#pragma once

#include <QWidget>

namespace tavimo {

// The "Products & stock" page.
class ProductsScreen : public QWidget {
public:
    explicit ProductsScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
