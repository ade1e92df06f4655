/*
 * Turns the text of an export job into a finished file and a JSON reply. The text is read and
 * checked first; then the run opens the partial file, the screen and camera readers, the sound and
 * the sink, in that order, and hands them to the frame pipeline. The partial file takes the
 * output's place only after the pipeline has succeeded and the sink is gone. A failure on the way
 * returns early, and the partial file is declared first so that it outlives whatever writes into
 * it.
 */
#include "export/exporter.hpp"

#include <memory>
#include <optional>

#include "compositor/compositor.hpp"
#include "export/frame_pipeline.hpp"
#include "export/frame_reader.hpp"
#include "export/gif_sink.hpp"
#include "export/job/read_export_job.hpp"
#include "export/job_limits.hpp"
#include "export/movie_sink.hpp"
#include "media/sibling_file.hpp"
#include "runtime/reply.hpp"

namespace pellix_bridge::exporting {

using pellix_core::CoreError;
using pellix_core::Result;
namespace ffmpeg = platform::ffmpeg;

namespace {

// Screen recordings are the larger pictures; two decoder threads keep the decoding stage ahead.
constexpr int screen_decoder_threads = 2;
constexpr int camera_decoder_threads = 1;

ffmpeg::ExportVideoCodec codec_of(const job::ExportJob& job, VideoCoding coding)
{
    if (coding == VideoCoding::Lossless)
        return ffmpeg::ExportVideoCodec::Ffv1;
    // Any other format gives an MPEG-4 movie, as the back end has always been answered.
    return job.format == "mov" ? ffmpeg::ExportVideoCodec::Hevc : ffmpeg::ExportVideoCodec::H264;
}

// A job without a webcam is not a failure: it gives an empty optional, the same answer as a webcam
// file without a video track.
Result<std::optional<FrameReader>> open_camera(const job::ExportJob& job)
{
    if (!job.webcam)
        return std::optional<FrameReader>{};
    return FrameReader::open(*job.webcam, camera_decoder_threads);
}

Result<std::unique_ptr<FrameSink>> make_sink(const job::ExportJob& job, const ExportSettings& settings,
    const std::filesystem::path& path, std::unique_ptr<mixer::AudioSource> sound)
{
    // A lossless job for "gif" passes this test by and becomes an FFV1 movie, since codec_of looks
    // at the coding before the format.
    if (job.format == "gif" && settings.coding == VideoCoding::Standard) {
        auto gif = PELLIX_TRY(GifSink::create(path, static_cast<int>(job.layout.width),
            static_cast<int>(job.layout.height), static_cast<int>(job.fps)));
        return std::unique_ptr<FrameSink>(std::move(gif));
    }
    const ffmpeg::ExportMovieFormat format{.codec = codec_of(job, settings.coding),
        .width = static_cast<int>(job.layout.width),
        .height = static_cast<int>(job.layout.height),
        .fps = static_cast<int>(job.fps),
        .bitrate = job.bitrate,
        .audio = false};
    auto sink = PELLIX_TRY(MovieSink::create(path, format, std::move(sound)));
    return std::unique_ptr<FrameSink>(std::move(sink));
}

} // namespace

Result<std::vector<std::string>> Exporter::run()
{
    auto partial = media::SiblingFile::create(m_job.output);
    if (!partial)
        return std::unexpected(CoreError::platform("writing: " + partial.error().message()));

    std::optional<FrameReader> screen = PELLIX_TRY(FrameReader::open(m_job.media, screen_decoder_threads));
    std::optional<FrameReader> camera = PELLIX_TRY(open_camera(m_job));

    std::vector<std::string> warnings;
    std::unique_ptr<mixer::AudioSource> sound;
    // The preparer is not even called for a GIF, so a sound that cannot be prepared cannot fail
    // one.
    if (m_job.format != "gif") {
        std::optional<ExportSound> prepared = PELLIX_TRY(m_settings.sound(m_job));
        if (prepared) {
            sound = std::move(prepared->source);
            warnings = std::move(prepared->warnings);
        }
    }
    std::unique_ptr<FrameSink> sink = PELLIX_TRY(make_sink(m_job, m_settings, partial->path(), std::move(sound)));

    compositor::Compositor compositor(m_job);
    PELLIX_TRY(run_frame_pipeline(m_job, compositor,
        {.screen = screen ? &*screen : nullptr, .camera = camera ? &*camera : nullptr}, *sink, m_reporter));
    // The sink is destroyed before the rename, so nothing it still holds on the partial file
    // outlives the commit.
    sink.reset();
    if (auto committed = partial->commit(); !committed)
        return std::unexpected(CoreError::platform("writing: " + committed.error().message()));
    // Completion is reported only once the file is in place; a failed commit returns above without
    // it.
    m_reporter.finish();
    warnings.insert(warnings.end(), compositor.warnings().begin(), compositor.warnings().end());
    return warnings;
}

std::string export_reply(std::string_view job_text, ExportReporter reporter, const ExportSettings& settings)
{
    auto job = job::read_export_job(job_text);
    if (job) {
        // A job outside the limits is stored as the failure of `job`, so both kinds of bad job get
        // the same prefix below.
        if (auto checked = check_job_limits(*job); !checked)
            job = std::unexpected(checked.error());
    }
    if (!job)
        return runtime::error_reply("invalid export job: " + job.error().message());
    Exporter exporter(*job, reporter, settings);
    auto warnings = exporter.run();
    if (!warnings)
        return runtime::error_reply(warnings.error().message());
    pellix_core::json::Node::Array texts;
    for (std::string& warning : *warnings)
        texts.emplace_back(std::move(warning));
    pellix_core::json::Node::Object reply;
    reply.emplace_back("path", pellix_core::json::Node(job->output));
    reply.emplace_back("warnings", pellix_core::json::Node(std::move(texts)));
    return runtime::encode_reply(pellix_core::json::Node(std::move(reply)));
}

} // namespace pellix_bridge::exporting
