#pragma once

// Recordings for the editor command tests, in the library of a set-up application: a record
// whose bundle folder is made in the recordings folder in use, and the files a test puts in it
// (telemetry lines as the recorder writes them, microphone levels, movies made by ffmpeg).

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_app.hpp"
#include "pellix_core/domain/recording.hpp"

namespace pellix_desktop_lib::command_testing {

struct EditorRecording {
    pellix_core::domain::recording::RecordingMeta meta;
    std::filesystem::path bundle;

    std::filesystem::path file(std::string_view name) const { return bundle / name; }
    // {"id":"…"} and the same with more members after it (`more` starts with a comma).
    std::string id_args(std::string_view more = "") const;
    void write(std::string_view name, std::string_view content) const;
};

// A record of `duration_ms` with an empty bundle folder.
EditorRecording add_editor_recording(CommandApp& app, std::uint32_t duration_ms);

// A record whose bundle path fails the bundle check (a folder not named like a bundle).
EditorRecording add_untrusted_recording(CommandApp& app);

// "cursor.jsonl" holding the pointer at rest every 100 ms from 0 to `until_ms`, the button down
// for one sample at each of `clicks` (which must be multiples of 100).
std::string cursor_lines(std::uint32_t until_ms, const std::vector<std::uint32_t>& clicks);
// "keys.jsonl": a press at each time, "Ctrl+S" or no text.
std::string key_lines(const std::vector<std::uint32_t>& times, bool with_text = true);

// "mic-levels.json" whose speech spans are exactly `spans` (each start a multiple of 100, each
// at least 1,600 ms long and ending on a multiple of 100) over `duration_ms`.
std::string levels_for_spans(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans, std::uint32_t duration_ms);

// "recording.mov" of `seconds`: a small picture, a stereo track of silence, then a mono track
// with espeak-ng saying "hello" at 1.0 s and "world" at 9.0 s. ffmpeg's, sox's or espeak-ng's
// error text, empty on success.
std::string make_spoken_movie(const std::filesystem::path& movie, double seconds = 11);

} // namespace pellix_desktop_lib::command_testing
