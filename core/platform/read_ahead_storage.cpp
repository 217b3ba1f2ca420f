#include "platform/read_ahead_storage.h"

namespace tavimo {

void ReadAheadStorage::readAhead(const QString& key) {
    // A task runs at once up to its first wait: the keychain is asked now.
    m_ahead.insert(key, std::make_shared<QCoro::Task<std::optional<QString>>>(m_store.read(key)));
}

QCoro::Task<std::optional<QString>> ReadAheadStorage::read(QString key) {
    const std::shared_ptr<QCoro::Task<std::optional<QString>>> ahead = m_ahead.take(key);
    if (!ahead)
        co_return co_await m_store.read(key);
    // Waits only for what is still on its way; a failure comes out here as it would have from a read.
    co_return co_await *ahead;
}

QCoro::Task<void> ReadAheadStorage::write(QString key, QString value) {
    m_ahead.remove(key);
    co_await m_store.write(key, value);
}

QCoro::Task<void> ReadAheadStorage::remove(QString key) {
    m_ahead.remove(key);
    co_await m_store.remove(key);
}

}  // namespace tavimo
