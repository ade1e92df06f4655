// The bus's events through the forwarder: a real bus, the real emitter with a listener standing
// for the pages, and reactions whose windows, recorder, tray and transcription queue only note
// what was asked of them, all into one journal, so that its order is the order things happened.

#include "events/event_forwarding.hpp"

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "event_journal.hpp"
#include "events/event_reactions.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::events {
namespace {

namespace app_event = pellix_core::events::app_event;
using pellix_core::domain::capture::RecorderState;
using pellix_core::domain::capture::RecorderStatus;
using pellix_core::domain::recording::RecordingId;
using pellix_core::events::AppEvent;


// Stands in for the real windows by writing each close and open into the journal it is given. It
// keeps only a reference, so the journal must outlive it; in the fixture this holds because
// forward() joins its thread before the journal is destroyed.
class JournalWindows final : public calls::CallPromptWindows {
public:
    explicit JournalWindows(Journal& journal) : m_journal(journal) {}
    pellix_core::Result<std::optional<windows::MonitorGeometry>> primary_monitor() const override
    {
        // A success holding no monitor, not an error: the reaction must still open the prompt when
        // no primary monitor is known, as the first test expects.
        return std::optional<windows::MonitorGeometry>();
    }
    void close_window(std::string_view label) override { m_journal.note("close " + std::string(label)); }
    // The attributes and the position are ignored, so these tests check which window opens with
    // which route and in what order, not where it is placed.
    pellix_core::Result<void> create_window(
        std::string_view label, std::string route, const windows::WindowAttributes&, windows::Position) override
    {
        m_journal.note("open " + std::string(label) + " " + route);
        return {};
    }

private:
    Journal& m_journal;
};

// Handed to the emitter as its stop function. It may not return, so it records the message as a
// test failure first and then aborts the whole test program.
[[noreturn]] void stop_for_test(std::string_view message)
{
    ADD_FAILURE() << message;
    std::abort();
}

RecordingId new_id()
{
    auto id = RecordingId::generate();
    EXPECT_TRUE(id.has_value());
    return *id;
}

class EventForwardingTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The events are registered before the listener is added and before anything is emitted.
        // Each payload that gets through is noted as one line starting with "emit ", which the
        // tests compare and count.
        ASSERT_TRUE(bridge::register_ui_events(m_registry).has_value());
        m_emitter.listen("pellix-event", [this](const std::string& payload) { m_journal.note("emit " + payload); });
    }

    // Saves the caption settings in the fixture's store. The fixed locale and targets come back in
    // the journal, so a queued recording reads "transcribe <id> de-DE en fr". A failed save fails
    // the test but, being asserted in a helper, returns only from here.
    void set_captions(bool auto_transcribe)
    {
        auto saved = m_settings->update([&](auto& settings) {
            settings.captions.auto_transcribe = auto_transcribe;
            settings.captions.source_locale = "de-DE";
            settings.captions.translate_to = {"en", "fr"};
        });
        ASSERT_TRUE(saved.has_value()) << saved.error().display();
    }

    // Builds the reactions' collaborators anew on each call, with a current call of their own,
    // while the settings and the journal stay the fixture's. The callbacks capture the fixture
    // itself, so they must not be used after it is gone.
    ReactionHandles handles()
    {
        return {
            .settings = m_settings,
            .recorder_status = [] { return RecorderStatus{}; },
            .current_call = std::make_shared<flow::CurrentCall>(),
            .windows = std::make_shared<JournalWindows>(m_journal),
            .queue_transcription = [this](const RecordingId& id, std::string locale, std::vector<std::string> targets)
                -> pellix_core::Result<void> {
                std::string line = "transcribe " + id.to_string() + " " + locale;
                for (const std::string& target : targets)
                    line += " " + target;
                // Noted before the refusal is decided, so a refused recording still leaves its
                // "transcribe" line and the test can see that it was attempted.
                m_journal.note(line);
                if (id == m_refused)
                    return std::unexpected(pellix_core::CoreError::invalid_input("this recording is already being transcribed"));
                return {};
            },
            .refresh_tray = [this](const RecorderStatus& status) {
                m_journal.note("tray " + std::to_string(status.elapsed_ms));
            },
        };
    }

    // Publishes `events` before the forwarder starts, then closes the bus: the forwarder must
    // end by itself once it has handled what is left.
    void forward(std::vector<AppEvent> events)
    {
        // The receiver has to exist before the first publish, as it is what holds the backlog
        // until the forwarder starts reading.
        auto receiver = m_sender->subscribe();
        for (AppEvent& event : events)
            m_sender->publish(std::move(event));
        // Dropping the sender is what lets the forwarder finish; with it still alive the join
        // below would not return. It also leaves the fixture without a sender, so a test can call
        // this method only once.
        m_sender.reset();
        std::thread forwarder([&] { forward_events(std::move(receiver), react_with(handles()), m_emitter); });
        // Once joined, the journal and the captured log are complete, so the tests read them
        // straight away without waiting.
        forwarder.join();
    }

    // The captured records of level Warn alone, in the order they were logged, so tests can match
    // them by index.
    std::vector<pellix_core::log::CaptureSink::Captured> warnings() const
    {
        std::vector<pellix_core::log::CaptureSink::Captured> found;
        for (auto& record : m_capture->records()) {
            if (record.level == pellix_core::log::Level::Warn)
                found.push_back(std::move(record));
        }
        return found;
    }

    std::shared_ptr<pellix_core::log::CaptureSink> m_capture = std::make_shared<pellix_core::log::CaptureSink>();
    // Declared after the capture it installs and before the settings store, so the store is
    // already loaded under this sink.
    pellix_core::log::ScopedSink m_installed{m_capture};
    pellix_testing::ScratchFolder m_root;
    std::shared_ptr<pellix_storage::settings::SettingsStore> m_settings
        = std::make_shared<pellix_storage::settings::SettingsStore>(pellix_storage::settings::SettingsStore::load(m_root.path()));
    // Optional so that forward() can destroy it and thereby close the bus.
    std::optional<pellix_core::events::EventSender> m_sender = pellix_core::events::EventSender::create();
    bridge::EventRegistry m_registry;
    bridge::EventEmitter m_emitter{m_registry, stop_for_test};
    Journal m_journal;
    // The one recording the queue turns down; a test sets it before forwarding.
    RecordingId m_refused;
};

