/*
 * Sets up a library in a data folder with one recording in it, and gives tests ways to add files
 * and further recordings. The constructor opens the library, turns the description into metadata
 * through meta_of, creates the bundle folder and inserts the row. Problems are reported as test
 * failures rather than thrown, so a fixture may be left without a library.
 */
#include "pellix_testing/fixture_bundle.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "pellix_testing/audio_movies.hpp"

namespace pellix_testing {
namespace {

using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingKind;
using pellix_core::domain::recording::RecordingMeta;

std::optional<RecordingMeta> meta_of(const FixtureRecording& recording, const std::filesystem::path& data_folder)
{
    // An empty id asks for a new one; a given id has to parse.
    auto id = recording.id.empty() ? RecordingId::generate() : RecordingId::parse(recording.id);
    if (!id) {
        ADD_FAILURE() << "fixture id: " << id.error().display();
        return std::nullopt;
    }
    auto created = pellix_core::time::UtcTime::parse_rfc3339(recording.created_at);
    if (!created) {
        ADD_FAILURE() << "fixture time: " << created.error();
        return std::nullopt;
    }
    // Only the path is put together here; the callers create the folder.
    return RecordingMeta{*id, recording.title, RecordingKind::Screen, *created, recording.duration_ms,
        pellix_core::domain::recording::BundlePath(data_folder / "Recordings" / recording.folder)};
}

} // namespace

FixtureBundle::FixtureBundle(const FixtureRecording& recording)
{
    auto opened = pellix_storage::library::Library::open(m_data.path());
    if (!opened) {
        ADD_FAILURE() << "fixture library: " << opened.error().display();
        return;
    }
    auto library = std::make_shared<pellix_storage::library::Library>(std::move(*opened));
    auto meta = meta_of(recording, m_data.path());
    if (!meta)
        return;
    m_bundle = meta->bundle_path.to_path();
    std::filesystem::create_directories(m_bundle);
    if (auto inserted = library->insert(*meta); !inserted) {
        ADD_FAILURE() << "fixture row: " << inserted.error().display();
        return;
    }
    // Set only after the insert succeeded, so m_library stays null after an earlier failure, which
    // add_recording checks. The metadata is moved last because the insert still reads it.
    m_meta = std::move(*meta);
    m_library = std::move(library);
}

void FixtureBundle::write(std::string_view name, std::string_view content) const
{
    write_content(file(name), content);
}

void FixtureBundle::remove(std::string_view name) const
{
    // With an error code the call does not throw for file system errors, and a file that is
    // already gone is fine.
    std::error_code ignored;
    std::filesystem::remove(file(name), ignored);
}

std::string FixtureBundle::make_screen_movie() const
{
    return make_system_and_microphone_movie(file("recording.mov"));
}

RecordingMeta FixtureBundle::add_recording(const FixtureRecording& recording) const
{
    auto meta = meta_of(recording, m_data.path());
    // Returns empty metadata if the description is bad or the constructor failed. A failed insert
    // further down is reported too, but the metadata is still returned.
    if (!meta || !m_library)
        return {};
    std::filesystem::create_directories(meta->bundle_path.to_path());
    if (auto inserted = m_library->insert(*meta); !inserted)
        ADD_FAILURE() << "fixture row: " << inserted.error().display();
    return *meta;
}

} // namespace pellix_testing
