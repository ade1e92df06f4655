/*
 * Pushes known bytes through a BlockRelay and compares them with what its consumer callbacks
 * collected. Blocks are a few bytes long and only two or three in number, so block edges and a
 * full relay are reached with little input. Collected bytes are compared after finish() has
 * returned, when the consumers have been given everything or have ended on an error. The last test
 * leaves finish() out on purpose and watches the destructor instead.
 */
#include "updates/block_relay.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <numeric>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace pellix_desktop_lib::updates {
namespace {

using namespace std::chrono_literals;

// Byte i is (i * 7 + 3) mod 256: 3, 10, 17 and so on. As 7 and 256 share no factor, 256
// neighbouring bytes all differ, so a lost, repeated or swapped block shows up in the comparison.
std::vector<std::byte> numbered_bytes(std::size_t count)
{
    std::vector<std::byte> bytes(count);
    for (std::size_t index = 0; index < count; ++index)
        bytes[index] = static_cast<std::byte>(index * 7 + 3);
    return bytes;
}

// What a consumer saw: the bytes joined, and the largest piece.
struct Seen {
    std::vector<std::byte> bytes;
    std::size_t largest_piece = 0;

    // The callback writes through `this`, so a Seen must stay in place and outlive its relay; the
    // tests declare it first for that reason.
    BlockRelay::Consumer consumer()
    {
        return [this](std::span<const std::byte> piece) -> pellix_core::Result<void> {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            largest_piece = std::max(largest_piece, piece.size());
            return {};
        };
    }
};

TEST(BlockRelay, EveryConsumerSeesEveryByteInOrderInPiecesOfABlockAtMost)
{
    struct Case {
        const char* name;
        std::vector<std::size_t> pushes;
    };
    // The numbers are push lengths. With blocks of 8, the pushes 7 and 1 fill the first block
    // together, 8 fills the second, and 3, 0, 13 run across the edge at byte 24.
    const Case cases[] = {
        {"nothing pushed", {}},
        {"an empty push", {0}},
        {"one byte", {1}},
        {"exactly a block", {8}},
        {"a block and a byte", {9}},
        {"pieces across block edges", {7, 1, 8, 3, 0, 13}},
        {"more than all blocks in one push", {100}},
        {"byte by byte", std::vector<std::size_t>(50, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto input = numbered_bytes(std::accumulate(c.pushes.begin(), c.pushes.end(), std::size_t{0}));
        Seen first;
        Seen second;
        // Three blocks of 8 hold 24 bytes, so the push of 100 can only end if blocks are emptied
        // and used again while it is still running.
        BlockRelay relay({first.consumer(), second.consumer()}, 8, 3);
        std::size_t at = 0;
        for (const std::size_t length : c.pushes) {
            ASSERT_TRUE(relay.push(std::span(input).subspan(at, length)));
            at += length;
        }
        ASSERT_TRUE(relay.finish());
        EXPECT_EQ(first.bytes, input);
        EXPECT_EQ(second.bytes, input);
        EXPECT_LE(first.largest_piece, 8u);
    }
}

TEST(BlockRelay, HoldsNoMoreThanItsBlocksWhileAConsumerLagsBehind)
{
    // The slow consumer waits on this at each piece. Once the promise is set, later waits return
    // at once, so a single set_value() frees it for good.
    std::promise<void> opened;
    std::shared_future<void> gate = opened.get_future().share();
    Seen fast;
    Seen slow;
    BlockRelay relay({fast.consumer(),
                         [&, gate](std::span<const std::byte> piece) -> pellix_core::Result<void> {
                             gate.wait();
                             return slow.consumer()(piece);
                         }},
        4, 2);
    const auto input = numbered_bytes(100);
    std::atomic<std::size_t> pushed = 0;
    std::thread pusher([&] {
        for (std::size_t at = 0; at < input.size(); ++at) {
            if (!relay.push(std::span(input).subspan(at, 1)))
                return;
            // Stored after push() has returned, so a push that is waiting for room is not counted.
            pushed = at + 1;
        }
    });
    // Two blocks of 4 are full; the ninth byte needs the first block back from the slow consumer.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (pushed < 8 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // Time for a ninth push to slip through if the relay took more than its two blocks; checking
    // right at 8 would not notice it.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(pushed.load(), 8u);
    // Must come before the join, since the pusher is waiting for a block that the gated consumer
    // holds.
    opened.set_value();
    pusher.join();
    ASSERT_TRUE(relay.finish());
    EXPECT_EQ(fast.bytes, input);
    EXPECT_EQ(slow.bytes, input);
}

TEST(BlockRelay, AConsumersFirstErrorEndsItForEveryoneAndReachesThePusher)
{
    int pieces_written = 0;
    Seen other;
    BlockRelay relay({[&](std::span<const std::byte>) -> pellix_core::Result<void> {
                         if (++pieces_written == 2)
                             return std::unexpected(pellix_core::CoreError::platform("No space left on device"));
                         return {};
                     },
                         other.consumer()},
        4, 2);
    const auto input = numbered_bytes(4000);
    std::optional<pellix_core::CoreError> refused;
    // The error may surface some pushes after the block that caused it, so the loop offers up to
    // 1000 blocks of 4 and stops at the first refusal.
    for (std::size_t at = 0; at < input.size() && !refused; at += 4) {
        if (auto taken = relay.push(std::span(input).subspan(at, 4)); !taken)
            refused = taken.error();
    }
    ASSERT_TRUE(refused) << "a push goes on after the consumer's error";
    EXPECT_EQ(refused->display(), pellix_core::CoreError::platform("No space left on device").display());
    const auto finished = relay.finish();
    ASSERT_FALSE(finished);
    // finish() repeats the error that the push gave, so a caller that looks only at finish()
    // learns of it too.
    EXPECT_EQ(finished.error().display(), refused->display());
    // Still 2 after finish(): the failed consumer was not called again.
    EXPECT_EQ(pieces_written, 2);
    EXPECT_LT(other.bytes.size(), input.size());
}

TEST(BlockRelay, LeftWithoutFinishingItStopsItsConsumersAndCallsThemNoMore)
{
    std::atomic<int> calls = 0;
    const auto input = numbered_bytes(64);
    {
        // Each call takes 10 ms and the relay holds two blocks, so work can still be waiting when
        // the scope ends without finish().
        BlockRelay relay({[&](std::span<const std::byte>) -> pellix_core::Result<void> {
            ++calls;
            std::this_thread::sleep_for(10ms);
            return {};
        }},
            4, 2);
        for (std::size_t at = 0; at < input.size(); at += 4)
            ASSERT_TRUE(relay.push(std::span(input).subspan(at, 4)));
    }
    const int after_destruction = calls;
    // Five times the length of one call, enough for a consumer that outlived the relay to be
    // noticed.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), after_destruction);
}

} // namespace
} // namespace pellix_desktop_lib::updates
