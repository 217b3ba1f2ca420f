#pragma once

#include "platform/plugins.h"

namespace tavimo {

// The platform keychain (Secret Service on Linux, Credential Manager on Windows) with the insecure plain-file
// fallback switched off.
class QtSecureStorage : public SecureStorage {
public:
    explicit QtSecureStorage(QString service = QStringLiteral("Tavimo Manager")) : m_service(std::move(service)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
};

}  // namespace tavimo
