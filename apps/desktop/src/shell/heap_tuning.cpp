#include "shell/heap_tuning.hpp"

#include <malloc.h>

#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::shell {
namespace {

constexpr int mmap_threshold = 8 * 1024 * 1024;
constexpr int trim_threshold = 64 * 1024 * 1024;

} // namespace

void tune_heap()
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's allocator takes the place of glibc's and has none of its settings.
    return;
#endif
    // mallopt answers 0 when it refuses a value; the defaults then stay, which is only slower.
    if (::mallopt(M_MMAP_THRESHOLD, mmap_threshold) == 0 || ::mallopt(M_TRIM_THRESHOLD, trim_threshold) == 0)
        pellix_core::log::warn("pellix_desktop_lib", "heap settings refused; large answers fault in afresh");
}

} // namespace pellix_desktop_lib::shell
