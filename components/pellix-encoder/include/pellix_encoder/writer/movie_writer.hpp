#pragma once

// The movie writer: one QuickTime movie with an H.264 video track and up to two AAC tracks, in
// the order video, system audio, microphone. The movie is written in fragments of at most half a
// second, so a process that dies leaves a movie that plays up to its last fragment.
//
// Threads: the owner serialises start, append and finish (SampleWriter's rule); counts may be
// read from any thread. Each started writer runs an encoder thread for its video track and one
// for its audio tracks, so that a video encoder that falls behind on a busy machine costs frames
// but never sound: append copies the sample into a pooled buffer and queues it for its thread,
// never waiting, and a full queue counts the sample as dropped. Destroying a writer without finish
// stops and joins those threads and closes the file as it stands; the file is not deleted.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/domain/audio_tracks.hpp"
#include "pellix_core/result.hpp"
#include "pellix_encoder/writer/sample_writer.hpp"
#include "pellix_encoder/writer/settings.hpp"

namespace pellix_encoder::writer {

// Samples of one track: taken into the movie, and refused (queue full, outside the timeline,
// unreadable, or left over after writing failed).
struct TrackCounts {
    std::uint64_t appended = 0;
    std::uint64_t dropped = 0;

    friend bool operator==(const TrackCounts&, const TrackCounts&) = default;
};

// Called at most once, on an encoder thread, when writing fails while recording (a full disk),
// with the text that finish will report; from then on the writer takes nothing. It must return
// quickly and must not call into the writer.
using FailureHandler = std::function<void(const std::string& message)>;

class MovieWriter final : public SampleWriter {
public:
    // Deletes any file at `path` first, even when creation then fails. Errors: "invalid output
    // path", "movie type missing", "writer rejected the {} settings" (the track kind's name),
    // and the invalid-input error "nothing to record" when no track is asked for. Nothing is
    // written to disk before start.
    [[nodiscard]] static pellix_core::Result<std::unique_ptr<MovieWriter>> create(const std::filesystem::path& path,
        std::optional<VideoSettings> video, pellix_core::domain::capture::AudioTracks audio,
        FailureHandler on_failure = {});

    ~MovieWriter() override;
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Creates the file and writes its header; the error reads
    // "could not start writing: {cause} ({path})".
    [[nodiscard]] pellix_core::Result<void> start(std::int64_t start_ns) override;

    // Ignored without counting before start, after writing failed or finish began, for a kind
    // without a track, and for a sample that is not valid or not ready.
    void append(TrackKind kind, const pellix_sample& sample, std::int64_t offset_ns) override;

    // Waits at most 60 seconds for the encoder to write what is queued and end the movie.
    // Errors: "no audio or video was captured" (the file is deleted: nothing was written),
    // "finishing failed: {cause} ({path})", "timed out finishing the recording" (the file stays).
    [[nodiscard]] pellix_core::Result<WrittenTracks> finish(std::int64_t end_ns) override;

    // Zeros for a kind without a track.
    TrackCounts counts(TrackKind kind) const;

    // "{message}: {detail} ({path})", the path's invalid UTF-8 replaced.
    static std::string error_text(std::string_view message, std::string_view detail, const std::filesystem::path& path);

private:
    struct State;
    explicit MovieWriter(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace pellix_encoder::writer
