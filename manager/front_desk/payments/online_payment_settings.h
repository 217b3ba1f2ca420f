#pragma once
// The "Online payments" tab of the settings page: the salon's own gateway account, connected or not, live
// or in test mode, checked with the gateway or not, its webhook address to copy, changing the keys and
// turning online payment off. The secrets are typed in the keys dialog, sent once and never shown again.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <optional>

namespace tavimo {

class Loader;

class OnlinePaymentSettings : public QWidget {
public:
    explicit OnlinePaymentSettings(QWidget* parent = nullptr);
    Loader* loader() const { return m_loader; }

    // The gateway's key id prefixes: test keys take no money.
    static inline const QString testPrefix = QStringLiteral("rzp_test_");
    static inline const QString livePrefix = QStringLiteral("rzp_live_");

private:
    QWidget* build(QWidget* parent, const QJsonObject& reply);
    QCoro::Task<void> connectAccount(std::optional<QJsonObject> account);
    QCoro::Task<void> disconnect();

    Loader* m_loader = nullptr;
};

// The keys dialog: connects the account (no `account`) or changes its keys. True once saved.
QCoro::Task<bool> askGatewayKeys(QWidget* context, std::optional<QJsonObject> account);

}  // namespace tavimo
