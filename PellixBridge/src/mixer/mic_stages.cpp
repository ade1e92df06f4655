/*
 * Runs each clean-up stage as one streaming pass: a mono reader gives blocks, a processor changes
 * them, and a mono writer puts them into a new scratch file, until an empty block marks the end.
 * Echo removal first makes a separate short pass over both tracks to find their delay. Any failing
 * step returns its error at once, and a track is returned only after its file was finished.
 */
#include "mixer/mic_stages.hpp"

#include "mixer/echo_canceller.hpp"
#include "mixer/mono_reader.hpp"
#include "mixer/mono_writer.hpp"
#include "mixer/voice_mode.hpp"

namespace pellix_bridge::mixer {

using pellix_core::Result;

namespace {

// Gives at most the first 30 seconds (1,440,000 samples at 48 kHz). The reader is dropped
// afterwards, so the real pass opens the track again from its start.
Result<std::vector<float>> read_head(const TrackFile& track)
{
    auto reader = PELLIX_TRY(MonoReader::open(track));
    return reader.read(echo_probe);
}

// Each stage's file is complete before anyone reads it; its track is the only one in it.
StageOutcome finished(MonoWriter& writer, const std::filesystem::path& file)
{
    PELLIX_TRY(writer.finish());
    return TrackFile{file, 0};
}

} // namespace

StageOutcome remove_echo(const TrackFile& microphone, const TrackFile& reference, ScratchFolder& scratch)
{
    auto file = PELLIX_TRY(scratch.new_file("mic-aec", ".mka"));
    auto microphone_head = PELLIX_TRY(read_head(microphone));
    auto reference_head = PELLIX_TRY(read_head(reference));
    auto delay = estimate_echo_delay(microphone_head, reference_head, echo_max_lag);
    // Both heads are released before the long pass, as they can take nearly 6 MB each.
    microphone_head = {};
    reference_head = {};

    auto microphone_reader = PELLIX_TRY(MonoReader::open(microphone));
    // The delay becomes leading zeros: with a delay of 4800, reference sample 0 meets microphone
    // sample 4800.
    auto reference_reader = PELLIX_TRY(MonoReader::open(reference, delay));
    auto canceller = PELLIX_TRY(EchoCanceller::create(echo_partitions));
    auto writer = PELLIX_TRY(MonoWriter::create(file));
    while (true) {
        auto block = PELLIX_TRY(microphone_reader.read(stage_block));
        if (block.empty())
            break;
        auto reference_block = PELLIX_TRY(reference_reader.read(block.size()));
        // The canceller gets two blocks of equal length even when the reference has run out.
        reference_block.resize(block.size(), 0.0f);
        PELLIX_TRY(writer.write(canceller.process(block, reference_block)));
    }
    // Samples the canceller still holds must be written before the file is finished.
    PELLIX_TRY(writer.write(canceller.flush()));
    return finished(writer, file);
}

StageOutcome reduce_noise(const TrackFile& track, ScratchFolder& scratch, const NoiseFilter& filter)
{
    auto file = PELLIX_TRY(scratch.new_file("mic-clean", ".mka"));
    auto reader = PELLIX_TRY(MonoReader::open(track));
    auto reducer = PELLIX_TRY(NoiseReducer::create(filter));
    auto writer = PELLIX_TRY(MonoWriter::create(file));
    while (true) {
        auto block = PELLIX_TRY(reader.read(stage_block));
        if (block.empty())
            break;
        // This can be empty while the filter's delay fills up, and writing an empty block does
        // nothing.
        auto cleaned = PELLIX_TRY(reducer.process(block));
        PELLIX_TRY(writer.write(cleaned));
    }
    auto rest = PELLIX_TRY(reducer.finish());
    PELLIX_TRY(writer.write(rest));
    return finished(writer, file);
}

StageOutcome polish_voice(const TrackFile& track, ScratchFolder& scratch)
{
    auto file = PELLIX_TRY(scratch.new_file("mic-voice", ".mka"));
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

} // namespace pellix_bridge::mixer
