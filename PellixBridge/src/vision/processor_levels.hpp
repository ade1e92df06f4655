#pragma once

// The loops that hold the vision work are compiled for more than one processor level and the
// best one is chosen when the module loads; the benchmark's plain build keeps the base level.

#if defined(PELLIX_VISION_PLAIN) || !defined(__x86_64__)
#define PELLIX_VISION_CLONES
#else
#define PELLIX_VISION_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
