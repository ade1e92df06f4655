#pragma once

// The transcription service started on a fixture bundle's library, with recordings whose bundle
// folders exist ("A" is the fixture's own), the fake module in place, and the events it publishes
// collected as their JSON texts with each recording id replaced by the recording's name.

// The bridge client first; see there.
#include "pellix_transcribe/service/bridge_api.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/events/event_bus.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_testing/fixture_bundle.hpp"
#include "pellix_transcribe/service/transcription_service.hpp"

namespace pellix_transcribe::service::testing {

class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the service on `api` (the fake module's by default); call once per test.
    void start(std::optional<pellix_macos_bridge::ffi::BridgeApi> api = std::nullopt);

    // A recording named `name` in the library, with its bundle folder; "A" is there from the start.
    RecordingId add_recording(const std::string& name);
    std::filesystem::path bundle_of(const std::string& name) const;

    enum class Match { Whole, Start };

    // The texts of the events published from now on, up to and including the first that is
    // `last` (or begins with it). Fails the test when none comes within a minute.
    std::vector<std::string> events_until(std::string_view last, Match match = Match::Whole);
    // Lets the service go and gives the texts of every event published until its worker ended.
    std::vector<std::string> finish();

    TranscriptionService& service() { return *m_service; }

    pellix_testing::FixtureBundle m_fixture{pellix_testing::FixtureRecording{
        .id = "", .title = "A", .created_at = "2025-03-01T09:30:05.5Z", .duration_ms = 3'000, .folder = "A-12345678.pellix"}};
    const std::filesystem::path& m_folder = m_fixture.data_folder();
    const std::shared_ptr<pellix_storage::library::Library>& m_library = m_fixture.library();

private:
    std::string text_of(const pellix_core::events::AppEvent& event) const;

    std::map<std::string, RecordingId> m_recordings;
    std::optional<pellix_core::events::EventSender> m_events;
    std::optional<pellix_core::events::EventReceiver> m_receiver;
    std::optional<TranscriptionService> m_service;
};

// Every file under `root` with its content, by its path relative to `root`.
std::map<std::string, std::string> files_of(const std::filesystem::path& root);

} // namespace pellix_transcribe::service::testing
