#pragma once

// Bytes handed to consumers on threads of their own, one thread each, through a few blocks of
// fixed size: the thread that receives the bytes goes on receiving while the consumers work, and
// waits only when every block is still with one of them. The memory is the blocks', whatever
// the number of bytes. Each consumer sees every byte, in order.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::updates {

class BlockRelay {
public:
    // Runs on its own thread on pieces of at most `block_bytes`. Its first error ends the relay:
    // no consumer sees a further block, and push() and finish() give that error.
    using Consumer = std::function<pellix_core::Result<void>(std::span<const std::byte> bytes)>;

    BlockRelay(std::vector<Consumer> consumers, std::size_t block_bytes, std::size_t blocks);
    // Without finish(): no consumer sees a further block; those in one finish it first.
    ~BlockRelay();
    BlockRelay(const BlockRelay&) = delete;
    BlockRelay& operator=(const BlockRelay&) = delete;

    [[nodiscard]] pellix_core::Result<void> push(std::span<const std::byte> bytes);
    // Hands over what is left and returns once every consumer has had every byte. Nothing may be
    // pushed after it.
    [[nodiscard]] pellix_core::Result<void> finish();

private:
    [[nodiscard]] pellix_core::Result<void> failure() const;
    void hand_over();
    void consume(std::size_t consumer);
    // Sets the flag (m_finishing or m_stopping) under the lock and waits for every consumer.
    void raise_and_join(bool& flag);

    std::vector<Consumer> m_consumers;
    std::size_t m_block_bytes;
    std::vector<std::vector<std::byte>> m_blocks;
    std::vector<std::size_t> m_lengths;
    // The pushing thread's own: bytes in the block being filled.
    std::size_t m_filled = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // Counted since the start; block n is m_blocks[n % size].
    std::size_t m_handed = 0; // written under m_mutex by the pushing thread only
    std::vector<std::size_t> m_consumed; // guarded by m_mutex, one count per consumer
    bool m_finishing = false; // guarded by m_mutex
    bool m_stopping = false; // guarded by m_mutex
    std::optional<pellix_core::CoreError> m_failure; // guarded by m_mutex
    std::vector<std::thread> m_threads;
};

} // namespace pellix_desktop_lib::updates