// Compares the whole journal, so a missing, repeated or misplaced line fails. Five events give ten
// lines: five emits, one tray line, a close and an open for the detected call, a close for its
// end, and one transcription. The permission change has no reaction that is noted.
TEST_F(EventForwardingTest, EveryEventGetsItsReactionThenReachesThePagesOnce)
{
    set_captions(true);
    const RecordingId saved = new_id();
    forward({
        app_event::RecorderChanged{status_of(RecorderState::Recording, 5000)},
        app_event::CallDetected{"Zoom", "us.zoom.xos"},
        app_event::CallEnded{"Zoom", "us.zoom.xos"},
        app_event::RecordingSaved{saved},
        app_event::PermissionsChanged{},
    });
    const std::vector<std::string> expected{
        "tray 5000",
        R"(emit {"type":"recorderChanged","status":{"state":"recording","recordingId":null,"kind":null,"elapsedMs":5000}})",
        "close call-prompt",
        "open call-prompt index.html#/call?mode=start&app=Zoom&id=us.zoom.xos",
        R"(emit {"type":"callDetected","app":"Zoom","bundleId":"us.zoom.xos"})",
        // No call is recorded: the unanswered prompt goes.
        "close call-prompt",
        R"(emit {"type":"callEnded","app":"Zoom","bundleId":"us.zoom.xos"})",
        "transcribe " + saved.to_string() + " de-DE en fr",
        R"(emit {"type":"recordingSaved","id":")" + saved.to_string() + "\"}",
        R"(emit {"type":"permissionsChanged"})",
    };
    EXPECT_EQ(m_journal.lines(), expected);
    EXPECT_TRUE(warnings().empty());
}

