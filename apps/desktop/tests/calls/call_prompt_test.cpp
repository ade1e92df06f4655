// The call prompt's route and place, and the reactions to a call's start and end, with windows
// that only note what was asked of them, a real settings file and stated recorder states.

#include "calls/call_reactions.hpp"

#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "calls/call_prompt_query.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::calls {
namespace {

using pellix_core::domain::capture::RecorderState;
using pellix_core::domain::capture::RecorderStatus;
using windows::MonitorGeometry;

// Sets the state and the elapsed time only; every other field keeps the default that
// RecorderStatus gives it.
RecorderStatus status_of(RecorderState state, std::uint32_t elapsed_ms = 0)
{
    RecorderStatus status;
    status.state = state;
    status.elapsed_ms = elapsed_ms;
    return status;
}

TEST(CallPromptQueryTest, OnlyPercentSpaceAmpersandAndHashAreEncoded)
{
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view encoded;
    };
    // In the first row "&" becomes %26, each space %20, "#" %23 and "%" %25. Were "%" replaced
    // last, the escapes just made would be encoded again and a plain space would come out as
    // %2520.
    const Case cases[] = {
        {"all four", "Q&A #1 100%", "Q%26A%20%231%20100%25"},
        // "%" goes first, so an escape in a name survives as text.
        {"an escape already there", "%20", "%2520"},
        {"everything else stays", "+=?é", "+=?é"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_query_value(c.text), c.encoded);
    }
}

