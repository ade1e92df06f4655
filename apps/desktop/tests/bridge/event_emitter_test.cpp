// The typed events' registry and emission, seen by an in-process listener and a recording sink.

#include "bridge/event_emitter.hpp"

#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

namespace pellix_desktop_lib::bridge {
namespace {

using pellix_core::events::AppEvent;
namespace app_event = pellix_core::events::app_event;

// Stands in for the emitter's stop handler, which must not return. The message goes to stderr,
// where the death test looks for it, and _exit leaves at once with 101, running no exit handlers.
// The length is passed because a string_view need not end in a NUL.
[[noreturn]] void stop_for_test(std::string_view message)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    ::_exit(101);
}

// Both kinds of delivery go into one list, so a test can check the order across them.
class RecordingSink final : public EventSink {
public:
    void deliver(const std::string& name, std::shared_ptr<const std::string> payload_json) override
    {
        events.emplace_back(name, *payload_json);
    }
    void deliver_to(const std::string& label, const std::string& name, std::shared_ptr<const std::string> payload_json) override
    {
        // The label is put before the name with a space, which no event name may contain, so "main
        // window-focus" cannot be mistaken for a plain event.
        events.emplace_back(label + " " + name, *payload_json);
    }
    std::vector<std::pair<std::string, std::string>> events;
};

class EventEmitterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(register_ui_events(m_registry).has_value());
        // The test and the emitter share the sink, so its events can be read while the emitter
        // still delivers to it.
        m_emitter.add_sink(m_sink);
    }

    // Declared before the emitter, which is constructed from it.
    EventRegistry m_registry;
    EventEmitter m_emitter{m_registry, stop_for_test};
    std::shared_ptr<RecordingSink> m_sink = std::make_shared<RecordingSink>();
};

TEST_F(EventEmitterTest, TheTypedEventsAreRegisteredOnceInTheirOrder)
{
    EXPECT_EQ(m_registry.names(), (std::vector<std::string>{"pellix-event", "area-selected", "update-changed"}));
    // The second registration stops at the first name already taken, hence "pellix-event" in the
    // message, and the three names stay as they were.
    auto again = register_ui_events(m_registry);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message(), "Another event with name pellix-event is already registered!");
    EXPECT_EQ(m_registry.names().size(), 3u);
    // The type is new here, so it is the space in the name that is refused.
    EXPECT_FALSE(m_registry.add(typeid(int), "bad name").has_value());
}

// Each payload is the wrapped value's own JSON, nothing around it, to the sink and the listener.
TEST_F(EventEmitterTest, PayloadsAreTheValuesThemselves)
{
    std::vector<std::pair<std::string, std::string>> heard;
    // "camera-cutout-progress" is not among the registered names; it can be listened to like the
    // others but is sent by name through emit_plain. Each callback keeps its own copy of the name
    // pointer and a reference to heard.
    for (const char* name : {"pellix-event", "area-selected", "update-changed", "camera-cutout-progress"})
        m_emitter.listen(name, [&heard, name](const std::string& payload) { heard.emplace_back(name, payload); });
    // Added and removed before anything is sent; a call to it would fail the test by itself.
    const auto ignored = m_emitter.listen("pellix-event", [](const std::string&) { ADD_FAILURE() << "unlistened"; });
    m_emitter.unlisten(ignored);

    ASSERT_TRUE(m_emitter.emit(events::PellixEvent{AppEvent(app_event::PermissionsChanged{})}).has_value());
    ASSERT_TRUE(m_emitter.emit(events::AreaSelected{7, 1.5, 2, 640, 480.25}).has_value());
    ASSERT_TRUE(m_emitter.emit(updates::UpdateChanged{updates::update_status::Available{"1.2.0", std::nullopt}}).has_value());
    pellix_core::json::Node progress(pellix_core::json::Node::Object{{"progress", pellix_core::json::Node::floating(0.5)}});
    ASSERT_TRUE(m_emitter.emit_plain(events::camera_cutout_progress, progress).has_value());

    // Coordinates are written as floating numbers, so 2 becomes 2.0 and 640 becomes 640.0, while
    // the display's id stays the integer 7. Absent notes are written as null, not left out.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"pellix-event", R"({"type":"permissionsChanged"})"},
        {"area-selected", R"({"displayId":7,"x":1.5,"y":2.0,"width":640.0,"height":480.25})"},
        {"update-changed", R"({"state":"available","version":"1.2.0","notes":null})"},
        {"camera-cutout-progress", R"({"progress":0.5})"},
    };
    // Nothing waits here: sinks and listeners must have been called by the time emit returns.
    EXPECT_EQ(m_sink->events, expected);
    EXPECT_EQ(heard, expected);
}