// The bus keeps 64 events: of 70 published before the forwarder reads, the 6 oldest are lost
// and get no reaction, so a recording saved among them is not transcribed.
TEST_F(EventForwardingTest, EventsLostInALagGetNoReactionAndNoReplay)
{
    set_captions(true);
    const RecordingId lost = new_id();
    const RecordingId kept = new_id();
    std::vector<AppEvent> events(70, AppEvent(app_event::LibraryChanged{}));
    // With 70 published and 64 kept, indices 0 to 5 are dropped: index 2 falls among them, while
    // index 69 is the last event and survives.
    events[2] = app_event::RecordingSaved{lost};
    events[69] = app_event::RecordingSaved{kept};
    forward(std::move(events));

    const auto lines = m_journal.lines();
    std::vector<std::string> transcribed;
    std::ranges::copy_if(lines, std::back_inserter(transcribed), [](const std::string& line) { return line.starts_with("transcribe"); });
    EXPECT_EQ(transcribed, std::vector<std::string>{"transcribe " + kept.to_string() + " de-DE en fr"});
    // The survivors are indices 6 to 69: 63 library changes and the kept recording, each emitted
    // once.
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) { return line.starts_with("emit"); }), 64);
    const auto warned = warnings();
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].target, "pellix_desktop_lib::events");
    EXPECT_EQ(warned[0].message, "UI event stream lagged");
    EXPECT_EQ(warned[0].field("skipped"), "6");
}

// A reaction that fails and an event that cannot be written are warnings; the forwarding goes on
// and nothing reaches a page as an error.
TEST_F(EventForwardingTest, FailuresAreWarningsAndTheNextEventIsHandled)
{
    set_captions(true);
    m_refused = new_id();
    // The byte 0xff cannot occur in UTF-8, so the second event cannot be written as JSON and
    // leaves no "emit" line. The first still reaches the pages although its reaction failed, and
    // the third shows that the loop went on.
    forward({
        app_event::RecordingSaved{m_refused},
        app_event::RecordingFailed{"bad \xff text"},
        app_event::LibraryChanged{},
    });
    const std::vector<std::string> expected{
        "transcribe " + m_refused.to_string() + " de-DE en fr",
        R"(emit {"type":"recordingSaved","id":")" + m_refused.to_string() + "\"}",
        R"(emit {"type":"libraryChanged"})",
    };
    EXPECT_EQ(m_journal.lines(), expected);
    // One warning for each failure, in event order: the refused transcription first, then the
    // event that could not be written.
    const auto warned = warnings();
    ASSERT_EQ(warned.size(), 2u);
    EXPECT_EQ(warned[0].target, "pellix_desktop_lib::transcripts");
    EXPECT_EQ(warned[0].message, "could not queue transcription");
    EXPECT_EQ(warned[0].field("err"), "invalid input: this recording is already being transcribed");
    EXPECT_EQ(warned[1].target, "pellix_desktop_lib::events");
    EXPECT_EQ(warned[1].message, "failed to emit event to UI");
    EXPECT_FALSE(warned[1].field("err").empty());
}

// Calls the reaction directly, without bus or forwarder, and so checks the setting alone.
TEST_F(EventForwardingTest, ASavedRecordingIsTranscribedOnlyWhenTheSettingsAskForIt)
{
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        set_captions(on);
        const RecordingId id = new_id();
        const ReactionHandles reactions = handles();
        // The journal keeps growing over both passes, so only the lines added after this point
        // belong to the current one: none when off, exactly one when on.
        const std::size_t before = m_journal.lines().size();
        transcripts::auto_transcribe(*m_settings, reactions.queue_transcription, id);
        const auto lines = m_journal.lines();
        const std::vector<std::string> queued(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
        EXPECT_EQ(queued, on ? std::vector<std::string>{"transcribe " + id.to_string() + " de-DE en fr"} : std::vector<std::string>{});
    }
}

} // namespace
} // namespace pellix_desktop_lib::events