// An identifier made only of letters, digits, ".", "-" and "_" is put into the route unchanged.
// One with another character goes through the same encoding as the name, so "x&mode=ended #"
// becomes "x%26mode=ended%20%23"; its "=" stays, but without a bare "&" before it the text remains
// part of the id value.
TEST(CallPromptQueryTest, APlainBundleIdentifierGoesInAsItCameAnyOtherIsEncoded)
{
    struct Case {
        const char* name;
        CallPromptMode mode;
        std::string_view app;
        std::string_view bundle_id;
        std::string_view query;
    };
    const Case cases[] = {
        {"start", CallPromptMode::Start, "Zoom", "us.zoom.xos", "call?mode=start&app=Zoom&id=us.zoom.xos"},
        {"ended, the name encoded", CallPromptMode::Ended, "Q&A #1", "com.tinyspeck.slackmacgap",
            "call?mode=ended&app=Q%26A%20%231&id=com.tinyspeck.slackmacgap"},
        {"letters, digits, dot, hyphen, underscore", CallPromptMode::Start, "x", "a-Z_9.b",
            "call?mode=start&app=x&id=a-Z_9.b"},
        // A program that names itself so cannot add a parameter to the route.
        {"an identifier with route text", CallPromptMode::Start, "x", "x&mode=ended #",
            "call?mode=start&app=x&id=x%26mode=ended%20%23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call_prompt_query(c.mode, c.app, c.bundle_id), c.query);
    }
}

// The x is the monitor's left edge plus its width in points, less the prompt's 360 and the margin
// of 16: 2560 / 2 - 360 - 16 = 904, and 1920 + 1920 - 360 - 16 = 3464. The y is the top edge plus
// 40, so 100 gives 140. Without a monitor the place is 40, 40.
TEST(CallPromptPlaceTest, SixteenPointsFromTheRightAndFortyBelowTheTopOfThePrimaryMonitor)
{
    struct Case {
        const char* name;
        std::optional<MonitorGeometry> monitor;
        windows::Position place;
    };
    const Case cases[] = {
        {"2560 × 1600 at scale 2 is 1280 points wide", MonitorGeometry{0, 0, 2560, 1600, 2}, {904, 40}},
        {"a monitor right of another, lower down", MonitorGeometry{1920, 100, 1920, 1080, 1}, {3464, 140}},
        {"no monitor", std::nullopt, {40, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call_prompt_position(c.monitor), c.place);
    }
    // The expected places above count on this width of 360, and so do the prompt texts further
    // down; a new width changes all of them.
    const auto attributes = call_prompt_attributes();
    EXPECT_EQ(std::pair(attributes.width, attributes.height), std::pair(360, 176));
    EXPECT_FALSE(attributes.decorated);
    EXPECT_FALSE(attributes.resizable);
    EXPECT_FALSE(attributes.takes_focus);
    EXPECT_TRUE(attributes.transparent && attributes.keep_above && attributes.all_desktops && attributes.utility);
}

// Windows by label, as the shell keeps them: creating one replaces one of the same label.
class NotedWindows final : public CallPromptWindows {
public:
    // The result has two ways of holding no monitor: an error, when the query itself failed, and
    // an empty optional, when it worked but found none. Only the second still gives the prompt a
    // place.
    explicit NotedWindows(pellix_core::Result<std::optional<MonitorGeometry>> monitor) : m_monitor(std::move(monitor)) {}

    pellix_core::Result<std::optional<MonitorGeometry>> primary_monitor() const override { return m_monitor; }
    // Closing a label that is not open does nothing, so a reaction may close the prompt without
    // asking first whether there is one.
    void close_window(std::string_view label) override
    {
        std::lock_guard locked(m_mutex);
        m_open.erase(std::string(label));
    }
    pellix_core::Result<void> create_window(std::string_view label, std::string route,
        const windows::WindowAttributes& attributes, windows::Position place) override
    {
        std::lock_guard locked(m_mutex);
        // A create without a close before it fails the test here, although the map would take the
        // new entry anyway. This is what makes the order of the two calls part of the tests.
        EXPECT_FALSE(m_open.contains(std::string(label))) << "an open prompt is closed first";
        m_open[std::string(label)] = route + " at " + std::to_string(place.x) + "," + std::to_string(place.y) + " "
            + std::to_string(attributes.width) + "x" + std::to_string(attributes.height);
        return {};
    }

    // "label: route at x,y wxh" of every open window.
    std::vector<std::string> open() const
    {
        std::lock_guard locked(m_mutex);
        std::vector<std::string> found;
        for (const auto& [label, window] : m_open)
            found.push_back(label + ": " + window);
        return found;
    }
    // Puts a prompt in place without going through create_window, so its text carries no position
    // or size and cannot be mistaken for one a reaction opened. The label has to be the one the
    // reactions use, or they would neither close nor replace it.
    void open_prompt(std::string description)
    {
        std::lock_guard locked(m_mutex);
        m_open["call-prompt"] = std::move(description);
    }

private:
    // Set once in the constructor and only read afterwards, which is why primary_monitor takes no
    // lock.
    pellix_core::Result<std::optional<MonitorGeometry>> m_monitor;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_open; // guarded by m_mutex
};

// Everything a reaction works on, with the setting saved and the recorded call set before the
// first reaction runs. The default monitor is the one that puts the prompt at 904, 40.
struct CallScene {
    explicit CallScene(bool detect_calls, RecorderState state, std::optional<std::string> recorded_call = std::nullopt,
        pellix_core::Result<std::optional<MonitorGeometry>> monitor = MonitorGeometry{0, 0, 2560, 1600, 2})
        : windows(std::move(monitor))
        , recorder_state(state)
    {
        auto saved = settings.update([&](auto& changed) { changed.calls.detect_slack_calls = detect_calls; });
        EXPECT_TRUE(saved.has_value());
        current_call.set(std::move(recorded_call));
    }

    // The handles lead back into this scene, so it has to outlive them.
    CallReactionHandles handles() { return {settings, recorder_status, current_call, windows}; }

    // Stays ahead of the settings: members are initialised in the order they are declared, and the
    // store loads from this folder's path.
    pellix_testing::ScratchFolder root;
    pellix_storage::settings::SettingsStore settings = pellix_storage::settings::SettingsStore::load(root.path());
    NotedWindows windows;
    RecorderState recorder_state;
    // Reads recorder_state at each call, not once at construction. It holds the scene's address,
    // so a copied or moved scene would still ask the old one.
    RecorderStatusQuery recorder_status = [this] { return status_of(recorder_state); };
    flow::CurrentCall current_call;
};

// The form that NotedWindows::open gives: label, route, place and size.
const std::string zoom_start_prompt = "call-prompt: index.html#/call?mode=start&app=Zoom&id=us.zoom.xos at 904,40 360x176";
const std::string zoom_ended_prompt = "call-prompt: index.html#/call?mode=ended&app=Zoom&id=us.zoom.xos at 904,40 360x176";
const std::string unanswered_prompt = "call-prompt: an earlier start prompt";

TEST(CallReactionsTest, ADetectedCallIsOfferedOnlyWhileTheRecorderIsIdleAndTheSettingIsOn)
{
    struct Case {
        const char* name;
        bool detect_calls;
        RecorderState state;
        std::vector<std::string> open;
    };
    const Case cases[] = {
        {"idle", true, RecorderState::Idle, {zoom_start_prompt}},
        {"recording", true, RecorderState::Recording, {}},
        {"paused", true, RecorderState::Paused, {}},
        {"finishing", true, RecorderState::Finishing, {}},
        {"the setting off", false, RecorderState::Idle, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallScene scene(c.detect_calls, c.state);
        on_call_detected(scene.handles(), "Zoom", "us.zoom.xos");
        EXPECT_EQ(scene.windows.open(), c.open);
    }
}

// The first prompt must be closed before the second is created, otherwise the check in
// create_window fails; only the later call's prompt is left.
TEST(CallReactionsTest, ASecondDetectedCallReplacesThePrompt)
{
    CallScene scene(true, RecorderState::Idle);
    on_call_detected(scene.handles(), "Slack", "com.tinyspeck.slackmacgap");
    on_call_detected(scene.handles(), "Zoom", "us.zoom.xos");
    EXPECT_EQ(scene.windows.open(), std::vector{zoom_start_prompt});
}

// An ended prompt needs both the same identifier as the recorded call and a recorder that is
// recording or paused. In the other rows the prompt that was open goes and none takes its place.
TEST(CallReactionsTest, TheRecordedCallsEndAsksWhileRecordingAnyOtherEndClosesThePrompt)
{
    struct Case {
        const char* name;
        std::optional<std::string> recorded_call;
        RecorderState state;
        std::vector<std::string> open;
    };
    const Case cases[] = {
        {"the recorded call, recording", "us.zoom.xos", RecorderState::Recording, {zoom_ended_prompt}},
        {"the recorded call, paused", "us.zoom.xos", RecorderState::Paused, {zoom_ended_prompt}},
        {"the recorded call, finishing", "us.zoom.xos", RecorderState::Finishing, {}},
        {"the recorded call, idle", "us.zoom.xos", RecorderState::Idle, {}},
        {"another app's call", "com.tinyspeck.slackmacgap", RecorderState::Recording, {}},
        // Same text up to its length is not the same identifier.
        {"a longer identifier", "us.zoom.xos2", RecorderState::Recording, {}},
        {"no call recorded", std::nullopt, RecorderState::Recording, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallScene scene(true, c.state, c.recorded_call);
        // With a prompt already open, an empty list proves that the reaction closed it, not merely
        // that it opened nothing.
        scene.windows.open_prompt("an earlier start prompt");
        on_call_ended(scene.handles(), "Zoom", "us.zoom.xos");
        EXPECT_EQ(scene.windows.open(), c.open);
    }
}

TEST(CallReactionsTest, APromptThatCannotBePlacedIsAWarningAndNoWindow)
{
    struct Case {
        const char* name;
        bool ended;
        std::string message;
    };
    const Case cases[] = {
        {"start", false, "could not show the call prompt"},
        {"ended", true, "could not show the call-ended prompt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Installed before the scene is built, so a record logged while the settings are loaded or
        // saved would count towards the single one expected below.
        auto capture = std::make_shared<pellix_core::log::CaptureSink>();
        pellix_core::log::ScopedSink installed(capture);
        // Each row gets the state in which its prompt would otherwise be shown: idle for a start,
        // recording with the matching recorded call for an end. The failing monitor query is then
        // the only thing in the way.
        CallScene scene(true, c.ended ? RecorderState::Recording : RecorderState::Idle, "us.zoom.xos",
            std::unexpected(pellix_core::CoreError::platform("no screen")));
        scene.windows.open_prompt("an earlier start prompt");
        if (c.ended)
            on_call_ended(scene.handles(), "Zoom", "us.zoom.xos");
        else
            on_call_detected(scene.handles(), "Zoom", "us.zoom.xos");
        // The query failed before any window was touched.
        EXPECT_EQ(scene.windows.open(), std::vector{unanswered_prompt});
        const auto records = capture->records();
        // Stops the test when the count is wrong, since the lines below index the first record.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, pellix_core::log::Level::Warn);
        EXPECT_EQ(records[0].target, "pellix_desktop_lib::calls");
        EXPECT_EQ(records[0].message, c.message);
        EXPECT_EQ(records[0].field("err"), "platform error: no screen");
    }
}

} // namespace
} // namespace pellix_desktop_lib::calls
