#include "qt_secure_storage.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

namespace tavimo {
namespace {

[[noreturn]] void fail(const QKeychain::Job& job) {
    const bool unavailable = job.error() == QKeychain::NoBackendAvailable || job.error() == QKeychain::AccessDenied ||
                             job.error() == QKeychain::AccessDeniedByUser;
    throw SecureStorageError(("secure storage: " + job.errorString()).toStdString(), unavailable);
}

template <typename J> QCoro::Task<void> finish(J& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

}  // namespace

QCoro::Task<std::optional<QString>> QtSecureStorage::read(QString key) {
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    co_await finish(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        fail(job);
    co_return job.textData();
}

QCoro::Task<void> QtSecureStorage::write(QString key, QString value) {
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(value);
    co_await finish(job);
    if (job.error() != QKeychain::NoError)
        fail(job);
}

QCoro::Task<void> QtSecureStorage::remove(QString key) {
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    co_await finish(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        fail(job);
}

}  // namespace tavimo
