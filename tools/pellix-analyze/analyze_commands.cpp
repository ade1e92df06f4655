/*
 * Binds the command names of pellix-analyze to their handlers, and implements the ones that need
 * little beyond a bridge or library call. A handler first checks the shape of its arguments and
 * returns a plain string for a usage mistake, then passes them to a helper whose Result carries
 * the printed text or the error met while working. That split keeps a bad command line apart from
 * a failed analysis. Helpers leave through PELLIX_TRY at the first error, so a partly built JSON
 * text is not returned.
 */
#include "analyze_commands.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "captions_command.hpp"
#include "editor_command.hpp"
#include "face_command.hpp"
#include "motion_command.hpp"
#include "pellix_core/domain/recording.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_macos_bridge/analysis.hpp"
#include "pellix_macos_bridge/cutout.hpp"
#include "pellix_macos_bridge/speech.hpp"
#include "pellix_render/service/mic_levels_file.hpp"
#include "pellix_render/service/render_service.hpp"
#include "pellix_storage/library/library.hpp"
#include "transcribe_command.hpp"
#include "pellix_storage/project/bundle_files.hpp"
#include "translate_command.hpp"

namespace pellix_analyze {
namespace {

using pellix_core::Result;
namespace json = pellix_core::json;
namespace ffi = pellix_macos_bridge::ffi;

// Takes the writer by value because finish() consumes it: callers move theirs in and must not
// write to it afterwards. value() throws on an error, so a caller whose text may not be UTF-8 has
// to check finish() itself, as cutout_text does.
std::string finished(json::TextWriter writer)
{
    // Only text that is not UTF-8 fails the writer, and these results are numbers.
    return std::move(writer).finish().value();
}

// A movie for which the bridge lists no tracks gives an empty array rather than an error, since
// the loop then runs zero times.
Result<std::string> audio_tracks_text(const std::filesystem::path& movie)
{
    const auto tracks = PELLIX_TRY(ffi::audio_tracks(ffi::BridgeApi::linked(), movie));
    json::TextWriter writer;
    writer.begin_array();
    for (const ffi::AudioTrackInfo& track : tracks) {
        writer.begin_object();
        writer.key("channels");
        // The braces widen the count and would stop compiling if the field became a type that
        // needs narrowing.
        writer.integer(std::uint64_t{track.channels});
        writer.key("duration");
        writer.floating(track.duration);
        writer.end_object();
    }
    writer.end_array();
    return finished(std::move(writer));
}

Result<std::string> mic_levels_text(const std::filesystem::path& movie)
{
    const auto levels = PELLIX_TRY(ffi::mic_levels(ffi::BridgeApi::linked(), movie));
    // The qualified name picks the service's formatter; this function shares that name but takes a
    // movie path. The layout of the text is therefore defined in one place, not here.
    return pellix_render::service::mic_levels_text(levels);
}

Result<std::string> speech_spans_text(const std::string& id_text, const std::filesystem::path& data_dir)
{
    // Parsed before the library is opened, so a malformed id fails without touching the data
    // folder.
    const auto id = PELLIX_TRY(pellix_core::domain::recording::RecordingId::parse(id_text));
    auto library = PELLIX_TRY(pellix_storage::library::Library::open(data_dir));
    // The service takes shared ownership, so the opened library is moved into a shared_ptr and has
    // no other owner here.
    const auto service = pellix_render::service::RenderService::create(
        std::make_shared<pellix_storage::library::Library>(std::move(library)), ffi::BridgeApi::linked());
    const auto spans = PELLIX_TRY(service->voice_levels(id));
    json::TextWriter writer;
    writer.begin_array();
    for (const pellix_render::service::VoiceSpan& span : *spans) {
        writer.begin_object();
        writer.key("startMs");
        writer.integer(std::uint64_t{span.start_ms});
        writer.key("endMs");
        writer.integer(std::uint64_t{span.end_ms});
        writer.end_object();
    }
    writer.end_array();
    return finished(std::move(writer));
}

// Writes the bundle's camera cut-out, the progress on standard error as it comes, and prints the
// movie's path.
Result<std::string> cutout_text(const std::string& id_text, const std::filesystem::path& data_dir)
{
    const auto id = PELLIX_TRY(pellix_core::domain::recording::RecordingId::parse(id_text));
    const auto library = PELLIX_TRY(pellix_storage::library::Library::open(data_dir));
    const auto meta = PELLIX_TRY(library.get(id));
    namespace files = pellix_storage::project;
    const std::filesystem::path bundle = meta.bundle_path.to_path();
    const std::filesystem::path output = bundle / files::camera_cutout_movie_file;
    // The path is printed after this call has succeeded, so a failed cut-out yields an error and
    // no path. Progress goes to standard error to keep standard output to the one JSON line; a
    // fraction of 0.25 prints as "progress 0.250".
    PELLIX_TRY(ffi::camera_cutout(ffi::BridgeApi::linked(), bundle / files::camera_movie_file, output,
        [](double fraction) { std::fprintf(stderr, "progress %.3f\n", fraction); }));
    json::TextWriter writer;
    writer.begin_object();
    writer.key("cutout");
    writer.string(output.string());
    writer.end_object();
    // Checked here instead of going through finished(), because a file system path can hold bytes
    // that are not UTF-8, and value() would then throw. The movie has already been written by this
    // point, so this error concerns the printed text alone.
    auto text = std::move(writer).finish();
    if (!text)
        return std::unexpected(pellix_core::CoreError::invalid_input("the bundle's path is not UTF-8"));
    return std::move(*text);
}

// Adds three keys to an object the caller has already opened and must close. Leaving it open lets
// a segment append its "words" after them, while a word ends there.
void write_timed(json::TextWriter& writer, double start, double end, const std::string& text)
{
    writer.key("start");
    writer.floating(start);
    writer.key("end");
    writer.floating(end);
    writer.key("text");
    writer.string(text);
}

Result<std::string> transcription_text(const std::filesystem::path& movie, std::uint32_t track, const std::string& locale)
{
    // The empty ProgressFn means no progress is reported, unlike cutout_text.
    const auto result = PELLIX_TRY(ffi::transcribe_track(ffi::BridgeApi::linked(), movie, track, locale, ffi::ProgressFn()));
    json::TextWriter writer;
    writer.begin_object();
    writer.key("locale");
    // The locale printed is the one in the reply, not the one that was asked for.
    writer.string(result.locale);
    writer.key("segments");
    writer.begin_array();
    for (const ffi::SpeechSegment& segment : result.segments) {
        writer.begin_object();
        write_timed(writer, segment.start, segment.end, segment.text);
        writer.key("words");
        writer.begin_array();
        for (const ffi::SpeechWord& word : segment.words) {
            writer.begin_object();
            write_timed(writer, word.start, word.end, word.text);
            writer.end_object();
        }
        writer.end_array();
        writer.end_object();
    }
    writer.end_array();
    writer.end_object();
    // The texts came through the reply reader, which repairs UTF-8, so the writer cannot fail.
    return finished(std::move(writer));
}

// The arguments are what follows the command's name, so index 0 is the movie. The size is checked
// before any indexing, because reading past the end of a span is undefined.
CommandOutcome audio_tracks_command(std::span<const std::string> arguments)
{
    if (arguments.size() != 1)
        return std::unexpected("audio-tracks takes one movie");
    return audio_tracks_text(arguments[0]);
}

CommandOutcome mic_levels_command(std::span<const std::string> arguments)
{
    if (arguments.size() != 1)
        return std::unexpected("mic-levels takes one movie");
    return mic_levels_text(arguments[0]);
}

CommandOutcome speech_spans_command(std::span<const std::string> arguments)
{
    // The size test comes first so that index 1 exists when it is read. Positions are fixed: the
    // id, then "--data", then the folder; the option cannot come before the id.
    if (arguments.size() != 3 || arguments[1] != "--data")
        return std::unexpected("speech-spans takes a recording id and --data <data folder>");
    return speech_spans_text(arguments[0], arguments[2]);
}

CommandOutcome cutout_command(std::span<const std::string> arguments)
{
    if (arguments.size() != 3 || arguments[1] != "--data")
        return std::unexpected("cutout takes a recording id and --data <data folder>");
    return cutout_text(arguments[0], arguments[2]);
}

CommandOutcome transcribe_track_command(std::span<const std::string> arguments)
{
    if (arguments.size() != 2 && arguments.size() != 3)
        return std::unexpected("transcribe-track takes a movie, an audio track index and optionally a locale");
    const std::string& index = arguments[1];
    std::uint32_t track = 0;
    // from_chars skips no blanks and takes no sign for an unsigned value, so "-1" is refused. "2a"
    // parses as 2 but stops at the "a", which the comparison of end with the end of the text
    // catches, and 4294967296 is out of range for 32 bits.
    const auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), track);
    if (error != std::errc() || end != index.data() + index.size())
        return std::unexpected("the audio track index must be a whole number");
    return transcription_text(arguments[0], track, arguments.size() == 3 ? arguments[2] : "en-US");
}

