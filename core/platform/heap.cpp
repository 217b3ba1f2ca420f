#include "platform/heap.h"

#include <QCoreApplication>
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

void trimHeapWhenSettled() {
#if defined(__GLIBC__)
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    static QTimer* timer = nullptr;
    if (!timer) {
        timer = new QTimer(app);
        timer->setSingleShot(true);
        timer->setInterval(400);
        QObject::connect(timer, &QTimer::timeout, [] { malloc_trim(0); });
    }
    timer->start();
#endif
}

}  // namespace tavimo
