#include "platform/heap.h"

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

}  // namespace tavimo
