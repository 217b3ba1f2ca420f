#include "qt_secure_storage.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

namespace tavimo {
namespace {

// A keychain that cannot keep anything in this session: none at all, access refused, or a desktop whose
// secret service has no default collection (no login keyring). Writing there ends "no such object" (the
// collection, not an entry), and trying again never helps: the sign-in goes on for this run only.
bool unreachable(const QKeychain::Job& job, bool writing) {
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return true;
    case QKeychain::EntryNotFound:
        return writing;
    default:
        return job.errorString().contains(QLatin1String("collection"), Qt::CaseInsensitive);
    }
}

[[noreturn]] void fail(const QKeychain::Job& job, bool writing = false) {
    throw SecureStorageError(("secure storage: " + job.errorString()).toStdString(), unreachable(job, writing));
}

template <typename J> QCoro::Task<void> finish(J& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    // start() only posts the job's beginning to the event loop; beginning it here puts the question on the
    // session bus now, so a read asked for before the loop runs (the host's read ahead of the sign-in,
    // while the app library loads) is answered by the time it does. A keychain library without that slot
    // starts it the posted way.
    // A job that cannot even begin (no keychain at all) finishes inside its start: that is seen too.
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &job, [&done] { done = true; });
    if (!QMetaObject::invokeMethod(&job, "doStart", Qt::DirectConnection))
        job.start();
    if (!done)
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
        fail(job, true);
}

QCoro::Task<void> QtSecureStorage::remove(QString key) {
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    co_await finish(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        fail(job);
}

}  // namespace tavimo
