#include "qt_secure_storage.h"

#include "platform/wake_up.h"

#include <QThread>
#include <qt6keychain/keychain.h>

namespace tavimo {
namespace {

enum class Kind { Read, Write, Remove };

// What a job ended with, carried from the keychain's thread to the one that asked.
struct Outcome {
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text;
    bool unreachable = false;
};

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

[[noreturn]] void fail(const Outcome& outcome) {
    throw SecureStorageError(("secure storage: " + outcome.errorString).toStdString(), outcome.unreachable);
}

// Lives in the asking thread and hears there when the job has ended; the waiter goes on inside that call.
class Answer : public WakeUp {
public:
    Outcome outcome;
};

QKeychain::Job* makeJob(Kind kind, const QString& service, const QString& key, const QString& value, QObject* parent) {
    QKeychain::Job* job = nullptr;
    switch (kind) {
    case Kind::Read:
        job = new QKeychain::ReadPasswordJob(service, parent);
        break;
    case Kind::Write: {
        auto* write = new QKeychain::WritePasswordJob(service, parent);
        write->setTextData(value);
        job = write;
        break;
    }
    case Kind::Remove:
        job = new QKeychain::DeletePasswordJob(service, parent);
        break;
    }
    job->setKey(key);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    return job;
}

// Runs on the keychain's thread: makes the job, starts it and, once it has ended, hands what it found to
// `answer` in the asking thread, where `home` lives (unless the answer has gone meanwhile).
void runJob(Kind kind, const QString& service, const QString& key, const QString& value, QObject* worker,
            QObject* home, QPointer<Answer> answer) {
    QKeychain::Job* job = makeJob(kind, service, key, value, worker);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, kind, home, answer] {
        Outcome outcome;
        outcome.error = job->error();
        outcome.errorString = job->errorString();
        outcome.unreachable = unreachable(*job, kind == Kind::Write);
        if (kind == Kind::Read && job->error() == QKeychain::NoError)
            outcome.text = static_cast<QKeychain::ReadPasswordJob*>(job)->textData();
        job->deleteLater();
        if (!answer)
            return;
        // Delivered through the store's object in the asking thread, not the answer itself: the waiter
        // may end inside wake() and take its answer with it.
        QMetaObject::invokeMethod(home, [answer, outcome] {
            if (answer) {
                answer->outcome = outcome;
                answer->wake();
            }
        }, Qt::QueuedConnection);
    });
    // start() only posts the job's beginning; beginning it here puts the question on the session bus now.
    // A keychain library without that slot starts it the posted way.
    if (!QMetaObject::invokeMethod(job, "doStart", Qt::DirectConnection))
        job->start();
}

// Asks the keychain's thread to run one job and waits, in the asking thread, for what it ended with.
QCoro::Task<Outcome> ask(QPointer<QObject> worker, QObject* home, Kind kind, QString service, QString key,
                         QString value) {
    Answer answer;
    if (!worker) {
        answer.outcome.errorString = QStringLiteral("the keychain's thread has ended");
        co_return answer.outcome;
    }
    QPointer<Answer> to(&answer);
    QObject* target = worker.data();
    QMetaObject::invokeMethod(target, [kind, service, key, value, target, home, to] {
        runJob(kind, service, key, value, target, home, to);
    }, Qt::QueuedConnection);
    // The answer is posted to this thread's loop, so it cannot arrive before this waits for it.
    co_await answer.wait();
    co_return answer.outcome;
}

}  // namespace

QtSecureStorage::QtSecureStorage(QString service)
    : m_service(std::move(service)), m_thread(new QThread()), m_worker(new QObject()) {
    m_thread->setObjectName(QStringLiteral("keychain"));
    m_worker->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_worker.data(), &QObject::deleteLater);
    m_thread->start();
}

QtSecureStorage::~QtSecureStorage() {
    // A question still on its way is dropped: its job goes with the worker, its waiter hears nothing.
    m_thread->quit();
    m_thread->wait();
    delete m_worker.data();  // when the thread ended before its deleteLater could run
    delete m_thread;
}

QCoro::Task<std::optional<QString>> QtSecureStorage::read(QString key) {
    const Outcome outcome = co_await ask(m_worker, &m_home, Kind::Read, m_service, key, QString());
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        fail(outcome);
    co_return outcome.text;
}

QCoro::Task<void> QtSecureStorage::write(QString key, QString value) {
    const Outcome outcome = co_await ask(m_worker, &m_home, Kind::Write, m_service, key, value);
    if (outcome.error != QKeychain::NoError)
        fail(outcome);
}

QCoro::Task<void> QtSecureStorage::remove(QString key) {
    const Outcome outcome = co_await ask(m_worker, &m_home, Kind::Remove, m_service, key, QString());
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        fail(outcome);
}

}  // namespace tavimo

