/*
 * Checks the queue that carries events from EventSender to EventReceiver, where each receiver gets
 * the events published after it subscribed. A receive call answers with an event, with Empty, with
 * Lagged and a count of lost events, or with Closed. Copies of a sender share one bus, which
 * closes when the last copy is gone, though events still waiting are delivered first. The last
 * test puts the same rules under load with several threads.
 */
#include "pellix_core/events/event_bus.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace pellix_core::events {
namespace {

// Hides a number in elapsed_ms so that events can be told apart; number_of reads it back.
AppEvent numbered(std::uint32_t number)
{
    return app_event::RecorderChanged{{domain::capture::RecorderState::Recording, std::nullopt, std::nullopt, number}};
}

// std::get throws if the outcome is Empty, Lagged or Closed, so an unexpected outcome does not
// pass as a number.
std::uint32_t number_of(const Received& received)
{
    const auto& event = std::get<AppEvent>(received);
    return std::get<app_event::RecorderChanged>(event).status.elapsed_ms;
}

TEST(EventBus, AnEventWithoutASubscriberIsDropped)
{
    EventSender sender = EventSender::create();
    sender.publish(app_event::LibraryChanged{});
    EventReceiver receiver = sender.subscribe();
    EXPECT_EQ(receiver.try_receive(), Received(Empty{})) << "a receiver starts with the next event";
    sender.publish(app_event::SettingsChanged{});
    EXPECT_EQ(receiver.try_receive(), Received(AppEvent(app_event::SettingsChanged{})));
}

// The bus holds 64 events for a slow receiver. After 100 events the first 36 are gone: the
// receiver gets Lagged{36} once and then 37 to 100 in order.
TEST(EventBus, AReceiverThatFallsBehindIsToldHowManyItLost)
{
    struct Case {
        std::uint32_t published;
        std::uint64_t lost;
    };
    // 64 and 65 lie on the two sides of the limit; 1000 overruns it many times yet still gives a
    // single count.
    for (Case c : {Case{64, 0}, Case{65, 1}, Case{100, 36}, Case{1000, 936}}) {
        SCOPED_TRACE(c.published);
        EventSender sender = EventSender::create();
        EventReceiver receiver = sender.subscribe();
        for (std::uint32_t number = 1; number <= c.published; ++number)
            sender.publish(numbered(number));
        // When nothing was lost there is no Lagged{0}; the first call already returns event 1.
        if (c.lost > 0) {
            EXPECT_EQ(receiver.receive(), Received(Lagged{c.lost}));
        }
        // Then the oldest event still held, and the rest in order.
        for (std::uint32_t number = static_cast<std::uint32_t>(c.lost) + 1; number <= c.published; ++number)
            ASSERT_EQ(number_of(receiver.receive()), number);
        EXPECT_EQ(receiver.try_receive(), Received(Empty{}));
    }
}

TEST(EventBus, ClosesWhenTheLastSenderGoesAfterWhatIsLeft)
{
    // The optional lets the test destroy a sender at a chosen moment with reset().
    std::optional<EventSender> sender = EventSender::create();
    EventReceiver receiver = sender->subscribe();
    std::optional<EventSender> clone = *sender;
    sender->publish(numbered(1));
    sender.reset();
    EXPECT_EQ(number_of(receiver.receive()), 1u);
    // A blocking receive would wait here without end, because the clone keeps the bus open and has
    // published nothing yet.
    EXPECT_EQ(receiver.try_receive(), Received(Empty{})) << "a clone still holds it open";
    clone->publish(numbered(2));
    clone.reset();
    EXPECT_EQ(number_of(receiver.receive()), 2u);
    // Closed is not used up by reading it; later calls of either kind give it again.
    EXPECT_EQ(receiver.receive(), Received(Closed{}));
    EXPECT_EQ(receiver.try_receive(), Received(Closed{}));
}

TEST(EventBus, ABlockedReceiverWakesForAnEventAndForTheClose)
{
    std::optional<EventSender> sender = EventSender::create();
    EventReceiver receiver = sender->subscribe();
    // The pauses give the main thread time to block in receive before each step. The outcomes stay
    // the same if it is late. The lambda uses sender by reference, so the join must come before
    // sender goes out of scope.
    std::thread publisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sender->publish(numbered(7));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sender.reset();
    });
    EXPECT_EQ(number_of(receiver.receive()), 7u);
    EXPECT_EQ(receiver.receive(), Received(Closed{}));
    publisher.join();
    // On a closed bus the timed call answers Closed, not Empty, so a polling loop can tell when to
    // stop.
    EXPECT_EQ(receiver.receive_for(std::chrono::milliseconds(5)), Received(Closed{}));
}