// An event for one window goes to the sinks with its label, among the others in emit order; the
// in-process listeners, which stand for no window, do not hear it.
TEST_F(EventEmitterTest, AnEventForOneWindowReachesTheSinksWithItsLabelOnly)
{
    int heard = 0;
    // Listens to the very name sent below, so the count of 0 comes from the event having a target
    // window and not from a different name.
    m_emitter.listen("window-focus", [&](const std::string&) { ++heard; });
    using pellix_core::json::Node;
    ASSERT_TRUE(m_emitter.emit(events::PellixEvent{AppEvent(app_event::LibraryChanged{})}).has_value());
    ASSERT_TRUE(m_emitter.emit_plain_to("main", events::window_focus, Node(Node::Object{{"focused", Node(true)}})).has_value());
    ASSERT_TRUE(m_emitter.emit_plain_to("capture-bar", events::window_focus, Node(Node::Object{{"focused", Node(false)}})).has_value());
    ASSERT_TRUE(m_emitter.emit(events::PellixEvent{AppEvent(app_event::SettingsChanged{})}).has_value());
    const std::vector<std::pair<std::string, std::string>> expected{
        {"pellix-event", R"({"type":"libraryChanged"})"},
        {"main window-focus", R"({"focused":true})"},
        {"capture-bar window-focus", R"({"focused":false})"},
        {"pellix-event", R"({"type":"settingsChanged"})"},
    };
    EXPECT_EQ(m_sink->events, expected);
    EXPECT_EQ(heard, 0);
}

TEST_F(EventEmitterTest, APayloadThatCannotBeWrittenSendsNothing)
{
    int heard = 0;
    m_emitter.listen("pellix-event", [&](const std::string&) { ++heard; });
    struct Case {
        const char* name;
        std::function<pellix_core::Result<void>()> emit;
    };
    // The byte 0xff occurs in no valid UTF-8 text. The space after \xff is needed: a hex escape
    // takes every hex digit that follows, and the "b" of "byte" is one. In the two name cases the
    // payload is valid, so the space in the name is the reason for refusal.
    const Case cases[] = {
        {"text that is not UTF-8", [&] { return m_emitter.emit(events::PellixEvent{AppEvent(app_event::RecordingFailed{"bad \xff byte"})}); }},
        {"a plain event of a name outside the alphabet",
            [&] { return m_emitter.emit_plain("pellix event", pellix_core::json::Node(true)); }},
        {"an event for one window of a name outside the alphabet",
            [&] { return m_emitter.emit_plain_to("main", "window focus", pellix_core::json::Node(true)); }},
        {"an event for one window that is not UTF-8",
            [&] { return m_emitter.emit_plain_to("main", "window-focus", pellix_core::json::Node("bad \xff byte")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.emit().has_value());
    }
    // The listener hears just "pellix-event", but the sink would receive any of the four, so this
    // is the check that covers them all.
    EXPECT_TRUE(m_sink->events.empty());
    EXPECT_EQ(heard, 0);
}

TEST(EventEmitterDeathTest, AnUnregisteredPayloadTypeStopsTheProcess)
{
    // Left empty on purpose: register_ui_events is not called, so the lookup by payload type finds
    // nothing. That is treated as a programming error and ends the process instead of returning an
    // error.
    EventRegistry registry;
    EventEmitter emitter(registry, stop_for_test);
    // The statement runs in a child process, so the exit does not end the test run; both the exit
    // code and the stderr text must match.
    EXPECT_EXIT((void)emitter.emit(events::AreaSelected{1, 0, 0, 16, 16}), testing::ExitedWithCode(101),
        "Event area-selected not found in registry!");
}

} // namespace
} // namespace pellix_desktop_lib::bridge
