#pragma once
// Following data that changes elsewhere by polling: the caller's fetch loads what changed and says whether
// anything did; the watcher fetches again soon while things change, backs off while they do not, and waits
// longest after a failure.

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace tavimo {

class RealtimeWatch;

// One running watch. Copies share it; cancel() on any copy ends it. Dropping every handle does not end a
// watch: whoever starts one cancels it (or gives watch() a context whose destruction does).
class WatchHandle {
public:
    WatchHandle() = default;

    // Ends the watch: no timer stays behind and no fetch starts after this, also when one is under way.
    void cancel();
    bool active() const;
    // Whether the next fetch is waiting on its timer.
    bool scheduled() const;
    // The wait that was (or will be) set after the last fetch; the fast interval before the first one ends.
    std::chrono::milliseconds interval() const;
    QString key() const;

private:
    friend class PollingRealtime;
    explicit WatchHandle(std::shared_ptr<RealtimeWatch> watch) : m_watch(std::move(watch)) {}
    std::shared_ptr<RealtimeWatch> m_watch;
};

// The change-watch service the views depend on.
class Realtime {
public:
    // Completes with true when it found a change, false when not; a failure is thrown.
    using Fetch = std::function<QCoro::Task<bool>()>;

    virtual ~Realtime() = default;
    virtual WatchHandle watch(QString key, Fetch fetch, QObject* context = nullptr) = 0;
};

class PollingRealtime : public QObject, public Realtime {
    Q_OBJECT
public:
    explicit PollingRealtime(std::chrono::milliseconds fast = std::chrono::milliseconds(5000),
                             std::chrono::milliseconds idle = std::chrono::milliseconds(30000),
                             QObject* parent = nullptr);
    ~PollingRealtime() override;

    // Starts a watch; its first fetch starts before this returns. `key` names what is watched and appears
    // in the log line of a failed fetch. With a context, the watch ends when the context is destroyed.
    // An empty fetch gives an inactive handle.
    WatchHandle watch(QString key, Fetch fetch, QObject* context = nullptr) override;

    // The keys of the watches running now, in the order they started.
    QStringList keys() const;

    std::chrono::milliseconds fast() const { return m_fast; }
    std::chrono::milliseconds idle() const { return m_idle; }

    // The wait after a fetch that found nothing: the current one times 1.5 (fractions of a millisecond
    // dropped), kept between `fast` and `idle`.
    static std::chrono::milliseconds backOff(std::chrono::milliseconds current,
                                             std::chrono::milliseconds fast, std::chrono::milliseconds idle);

private:
    friend class RealtimeWatch;
    void forget(RealtimeWatch* watch);

    std::chrono::milliseconds m_fast;
    std::chrono::milliseconds m_idle;
    QList<std::shared_ptr<RealtimeWatch>> m_watches;
};

}  // namespace tavimo