TEST(EventBus, ReceiveForGivesEmptyWhenNothingArrives)
{
    EventSender sender = EventSender::create();
    EventReceiver receiver = sender.subscribe();
    EXPECT_EQ(receiver.receive_for(std::chrono::milliseconds(10)), Received(Empty{}));
    // The count follows the receivers' lifetimes: the second one raises it to 2, and leaving its
    // block brings it back to 1.
    EXPECT_EQ(sender.receiver_count(), 1u);
    { EventReceiver second = sender.subscribe(); EXPECT_EQ(sender.receiver_count(), 2u); }
    EXPECT_EQ(sender.receiver_count(), 1u);
}

// Every event must be either received or counted as lost, by every receiver, with the events of
// each publisher in the order it published them.
TEST(EventBus, ManyPublishersAndTwoReceiversAccountForEveryEvent)
{
    constexpr std::uint32_t publishers = 8;
    constexpr std::uint32_t per_publisher = 100'000;
    std::optional<EventSender> sender = EventSender::create();
    EventReceiver first = sender->subscribe();
    EventReceiver second = sender->subscribe();

    // Each number holds publisher and sequence together: 300005 is publisher 3, sequence 5.
    // Sequences need only grow, not rise by one, because a lag leaves gaps.
    auto drain = [](EventReceiver& receiver, std::uint64_t& accounted, bool& ordered) {
        std::array<std::int64_t, publishers> last{};
        // Starts below zero so that sequence 0 counts as growth, which is why the type is signed.
        last.fill(-1);
        for (;;) {
            Received received = receiver.receive();
            if (std::holds_alternative<Closed>(received))
                return;
            if (const auto* lagged = std::get_if<Lagged>(&received)) {
                accounted += lagged->skipped;
                continue;
            }
            std::uint32_t number = number_of(received);
            std::uint32_t publisher = number / per_publisher;
            std::int64_t sequence = number % per_publisher;
            if (sequence <= last[publisher])
                ordered = false;
            last[publisher] = sequence;
            ++accounted;
        }
    };
    // Each drain thread writes only its own counter and flag, and they are read after the joins,
    // so they need no atomics.
    std::uint64_t first_accounted = 0;
    std::uint64_t second_accounted = 0;
    bool first_ordered = true;
    bool second_ordered = true;
    std::thread first_thread([&] { drain(first, first_accounted, first_ordered); });
    std::thread second_thread([&] { drain(second, second_accounted, second_ordered); });

    std::vector<std::thread> threads;
    for (std::uint32_t publisher = 0; publisher < publishers; ++publisher) {
        // Each thread owns a copy of the sender, which goes away with the thread.
        threads.emplace_back([clone = *sender, publisher] {
            for (std::uint32_t sequence = 0; sequence < per_publisher; ++sequence)
                clone.publish(numbered(publisher * per_publisher + sequence));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Drops the last sender. Without this both receivers would wait for ever after the final event
    // and the joins below would hang.
    sender.reset();
    first_thread.join();
    second_thread.join();

    // Received and lost events must add up to 8 × 100,000 = 800,000 for each receiver, however the
    // threads were scheduled.
    EXPECT_EQ(first_accounted, std::uint64_t{publishers} * per_publisher);
    EXPECT_EQ(second_accounted, std::uint64_t{publishers} * per_publisher);
    EXPECT_TRUE(first_ordered);
    EXPECT_TRUE(second_ordered);
}

} // namespace
} // namespace pellix_core::events
