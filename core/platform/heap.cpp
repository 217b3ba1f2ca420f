#include "platform/heap.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavimo {

void limitHeapArenas() {
#if defined(__GLIBC__)
    // The main thread's arena and one for all the decoders on QThreadPool: their work is short and rarely
    // at the same time, and each further arena holds its freed memory for as long as the process runs.
    mallopt(M_ARENA_MAX, 2);
#endif
}

void trimHeapAfterStart() {
#if defined(__GLIBC__)
    static bool done = false;
    static QPointer<QTimer> timer;  // gone with the application that owns it
    auto* app = QCoreApplication::instance();
    if (done || !app)
        return;
    if (!timer) {
        timer = new QTimer(app);
        timer->setSingleShot(true);
        timer->setInterval(trimDelayMs);
        // Off the UI thread: the walk takes each arena's lock in turn, so the UI thread waits at most for one
        // arena's walk if it allocates meanwhile, instead of doing the whole walk itself.
        QObject::connect(timer, &QTimer::timeout, timer, [] {
            done = true;
            timer->deleteLater();
            QThreadPool::globalInstance()->start([] { malloc_trim(0); });
        });
    }
    timer->start();  // from the last page placed: the pages a start shows one after another are all built
#endif
}

}  // namespace tavimo
