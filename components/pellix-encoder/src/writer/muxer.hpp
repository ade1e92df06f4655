#pragma once

// The QuickTime container of a movie being written. It is fragmented: every fragment of at most
// half a second is on disk once written, so a process that dies leaves a movie that plays up to its
// last fragment.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ffmpeg/handles.hpp"
#include "pellix_core/result.hpp"

namespace pellix_encoder::writer {

class Muxer {
public:
    // The platform error "movie type missing" when FFmpeg has no QuickTime muxer, else FFmpeg's
    // description of what failed.
    [[nodiscard]] static pellix_core::Result<Muxer> create();

    // Whether encoders must put their parameter sets in the header instead of the stream.
    bool wants_global_header() const;

    // A stream for an opened encoder, in the order of the calls; its index.
    [[nodiscard]] pellix_core::Result<int> add_stream(const AVCodecContext& encoder);

    // Creates the file and writes the header. The error's text names the failing call.
    [[nodiscard]] pellix_core::Result<void> open(const std::string& path);

    // Writes one encoded packet of the stream, its times in the encoder's time base. A write
    // that fails (a full disk) closes the file and cuts it back to its last whole fragment, so
    // that what was written before plays to its end; a write after that fails too. The video and
    // the audio encoder threads write at once: each packet goes in whole, under the muxer's lock.
    [[nodiscard]] pellix_core::Result<void> write(AVPacket& packet, int stream_index, AVRational time_base);

    // Writes the index that ends the movie and closes the file; on failure, as write.
    [[nodiscard]] pellix_core::Result<void> finish();

    // Closes the file as it stands, without ending the movie; harmless when not open.
    void close();

private:
    explicit Muxer(ffmpeg::OutputFormat context)
        : m_context(std::move(context))
    {
    }

    // With m_lock held.
    void close_locked();
    void cut_back_to_whole_fragments();

    // Guards the file and the fields below once writing began; a pointer, so the muxer can move.
    std::unique_ptr<std::mutex> m_lock = std::make_unique<std::mutex>();
    ffmpeg::OutputFormat m_context;
    std::string m_path;
    // The file's length after the last write that went through: the header and whole fragments.
    std::int64_t m_whole_bytes = 0;
    // The failure that closed the file, so that every track's later write reports that cause and
    // not the closed file it left.
    std::optional<pellix_core::CoreError> m_failure;
};

} // namespace pellix_encoder::writer
