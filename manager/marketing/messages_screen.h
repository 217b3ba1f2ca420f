#pragma once

#include <QWidget>

namespace tavimo {

// The "WhatsApp messages" page.
class MessagesScreen : public QWidget {
public:
    explicit MessagesScreen(QWidget* parent = nullptr);
};

}  // namespace tavimo
