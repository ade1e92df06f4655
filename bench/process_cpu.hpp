// The CPU time this process has used so far: user and system, every thread, in seconds.
#pragma once

#include <time.h>

namespace pellix_bench {

inline double process_cpu_seconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace pellix_bench
