#pragma once

// The allocator's settings for the shell's process, set once at its start before any thread.
//
// The main thread answers the pages with JSON texts of a few MiB (list_recordings on a large
// library is about 2.3 MiB) and drops them again; with glibc's defaults each such text is mapped
// afresh and every page of it faults in on first touch, which on some virtual machines costs
// ~50 µs a page and made one list call take over 100 ms. Blocks below 8 MiB are therefore taken
// from the heap, and up to 64 MiB of freed heap top is kept for the next answer instead of being
// handed back. Video frames (8 MiB and more at 1080p) stay mapped as before.

namespace pellix_desktop_lib::shell {

void tune_heap();

} // namespace pellix_desktop_lib::shell
