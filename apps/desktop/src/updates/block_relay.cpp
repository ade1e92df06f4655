/*
 * Passes a stream of bytes through a ring of fixed blocks to several consumer threads. push fills
 * a block and hand_over publishes it by raising m_handed; each consumer raises its own count in
 * m_consumed, and the slowest count decides when a block may be filled again. One mutex and one
 * condition variable serve both directions. push and finish belong to a single thread, since
 * m_filled has no lock.
 */
#include "updates/block_relay.hpp"

#include <algorithm>
#include <cstring>

namespace pellix_desktop_lib::updates {

// The minimum of one keeps the ring index from dividing by zero and lets every round of push take
// at least one byte.
BlockRelay::BlockRelay(std::vector<Consumer> consumers, std::size_t block_bytes, std::size_t blocks)
    : m_consumers(std::move(consumers))
    , m_block_bytes(std::max<std::size_t>(block_bytes, 1))
    , m_blocks(std::max<std::size_t>(blocks, 1))
    , m_lengths(m_blocks.size(), 0)
    , m_consumed(m_consumers.size(), 0)
{
    for (auto& block : m_blocks)
        block.resize(m_block_bytes);
    for (std::size_t consumer = 0; consumer < m_consumers.size(); ++consumer)
        m_threads.emplace_back([this, consumer] { consume(consumer); });
}

BlockRelay::~BlockRelay()
{
    raise_and_join(m_stopping);
}

pellix_core::Result<void> BlockRelay::push(std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        if (m_filled == 0) {
            // The next block may still be with a consumer from the last round.
            std::unique_lock lock(m_mutex);
            // With 3 blocks, 3 handed over and a slowest count of 0, 3 - 0 < 3 is false and push
            // waits; at a count of 1 it refills block 3 % 3 = 0. Without consumers there is no
            // minimum to read, so that case is tested first.
            m_changed.wait(lock, [&] {
                return m_failure || m_consumed.empty() ||
                    m_handed - *std::min_element(m_consumed.begin(), m_consumed.end()) < m_blocks.size();
            });
            if (m_failure)
                return std::unexpected(*m_failure);
        }
        std::vector<std::byte>& block = m_blocks[m_handed % m_blocks.size()];
        const std::size_t taken = std::min(bytes.size(), m_block_bytes - m_filled);
        std::memcpy(block.data() + m_filled, bytes.data(), taken);
        m_filled += taken;
        bytes = bytes.subspan(taken);
        if (m_filled == m_block_bytes)
            hand_over();
    }
    return {};
}

pellix_core::Result<void> BlockRelay::finish()
{
    if (m_filled > 0)
        hand_over();
    raise_and_join(m_finishing);
    return failure();
}

pellix_core::Result<void> BlockRelay::failure() const
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return std::unexpected(*m_failure);
    return {};
}

void BlockRelay::hand_over()
{
    {
        std::lock_guard lock(m_mutex);
        m_lengths[m_handed % m_blocks.size()] = m_filled;
        ++m_handed;
    }
    m_filled = 0;
    m_changed.notify_all();
}

void BlockRelay::consume(std::size_t consumer)
{
    for (;;) {
        std::size_t index = 0;
        std::size_t length = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopping || m_failure || m_finishing || m_consumed[consumer] < m_handed; });
            // Finishing alone does not end the thread: it first works off the blocks handed over,
            // while stopping or a failure leaves them unread.
            if (m_stopping || m_failure || m_consumed[consumer] == m_handed)
                return;
            index = m_consumed[consumer] % m_blocks.size();
            length = m_lengths[index];
        }
        // Runs unlocked so that the other threads can go on; push leaves this block alone until
        // the count below has risen.
        auto taken = m_consumers[consumer](std::span<const std::byte>(m_blocks[index].data(), length));
        {
            std::lock_guard lock(m_mutex);
            if (!taken && !m_failure)
                m_failure = std::move(taken).error();
            ++m_consumed[consumer];
        }
        m_changed.notify_all();
    }
}

void BlockRelay::raise_and_join(bool& flag)
{
    {
        std::lock_guard lock(m_mutex);
        flag = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    // The destructor also runs after finish() and must find no thread to join a second time.
    m_threads.clear();
}

} // namespace pellix_desktop_lib::updates
