/*
 * Builds the recordings that the editor command tests work on. A recording is first added, which
 * gives it a bundle folder and a record in the application's library; a test then writes files
 * into the bundle and passes `id_args` to a command. The text helpers produce cursor, key and
 * level content for such files without touching the disk. The spoken movie is made by running
 * espeak-ng, sox and ffmpeg in turn, and an empty string means success there.
 */
#include "commands/editor/editor_recordings.hpp"

#include <algorithm>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pellix_capture/telemetry/telemetry_lines.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/run_program.hpp"

namespace pellix_desktop_lib::command_testing {

namespace fs = std::filesystem;
namespace recording = pellix_core::domain::recording;
namespace telemetry = pellix_capture::telemetry;

std::string EditorRecording::id_args(std::string_view more) const
{
    // `more` must start with its own comma, as in `,"scale":2`, or the object is not valid JSON.
    return fmt::format(R"({{"id":"{}"{}}})", meta.id.to_string(), more);
}

void EditorRecording::write(std::string_view name, std::string_view content) const
{
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << content;
    EXPECT_TRUE(out.good()) << "could not write " << name;
}

namespace {

// Without a bundle the storage library makes the folder from the id and title, so both are set
// first. A given folder is used as it is. The path must be in `meta` before the insert, since the
// commands find the bundle through the record.
EditorRecording insert(CommandApp& app, std::uint32_t duration_ms, std::optional<fs::path> bundle)
{
    EditorRecording made;
    made.meta.id = *recording::RecordingId::generate();
    made.meta.title = "Editor take";
    made.meta.created_at = pellix_core::time::UtcTime::from_unix(1'740'821'400, 0);
    made.meta.duration_ms = duration_ms;
    if (!bundle) {
        auto folder = pellix_storage::project::create_bundle_dir(app.state().recordings_dir(), made.meta.id, made.meta.title);
        EXPECT_TRUE(folder) << folder.error().display();
        bundle = folder.value_or(fs::path());
    }
    made.bundle = *bundle;
    made.meta.bundle_path = recording::BundlePath(made.bundle);
    EXPECT_TRUE(app.state().library->insert(made.meta));
    return made;
}

} // namespace

EditorRecording add_editor_recording(CommandApp& app, std::uint32_t duration_ms) { return insert(app, duration_ms, {}); }

EditorRecording add_untrusted_recording(CommandApp& app)
{
    // A plain folder under the application's root, not made by `create_bundle_dir`. The record is
    // otherwise ordinary, so commands find it and refuse its path.
    const fs::path folder = app.root() / "not-a-bundle";
    fs::create_directories(folder);
    return insert(app, 10'000, folder);
}

std::string cursor_lines(std::uint32_t until_ms, const std::vector<std::uint32_t>& clicks)
{
    std::string lines;
    // One sample each 100 ms, both ends included: 8,000 gives 81 lines. A click has to be a
    // multiple of 100 within the range, as 5,050 would match no sample and be dropped silently.
    for (std::uint32_t t = 0; t <= until_ms; t += 100) {
        telemetry::CursorEvent event;
        event.t = t;
        event.x = 0.25;
        event.y = 0.75;
        event.button = std::ranges::find(clicks, t) != clicks.end();
        lines += telemetry::cursor_line(event);
    }
    return lines;
}

std::string key_lines(const std::vector<std::uint32_t>& times, bool with_text)
{
    std::string lines;
    for (const std::uint32_t t : times)
        lines += telemetry::key_line({with_text ? "Ctrl+S" : "", t});
    return lines;
}

std::string levels_for_spans(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans, std::uint32_t duration_ms)
{
    // Quiet windows everywhere set the threshold at its floor, -50 dB; a loud window covers
    // 1,600 ms from its start.
    std::vector<std::string> levels((duration_ms + 99) / 100, "-80.0");
    // A window is loud only if its 1,600 ms fit in the span. For 1,000 to 3,000 these are the
    // starts 1,000 to 1,400, five windows, and a shorter span than 1,600 ms marks none.
    for (const auto& [start, end] : spans)
        for (std::uint32_t t = start; t + 1'600 <= end; t += 100)
            if (t / 100 < levels.size())
                levels[t / 100] = "-20.0";
    return fmt::format("[{}]", fmt::join(levels, ","));
}

namespace {

std::string speak_at(const fs::path& folder, const std::string& word, const std::string& at_seconds)
{
    const std::string spoken = (folder / (word + "-spoken.wav")).string();
    const auto speak = pellix_testing::run_program({"espeak-ng", "-w", spoken, word});
    if (speak.exit_code != 0)
        return "espeak-ng: " + speak.errors;
    const std::string placed = (folder / (word + ".wav")).string();
    // The silence in front moves the word to its time. Both words get the same rate and channel
    // count, which sox needs to mix them.
    const auto pad = pellix_testing::run_program({"sox", spoken, "-r", "48000", "-c", "1", placed, "pad", at_seconds});
    return pad.exit_code == 0 ? std::string() : "sox: " + pad.errors;
}

} // namespace

std::string make_spoken_movie(const fs::path& movie, double seconds)
{
    const fs::path folder = movie.parent_path() / ".spoken";
    fs::create_directories(folder);
    for (const auto& [word, at] : {std::pair{"hello", "1.0"}, std::pair{"world", "9.0"}})
        if (auto failed = speak_at(folder, word, at); !failed.empty())
            return failed;
    const std::string microphone = (folder / "microphone.wav").string();
    // Adds `seconds` of silence at the end, so the microphone track outlasts the movie and is cut
    // by ffmpeg's `-t`.
    const auto mixed = pellix_testing::run_program({"sox", "-m", (folder / "hello.wav").string(),
        (folder / "world.wav").string(), microphone, "pad", "0", fmt::format("{}", seconds)});
    if (mixed.exit_code != 0)
        return "sox: " + mixed.errors;
    const std::string length = fmt::format("{}", seconds);
    // The generated picture and the silent stereo source have no end of their own, so `-t` sets
    // the length. The map order puts the silent track first and the microphone second.
    std::string failed = pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=10", "-f", "lavfi",
        "-i", "anullsrc=cl=stereo:r=48000", "-i", microphone, "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v",
        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-t", length, movie.string()});
    fs::remove_all(folder);
    return failed;
}

} // namespace pellix_desktop_lib::command_testing
