#include "analyze_commands.hpp"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_macos_bridge/analysis.hpp"
#include "pellix_render/service/mic_levels_file.hpp"
#include "pellix_render/service/render_service.hpp"
#include "pellix_storage/library/library.hpp"

namespace pellix_analyze {
namespace {

using pellix_core::Result;
namespace json = pellix_core::json;
namespace ffi = pellix_macos_bridge::ffi;

std::string finished(json::TextWriter writer)
{
    // Only text that is not UTF-8 fails the writer, and these results are numbers.
    return std::move(writer).finish().value();
}

Result<std::string> audio_tracks_text(const std::filesystem::path& movie)
{
    const auto tracks = PELLIX_TRY(ffi::audio_tracks(ffi::BridgeApi::linked(), movie));
    json::TextWriter writer;
    writer.begin_array();
    for (const ffi::AudioTrackInfo& track : tracks) {
        writer.begin_object();
        writer.key("channels");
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
    return pellix_render::service::mic_levels_text(levels);
}

Result<std::string> speech_spans_text(const std::string& id_text, const std::filesystem::path& data_dir)
{
    const auto id = PELLIX_TRY(pellix_core::domain::recording::RecordingId::parse(id_text));
    auto library = PELLIX_TRY(pellix_storage::library::Library::open(data_dir));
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
    if (arguments.size() != 3 || arguments[1] != "--data")
        return std::unexpected("speech-spans takes a recording id and --data <data folder>");
    return speech_spans_text(arguments[0], arguments[2]);
}

constexpr std::array command_table{
    Command{"audio-tracks", "<movie>", &audio_tracks_command},
    Command{"mic-levels", "<movie>", &mic_levels_command},
    Command{"speech-spans", "<recording id> --data <data folder>", &speech_spans_command},
};

} // namespace

std::span<const Command> commands()
{
    return command_table;
}

} // namespace pellix_analyze
