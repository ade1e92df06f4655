/*
 * Gathers what the editor needs to open a recording: its library entry, its project, and flags for
 * the extra material beside it. A stored document is normalised to the recording's length, while a
 * recording without one gets a default project built from its cursor samples. Failures in the
 * library, the document or the cursor, key and click reads end the call, but an unreadable movie
 * or a missing camera file only leaves its part of the state unset.
 */
#include "pellix_render/editor/editor_state.hpp"

#include <system_error>

#include "pellix_render/editor/normalize_project.hpp"
#include "pellix_render/service/render_service.hpp"
#include "pellix_render/zoom/default_project.hpp"
#include "pellix_storage/file/read_file.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_storage/project/bundle_files.hpp"

namespace pellix_render::editor {

namespace domain = pellix_core::domain::editor;
using pellix_core::Result;

// An empty optional means only that the file does not exist. Every other read failure stays an
// error, as does text that does not deserialize, so editor_state never puts a default project in
// the place of a document that is there but cannot be read.
Result<std::optional<domain::EditorProject>> read_editor_document(const std::filesystem::path& file)
{
    auto text = pellix_storage::file::read_file(file);
    if (!text) {
        if (text.error().code() == std::errc::no_such_file_or_directory)
            return std::nullopt;
        return std::unexpected(pellix_core::CoreError(std::move(text).error()));
    }
    return PELLIX_TRY(domain::EditorProject::deserialize(*text));
}

// The channel count alone decides: one channel is the microphone, any other count is system audio,
// so channel counts 2, 1 give System, Microphone. The result keeps the order and number of the
// tracks, so an index means the same track in both lists.
std::vector<domain::AudioTrackKind> audio_track_kinds(std::span<const pellix_macos_bridge::ffi::AudioTrackInfo> tracks)
{
    std::vector<domain::AudioTrackKind> kinds;
    kinds.reserve(tracks.size());
    for (const auto& track : tracks)
        kinds.push_back(track.channels == 1 ? domain::AudioTrackKind::Microphone : domain::AudioTrackKind::System);
    return kinds;
}

} // namespace pellix_render::editor

namespace pellix_render::service {
namespace {

namespace domain = pellix_core::domain::editor;
namespace project_files = pellix_storage::project;

// The file's metadata can be read; what it holds is not looked at.
bool file_present(const std::filesystem::path& path)
{
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

} // namespace

pellix_core::Result<domain::EditorState> RenderService::editor_state(
    const RecordingId& id, const domain::ProjectDefaults& defaults)
{
    domain::EditorState state;
    state.recording = PELLIX_TRY(m_library->get(id));
    const std::filesystem::path bundle = state.recording.bundle_path.to_path();

    // Read before the document because the default project needs the samples. A null pointer and
    // an empty track both count as no cursor, and this local pointer keeps the events alive while
    // default_project looks at them through a span.
    const std::shared_ptr<const CursorTrack> cursor = PELLIX_TRY(cursor_track(id));
    state.has_cursor = cursor && !cursor->empty();

    std::optional<domain::EditorProject> stored =
        PELLIX_TRY(editor::read_editor_document(bundle / project_files::editor_document_file));
    if (stored) {
        state.project = editor::normalize_project(std::move(*stored), state.recording.duration_ms);
    } else {
        std::optional<std::span<const tracks::CursorEvent>> samples;
        if (state.has_cursor)
            samples = std::span<const tracks::CursorEvent>(*cursor);
        state.project = zoom::default_project(state.recording.duration_ms, samples, defaults);
    }

    // A movie the module cannot read leaves the editor without per-track mutes, nothing worse.
    if (const auto audio = pellix_macos_bridge::ffi::audio_tracks(m_api, bundle / project_files::screen_movie_file))
        state.audio_tracks = editor::audio_track_kinds(*audio);

    state.has_webcam = file_present(bundle / project_files::camera_movie_file);
    state.has_camera_cutout = file_present(bundle / project_files::camera_cutout_movie_file);

    const std::shared_ptr<const KeysTrack> keys = PELLIX_TRY(keys_track(id));
    // Looks at presses with a shortcut text only: a track whose presses were all recorded just for
    // their time has entries in `times` but still gives false.
    state.has_keys = keys && !keys->presses.empty();

    state.clicks = PELLIX_TRY(click_times(id));
    return state;
}

} // namespace pellix_render::service
