#pragma once

#include "platform/plugins.h"

#include <QObject>
#include <QPointer>

class QThread;

namespace tavimo {

// The platform keychain (Secret Service on Linux, Credential Manager on Windows) with the insecure plain-file
// fallback switched off.
//
// Every question is asked on a thread of the store's own. On Linux the keychain library talks to the secret
// service in several round trips over the session bus, each of which needs a turn of the asking thread's
// event loop; asked from the UI thread, the stored sign-in read at start-up stood still while the window and
// its first frame were built, and answered only after that. Its own thread answers meanwhile.
class QtSecureStorage : public SecureStorage {
public:
    explicit QtSecureStorage(QString service = QStringLiteral("Tavimo Manager"));
    ~QtSecureStorage() override;
    QtSecureStorage(const QtSecureStorage&) = delete;
    QtSecureStorage& operator=(const QtSecureStorage&) = delete;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
    QThread* m_thread;
    QPointer<QObject> m_worker;  // lives in m_thread; the jobs are made and run through it
    QObject m_home;              // lives in the thread that made the store; the answers come back through it
};

}  // namespace tavimo
