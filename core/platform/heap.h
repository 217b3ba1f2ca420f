#pragma once
// How the process's heap is kept small on glibc: worker threads share one malloc arena beside the main
// thread's instead of one each (an idle arena keeps what its thread once freed), and once the program has
// settled after building a view, the freed pages in the heap go back to the system. Elsewhere (Windows)
// both do nothing.

namespace tavimo {

// Before any thread starts: at most two malloc arenas.
void limitHeapArenas();

// Frees the heap's unused pages back to the system 400 ms after the last call: a view that replaced another
// has then left behind what building it needed. One single-shot timer, restarted by each call; UI thread.
void trimHeapWhenSettled();

}  // namespace tavimo
