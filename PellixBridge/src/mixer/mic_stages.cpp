#include "mixer/mic_stages.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "mixer/echo_canceller.hpp"
#include "mixer/mono_writer.hpp"
#include "mixer/voice_mode.hpp"
#include "pellix_core/id/uuid.hpp"

namespace pellix_bridge::mixer {

using pellix_core::CoreError;
using pellix_core::Result;

namespace {

Result<std::filesystem::path> stage_file(const std::filesystem::path& folder, std::string_view role)
{
    auto uuid = pellix_core::id::Uuid::random_v4();
    if (!uuid)
        return std::unexpected(CoreError(uuid.error()));
    auto text = uuid->to_string();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return folder / fmt::format("pellix-{}-{}.mka", role, text);
}

Result<std::vector<float>> read_head(const AudioTrackRef& track)
{
    auto reader = PELLIX_TRY(MonoReader::open(track));
    return reader.read(echo_probe);
}

// Each stage's file is complete before anyone reads it; its track is the only one in it.
Result<AudioTrackRef> finished(MonoWriter& writer, const std::filesystem::path& file)
{
    PELLIX_TRY(writer.finish());
    return AudioTrackRef{file, 0};
}

} // namespace

Result<AudioTrackRef> remove_echo(const AudioTrackRef& microphone, const AudioTrackRef& reference, const std::filesystem::path& folder)
{
    auto file = PELLIX_TRY(stage_file(folder, "mic-aec"));
    auto microphone_head = PELLIX_TRY(read_head(microphone));
    auto reference_head = PELLIX_TRY(read_head(reference));
    auto delay = estimate_echo_delay(microphone_head, reference_head, echo_max_lag);
    microphone_head = {};
    reference_head = {};

    auto microphone_reader = PELLIX_TRY(MonoReader::open(microphone));
    auto reference_reader = PELLIX_TRY(MonoReader::open(reference, delay));
    auto canceller = PELLIX_TRY(EchoCanceller::create(echo_partitions));
    auto writer = PELLIX_TRY(MonoWriter::create(file));
    while (true) {
        auto block = PELLIX_TRY(microphone_reader.read(stage_block));
        if (block.empty())
            break;
        auto reference_block = PELLIX_TRY(reference_reader.read(block.size()));
        reference_block.resize(block.size(), 0.0f);
        PELLIX_TRY(writer.write(canceller.process(block, reference_block)));
    }
    PELLIX_TRY(writer.write(canceller.flush()));
    return finished(writer, file);
}

Result<AudioTrackRef> reduce_noise(const AudioTrackRef& track, const std::filesystem::path& folder, const NoiseFilter& filter)
{
    auto file = PELLIX_TRY(stage_file(folder, "mic-clean"));
    auto reader = PELLIX_TRY(MonoReader::open(track));
    auto reducer = PELLIX_TRY(NoiseReducer::create(filter));
    auto writer = PELLIX_TRY(MonoWriter::create(file));
    while (true) {
        auto block = PELLIX_TRY(reader.read(stage_block));
        if (block.empty())
            break;
        auto cleaned = PELLIX_TRY(reducer.process(block));
        PELLIX_TRY(writer.write(cleaned));
    }
    auto rest = PELLIX_TRY(reducer.finish());
    PELLIX_TRY(writer.write(rest));
    return finished(writer, file);
}

Result<AudioTrackRef> polish_voice(const AudioTrackRef& track, const std::filesystem::path& folder)
{
    auto file = PELLIX_TRY(stage_file(folder, "mic-voice"));
    auto reader = PELLIX_TRY(MonoReader::open(track));
    auto writer = PELLIX_TRY(MonoWriter::create(file));
    VoiceMode voice;
    while (true) {
        auto block = PELLIX_TRY(reader.read(stage_block));
        if (block.empty())
            break;
        PELLIX_TRY(writer.write(voice.process(block)));
    }
    return finished(writer, file);
}

namespace {

void run_stage(MicCleanup& cleanup, std::string_view skipped, Result<AudioTrackRef> outcome)
{
    if (outcome) {
        cleanup.track = std::move(*outcome);
        return;
    }
    cleanup.warnings.push_back(fmt::format("{}{}", skipped, outcome.error().message()));
}

} // namespace

MicCleanup clean_microphone(const AudioTrackRef& microphone, const MicCleanupRequest& request, const std::filesystem::path& folder)
{
    MicCleanup cleanup;
    cleanup.track = microphone;
    if (request.echo_cancellation && request.reference)
        run_stage(cleanup, "Echo removal was skipped: ", remove_echo(cleanup.track, *request.reference, folder));
    if (request.reduce_noise || request.voice_mode)
        run_stage(cleanup, "Noise reduction was skipped: ", reduce_noise(cleanup.track, folder, request.noise_filter));
    if (request.voice_mode) {
        run_stage(cleanup, "Voice mode was skipped: ", polish_voice(cleanup.track, folder));
        cleanup.force_levelling = true;
    }
    return cleanup;
}

} // namespace pellix_bridge::mixer
