#pragma once
// How the process's heap is kept small on glibc: worker threads share one malloc arena beside the main
// thread's instead of one each (an idle arena keeps what its thread once freed), and once the start has
// settled, the free pages the start left in the heap go back to the system. Elsewhere (Windows) both do
// nothing.

namespace tavimo {

// Before any thread starts: at most two malloc arenas.
void limitHeapArenas();

// Gives the heap's free pages back to the system, once, on a pool thread: trimDelayMs after the last of
// the calls that come before it (each page placed calls it). Starting leaves a megabyte or more of freed
// memory behind (the system's font list, style sheets, the first replies), which glibc keeps. Only once: the
// walk over the heap grows with it, and later pages reuse what they free.
void trimHeapAfterStart();
// A second: by then the first page's fade has ended and what its load left is freed.
inline constexpr int trimDelayMs = 1000;

}  // namespace tavimo