// The element count is deduced, so a new row is enough to extend what commands() returns. The
// middle text describes the arguments for people; the handler does the checking, and the two have
// to be kept in step by hand.
constexpr std::array command_table{
    Command{"audio-tracks", "<movie>", &audio_tracks_command},
    Command{"mic-levels", "<movie>", &mic_levels_command},
    Command{"speech-spans", "<recording id> --data <data folder>", &speech_spans_command},
    Command{"translate", "<source> <target> <text>...", &translate_command},
    Command{"captions", "<transcript.json> [json|srt|vtt]", &captions_command},
    Command{"transcribe-track", "<movie> <track> [locale]", &transcribe_track_command},
    Command{"transcribe", "<recording id> --data <data folder> [--locale <locale>] [--translate <language>...]",
        &transcribe_command},
    Command{"cutout", "<recording id> --data <data folder>", &cutout_command},
    Command{"editor-state", "<recording id> --data <data folder>", &editor_state_command},
    Command{"auto-zoom", "<recording id> [scale] --data <data folder>", &auto_zoom_command},
    Command{"face-track", "<movie>", &face_track_command},
    Command{"face-points", "<recording id> --data <data folder>", &face_points_command},
    Command{"plan", "<recording id> [editor.json] --data <data folder>", &plan_command},
    Command{"sample", "<recording id> <ms> --data <data folder>", &sample_command},
};

} // namespace

// The span refers to the table's static storage, so it stays valid for the whole run.
std::span<const Command> commands()
{
    return command_table;
}

} // namespace pellix_analyze
