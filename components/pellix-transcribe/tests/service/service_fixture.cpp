/*
 * Runs the transcription service against a fixture library and turns its events into comparable
 * texts. Set-up subscribes the receiver before the service exists, so no early event is lost.
 * Starting the service gives up the fixture's own event sender, which lets the closing of the bus
 * signal that the worker has ended. Tests then either read up to a given event or end the service
 * and drain the rest.
 */
#include "service_fixture.hpp"

#include <chrono>

#include "fake_bridge.hpp"

namespace pellix_transcribe::service::testing {
namespace {

using pellix_core::events::AppEvent;
using pellix_core::events::Closed;
using pellix_core::events::Received;

// Bounds each single wait, and in events_until also the loop as a whole, so a stuck worker fails
// the test instead of hanging it.
constexpr std::chrono::seconds longest_wait(60);

std::string replaced_all(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a name that contains the searched text is
    // not replaced again.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

void ServiceFixture::SetUp()
{
    reset_fake_bridge();
    ASSERT_TRUE(m_fixture.ready());
    m_events = pellix_core::events::EventSender::create();
    m_receiver = m_events->subscribe();
}

void ServiceFixture::TearDown()
{
    // The fake module's state outlives the test; the worker must be done with it first.
    release_transcriptions();
    // A test that already called finish has no service left, and its events are not drained twice.
    if (m_service)
        finish();
}

void ServiceFixture::start(std::optional<pellix_macos_bridge::ffi::BridgeApi> api)
{
    auto started = TranscriptionService::start(m_library, *m_events, api.value_or(fake_bridge_api()));
    ASSERT_TRUE(started.has_value()) << started.error().display();
    m_service.emplace(std::move(*started));
    // From now on the bus closes when the worker lets its sender go.
    m_events.reset();
}

RecordingId ServiceFixture::add_recording(const std::string& name)
{
    // The fixture's own recording is already in the library, so only its id is taken. Others get a
    // folder such as B-12345678.pellix, the pattern bundle_of relies on.
    const RecordingId id = name == m_fixture.meta().title
        ? m_fixture.id()
        : m_fixture.add_recording({.id = "", .title = name, .created_at = "2025-03-01T09:30:05.5Z", .duration_ms = 3'000,
              .folder = name + "-12345678.pellix"}).id;
    // Ids are replaced by names only for recordings entered here, so a test that wants "A" in its
    // event texts must add "A" as well.
    m_recordings.emplace(name, id);
    return id;
}

std::filesystem::path ServiceFixture::bundle_of(const std::string& name) const
{
    return m_folder / "Recordings" / (name + "-12345678.pellix");
}

std::vector<std::string> ServiceFixture::events_until(std::string_view last, Match match)
{
    std::vector<std::string> texts;
    const auto deadline = std::chrono::steady_clock::now() + longest_wait;
    while (std::chrono::steady_clock::now() < deadline) {
        Received received = m_receiver->receive_for(std::chrono::duration_cast<std::chrono::milliseconds>(longest_wait));
        const auto* event = std::get_if<AppEvent>(&received);
        // Anything but an event means that the wait ran out or the bus closed; the texts so far go
        // into the failure message.
        if (event == nullptr) {
            ADD_FAILURE() << "no event " << last << " after " << ::testing::PrintToString(texts);
            return texts;
        }
        texts.push_back(text_of(*event));
        if (match == Match::Whole ? texts.back() == last : texts.back().starts_with(last))
            return texts;
    }
    ADD_FAILURE() << "no event " << last << " after " << ::testing::PrintToString(texts);
    return texts;
}

std::vector<std::string> ServiceFixture::finish()
{
    // Must come before the loop: the bus closes only once the worker has let its sender go. Events
    // still queued are read before Closed arrives.
    m_service.reset();
    std::vector<std::string> texts;
    for (;;) {
        Received received = m_receiver->receive_for(std::chrono::duration_cast<std::chrono::milliseconds>(longest_wait));
        if (std::holds_alternative<Closed>(received))
            return texts;
        const auto* event = std::get_if<AppEvent>(&received);
        if (event == nullptr) {
            ADD_FAILURE() << "the worker did not end";
            return texts;
        }
        texts.push_back(text_of(*event));
    }
}

std::string ServiceFixture::text_of(const AppEvent& event) const
{
    auto text = event.serialize();
    // The failure becomes a text of its own, so it shows up in the comparison with the expected
    // events.
    if (!text)
        return "(not serialised: " + text.error().display() + ")";
    std::string named = *text;
    for (const auto& [name, id] : m_recordings)
        named = replaced_all(std::move(named), id.to_string(), name);
    return named;
}

std::map<std::string, std::string> files_of(const std::filesystem::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Folders are left out, so an empty folder makes no difference between two results.
        if (entry.is_regular_file())
            files.emplace(entry.path().lexically_relative(root).string(), pellix_testing::file_content(entry.path()));
    }
    return files;
}

} // namespace pellix_transcribe::service::testing
