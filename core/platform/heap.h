#pragma once
// How the process's heap is kept small on glibc: worker threads share one malloc arena beside the main
// thread's instead of one each (an idle arena keeps what its thread once freed). Elsewhere (Windows) it does
// nothing.

namespace tavimo {

// Before any thread starts: at most two malloc arenas.
void limitHeapArenas();

}  // namespace tavimo
