#pragma once
// A secure store that can begin reading a key before anyone asks for it. The host begins the stored
// sign-in's read before it loads the app library, so the keychain's answer travels over the session bus
// while the library and the fonts load; the app's own first read of that key then takes that answer.

#include "platform/plugins.h"

#include <QHash>
#include <memory>

namespace tavimo {

class ReadAheadStorage : public SecureStorage {
public:
    explicit ReadAheadStorage(SecureStorage& store) : m_store(store) {}

    // Begins reading `key` now. The next read of it answers what this one found (or fails as it failed),
    // however long before it was asked; a write or removal of the key in between drops it.
    void readAhead(const QString& key);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    SecureStorage& m_store;
    QHash<QString, std::shared_ptr<QCoro::Task<std::optional<QString>>>> m_ahead;
};

}  // namespace tavimo
