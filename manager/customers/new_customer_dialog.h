#pragma once
// "New customer": name, optional mobile number and e-mail, and the consent to offers on WhatsApp. The
// dialog stays open with the service's first field error (or its message) until the customer is added.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <optional>

class QWidget;

namespace tavimo {

// What is sent: the trimmed name, the phone and e-mail only when not empty after trimming, the consent
// only when ticked.
QJsonObject newCustomerBody(const QString& name, const QString& phone, const QString& email, bool consent);

// Opens the dialog in the window of `context`; the reply's "customer" record, or none when closed.
QCoro::Task<std::optional<QJsonObject>> newCustomerDialog(QWidget* context);

}  // namespace tavimo
