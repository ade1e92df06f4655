#pragma once

// The bytes this process holds through operator new, for memory figures of tests and benchmarks
// that would be swamped by page-level noise (RSS). Linking this helper replaces the global
// operator new and delete of the whole program, so link it only into programs that want the count.

#include <cstddef>

namespace pellix_testing {

// The bytes allocated through operator new and not yet freed, as malloc counts them.
std::size_t allocated_bytes();

// The highest `allocated_bytes` above what was held at its start, from its start until now.
class AllocationPeak {
public:
    AllocationPeak();
    std::size_t bytes() const;

private:
    std::size_t m_start;
};

} // namespace pellix_testing
