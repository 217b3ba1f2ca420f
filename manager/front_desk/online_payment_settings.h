#pragma once
// The "Online payments" tab of the settings page (for now a placeholder until its own view arrives).

#include <QWidget>

namespace tavimo {

class OnlinePaymentSettings : public QWidget {
public:
    explicit OnlinePaymentSettings(QWidget* parent = nullptr);
};

}  // namespace tavimo
