/*
 * Counts the heap bytes held through C++ new and delete by replacing the global operators. The new
 * forms go through allocate, which adds a block's size to a running total and raises the peak if
 * needed; the delete forms go through release, which subtracts it. AllocationPeak reads both
 * counters to tell how far the total rose after its construction. Direct malloc calls are not
 * counted.
 */
#include "pellix_testing/allocation_meter.hpp"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace pellix_testing {
namespace {

std::atomic<std::size_t> held{0};
std::atomic<std::size_t> highest{0};

void count_allocated(void* pointer)
{
    // fetch_add returns the total before the addition, so the size is added again to get this
    // thread's new total.
    const std::size_t now = held.fetch_add(malloc_usable_size(pointer), std::memory_order_relaxed) +
                            malloc_usable_size(pointer);
    std::size_t seen = highest.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once this thread stores its total or
    // another has stored one at least as high.
    while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

void* allocate(std::size_t size, std::size_t alignment)
{
    // malloc(0) may return null, which would look like exhaustion, so one byte is asked for.
    // aligned_alloc gets the size rounded up to a multiple of the alignment: 100 bytes at 64
    // become 128.
    void* pointer = alignment <= alignof(std::max_align_t)
        ? std::malloc(size == 0 ? 1 : size)
        : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (pointer == nullptr)
        throw std::bad_alloc();
    count_allocated(pointer);
    return pointer;
}

void release(void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    // The size must be read before free, while the block is still valid.
    held.fetch_sub(malloc_usable_size(pointer), std::memory_order_relaxed);
    std::free(pointer);
}

} // namespace

std::size_t allocated_bytes()
{
    return held.load(std::memory_order_relaxed);
}

// The peak is shared by the whole process, so a measurement lowers it to what is held now.
AllocationPeak::AllocationPeak()
    : m_start(allocated_bytes())
{
    highest.store(m_start, std::memory_order_relaxed);
}

std::size_t AllocationPeak::bytes() const
{
    const std::size_t peak = highest.load(std::memory_order_relaxed);
    // A later AllocationPeak can lower the shared peak below this start; the check then gives 0
    // instead of wrapping round.
    return peak > m_start ? peak - m_start : 0;
}

} // namespace pellix_testing

void* operator new(std::size_t size)
{
    return pellix_testing::allocate(size, alignof(std::max_align_t));
}

void* operator new[](std::size_t size)
{
    return pellix_testing::allocate(size, alignof(std::max_align_t));
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return pellix_testing::allocate(size, static_cast<std::size_t>(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return pellix_testing::allocate(size, static_cast<std::size_t>(alignment));
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return pellix_testing::allocate(size, alignof(std::max_align_t));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}

void operator delete(void* pointer) noexcept
{
    pellix_testing::release(pointer);
}

void operator delete[](void* pointer) noexcept
{
    pellix_testing::release(pointer);
}

// The size passed in is ignored: release subtracts the usable size, the same figure that was
// added.
void operator delete(void* pointer, std::size_t) noexcept
{
    pellix_testing::release(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept
{
    pellix_testing::release(pointer);
}

void operator delete(void* pointer, std::align_val_t) noexcept
{
    pellix_testing::release(pointer);
}

void operator delete[](void* pointer, std::align_val_t) noexcept
{
    pellix_testing::release(pointer);
}

void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept
{
    pellix_testing::release(pointer);
}

void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept
{
    pellix_testing::release(pointer);
}
