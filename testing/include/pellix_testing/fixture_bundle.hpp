#pragma once

// One recording as the recording flow leaves it, for suites that read recordings: a library in a
// scratch data folder holding the recording's row, and its bundle folder under "Recordings". The
// bundle starts empty; the test writes the files it needs (telemetry lines, an editor document, a
// movie made by ffmpeg), so each test shows exactly what it reads.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "pellix_core/domain/recording.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_testing {

struct FixtureRecording {
    // A fixed id and creation time keep golden output stable; the id is generated when empty.
    std::string id = "3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c";
    std::string title = "Demo";
    std::string created_at = "2025-03-01T09:30:05.5Z";
    std::uint32_t duration_ms = 10'000;
    // The bundle folder's name under "Recordings".
    std::string folder = "demo-3f2c1a9e.pellix";
};

class FixtureBundle {
public:
    // Failures are reported to GoogleTest (ADD_FAILURE); check `ready()` in SetUp.
    explicit FixtureBundle(const FixtureRecording& recording = {});
    FixtureBundle(const FixtureBundle&) = delete;
    FixtureBundle& operator=(const FixtureBundle&) = delete;

    bool ready() const { return m_library != nullptr; }

    const std::filesystem::path& data_folder() const { return m_data.path(); }
    const std::filesystem::path& bundle() const { return m_bundle; }
    std::filesystem::path file(std::string_view name) const { return m_bundle / name; }
    const std::shared_ptr<pellix_storage::library::Library>& library() const { return m_library; }
    const pellix_core::domain::recording::RecordingMeta& meta() const { return m_meta; }
    const pellix_core::domain::recording::RecordingId& id() const { return m_meta.id; }

    // Writes (or replaces) a file of the bundle byte for byte.
    void write(std::string_view name, std::string_view content) const;
    void remove(std::string_view name) const;

    // "recording.mov" as the recorder writes it with system audio and the microphone: a small
    // video, a stereo track, then a mono one (see audio_movies.hpp). ffmpeg's error text, or empty.
    std::string make_screen_movie() const;

    // Adds a second recording to the same library, its bundle folder made beside the first.
    pellix_core::domain::recording::RecordingMeta add_recording(const FixtureRecording& recording) const;

private:
    ScratchFolder m_data;
    std::shared_ptr<pellix_storage::library::Library> m_library;
    pellix_core::domain::recording::RecordingMeta m_meta;
    std::filesystem::path m_bundle;
};

} // namespace pellix_testing
