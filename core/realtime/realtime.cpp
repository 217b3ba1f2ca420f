/*
 * Repeats a caller's fetch for each watch, with a wait that depends on the last outcome.
 * PollingRealtime holds the running watches; watch() registers one and starts it, and cycle()
 * awaits the fetch, chooses the interval and arms a single-shot timer whose timeout begins the
 * next cycle. Cancelling stops the timer and takes the watch off the owner's list, while a running
 * fetch may still finish. A WatchHandle only forwards to its watch and answers neutral values when
 * it has none.
 */
#include "realtime.h"

#include <QMetaObject>
#include <QTimer>
#include <QtDebug>
#include <algorithm>
#include <exception>

namespace tavimo {

class RealtimeWatch : public std::enable_shared_from_this<RealtimeWatch> {
public:
    RealtimeWatch(PollingRealtime* owner, QString key, Realtime::Fetch fetch)
        : m_owner(owner), m_key(std::move(key)), m_fetch(std::move(fetch)), m_fast(owner->fast()),
          m_idle(owner->idle()), m_interval(m_fast) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { start(); });
    }

    // The context's signal is connected to a lambda holding a bare `this`, so that connection must
    // not outlive the watch.
    ~RealtimeWatch() { QObject::disconnect(m_contextConnection); }

    // shared_from_this() needs a shared_ptr to exist already, so a watch cannot start itself in
    // its constructor. Dropping the returned task does not stop the coroutine.
    void start() { cycle(shared_from_this()); }

    void cancel() {
        if (m_cancelled)
            return;
        const auto keep = shared_from_this();  // the owner may hold the last reference
        m_cancelled = true;
        m_timer.stop();
        QObject::disconnect(m_contextConnection);
        // Drop the caller's closure unless a fetch still runs on it; that one drops it when it ends.
        if (!m_busy)
            m_fetch = nullptr;
        if (m_owner)
            m_owner->forget(this);
    }

    void endWith(QObject* context) {
        m_contextConnection = QObject::connect(context, &QObject::destroyed, [this] { cancel(); });
    }

    bool active() const { return !m_cancelled; }
    bool scheduled() const { return m_timer.isActive(); }
    std::chrono::milliseconds interval() const { return m_interval; }
    const QString& key() const { return m_key; }

private:
    // One cycle: fetch, pick the next wait from the outcome, and set the timer only once the fetch has
    // ended, so fetches of one watch never overlap. `self` keeps the watch alive while the fetch runs.
    static QCoro::Task<void> cycle(std::shared_ptr<RealtimeWatch> self) {
        if (self->m_busy || self->m_cancelled)
            co_return;
        self->m_busy = true;
        // The fetch's own coroutine may live in this closure: keep a copy alive until it ends.
        const Realtime::Fetch fetch = self->m_fetch;
        QString failure;
        bool failed = false;
        bool changed = false;
        try {
            changed = co_await fetch();
        } catch (const std::exception& e) {
            failed = true;
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failed = true;
            failure = QStringLiteral("unknown failure");
        }
        self->m_busy = false;
        if (failed) {
            qWarning().noquote() << QStringLiteral("realtime %1: %2").arg(self->m_key, failure);
            self->m_interval = self->m_idle;
        } else if (changed) {
            self->m_interval = self->m_fast;
        } else {
            self->m_interval = PollingRealtime::backOff(self->m_interval, self->m_fast, self->m_idle);
        }
        // cancel() may have run while the fetch was awaited. It left the closure in place then, so
        // it is released here and the timer stays unset.
        if (self->m_cancelled) {
            self->m_fetch = nullptr;
            co_return;
        }
        self->m_timer.start(self->m_interval);
    }

    QPointer<PollingRealtime> m_owner;
    QString m_key;
    Realtime::Fetch m_fetch;
    std::chrono::milliseconds m_fast;
    std::chrono::milliseconds m_idle;
    std::chrono::milliseconds m_interval;
    QTimer m_timer;
    QMetaObject::Connection m_contextConnection;
    bool m_busy = false;
    bool m_cancelled = false;
};

void WatchHandle::cancel() {
    if (m_watch)
        m_watch->cancel();
}
bool WatchHandle::active() const {
    return m_watch && m_watch->active();
}
bool WatchHandle::scheduled() const {
    return m_watch && m_watch->scheduled();
}
std::chrono::milliseconds WatchHandle::interval() const {
    return m_watch ? m_watch->interval() : std::chrono::milliseconds(0);
}
QString WatchHandle::key() const {
    return m_watch ? m_watch->key() : QString();
}

PollingRealtime::PollingRealtime(std::chrono::milliseconds fast, std::chrono::milliseconds idle,
                                 QObject* parent)
    : QObject(parent), m_fast(fast), m_idle(std::max(idle, fast)) {}

PollingRealtime::~PollingRealtime() {
    // Iterates over a copy because cancel() calls forget(), which removes entries from m_watches
    // during the loop.
    const auto watches = m_watches;
    for (const auto& watch : watches)
        watch->cancel();
}

WatchHandle PollingRealtime::watch(QString key, Fetch fetch, QObject* context) {
    if (!fetch)
        return {};
    auto watch = std::make_shared<RealtimeWatch>(this, std::move(key), std::move(fetch));
    // Registered before start(), since the first fetch runs inside that call and may already
    // cancel the watch; forget() must then find it in the list.
    m_watches.append(watch);
    if (context)
        watch->endWith(context);
    watch->start();
    return WatchHandle(watch);
}

QStringList PollingRealtime::keys() const {
    QStringList out;
    for (const auto& watch : m_watches)
        out.append(watch->key());
    return out;
}

void PollingRealtime::forget(RealtimeWatch* watch) {
    m_watches.removeIf([watch](const std::shared_ptr<RealtimeWatch>& w) { return w.get() == watch; });
}

std::chrono::milliseconds PollingRealtime::backOff(std::chrono::milliseconds current,
                                                   std::chrono::milliseconds fast,
                                                   std::chrono::milliseconds idle) {
    // From 5000 with limits 5000 and 30000 the waits grow 7500, 11250, 16875, 25312, then 30000,
    // as 37968 is cut to the limit. The inner max keeps the upper bound from falling below the
    // lower one, which std::clamp requires.
    const qint64 grown = qint64(current.count()) * 3 / 2;
    return std::chrono::milliseconds(std::clamp<qint64>(grown, fast.count(), std::max(fast, idle).count()));
}

}  // namespace tavimo
