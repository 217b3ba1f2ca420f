/*
 * Shows the product name as a single centred line in an otherwise empty widget.
 */
#include "manager/screens/shell.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavimo {

Shell::Shell(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Tavimo"), this), 0, Qt::AlignCenter);
}

}  // namespace tavimo
