#pragma once
// A coroutine's wait that its waker resumes at once, inside the waker's own call. A wait on a signal
// (qCoro(object, &Class::signal)) resumes from a posted event instead, so a chain of such waits takes one
// turn of the event loop per link; between two turns the window may paint. The stored sign-in read at
// start-up passes through several links, and the screen it decides should be the window's first frame.
//
//   WakeUp wake;              a named local of the waiting coroutine, never a temporary
//   hand &wake (a QPointer to it) to whoever answers; they call wake() once the answer is there
//   co_await wake.wait();     resumes straight away when woken before
//
// A coroutine destroyed while it waits takes its WakeUp with it; a QPointer held by the waker then reads
// null, so nothing resumes a coroutine that has gone. The waiter may also end inside wake(): call it from
// code that touches the WakeUp no more afterwards, and never make the WakeUp the context object (the
// receiver) of the timer or posted call that wakes it.

#include <QObject>
#include <coroutine>
#include <utility>

namespace tavimo {

class WakeUp : public QObject {
public:
    WakeUp() = default;
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    // What `co_await wake.wait()` waits on: a pointer only, so the temporary has nothing to destroy.
    struct Wait {
        WakeUp* wake;
        bool await_ready() const noexcept { return wake->m_woken; }
        void await_suspend(std::coroutine_handle<> waiter) const noexcept { wake->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Wait wait() { return Wait{this}; }

    // Resumes the waiting coroutine now, or lets its wait go straight through; only the first call counts.
    void wake() {
        if (m_woken)
            return;
        m_woken = true;
        if (std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }
    bool woken() const { return m_woken; }

private:
    std::coroutine_handle<> m_waiter;
    bool m_woken = false;
};

}  // namespace tavimo
