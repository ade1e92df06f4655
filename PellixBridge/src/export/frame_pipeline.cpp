/*
 * Carries the frames from decoding to drawing to writing through two bounded hand-offs. Two
 * threads run the first stages and the caller writes; a normal end travels down as a close of each
 * hand-off, while a failure goes through the shared Stop, which keeps the first error and aborts
 * both hand-offs. Both threads are joined before the result is read and the sink finished.
 */
#include "export/frame_pipeline.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "export/caption_at.hpp"
#include "export/hand_off.hpp"

namespace pellix_bridge::exporting {

using pellix_core::CoreError;
using pellix_core::Result;

namespace {

// Frames waiting between two stages: enough to ride out one slow frame, few enough that a 4K
// canvas costs little.
constexpr std::size_t stage_capacity = 3;

struct SourceFrame {
    std::size_t index = 0;
    std::shared_ptr<const SourcePicture> screen;
    std::shared_ptr<const SourcePicture> camera;
};

struct DrawnFrame {
    std::size_t index = 0;
    OutputPicture picture;
};

// The first failure of any stage, which stops the others.
class Stop {
public:
    Stop(HandOff<SourceFrame>& sources, HandOff<DrawnFrame>& drawn)
        : m_sources(sources)
        , m_drawn(drawn)
    {
    }

    // May be called from any stage. The error is stored before the flag is set and the hand-offs
    // are aborted, so a stage that ends because of them finds the cause already recorded; a second
    // failure keeps the first text.
    void fail(CoreError error)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_error)
                m_error = std::move(error);
        }
        m_stopped.store(true, std::memory_order_release);
        m_sources.abort();
        m_drawn.abort();
    }

    bool stopped() const { return m_stopped.load(std::memory_order_acquire); }

    std::optional<CoreError> error()
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    HandOff<SourceFrame>& m_sources;
    HandOff<DrawnFrame>& m_drawn;
    std::mutex m_mutex;
    std::optional<CoreError> m_error;
    std::atomic<bool> m_stopped{false};
};

// A missing reader gives a null picture, which is a success: the frame is then drawn without it.
Result<std::shared_ptr<const SourcePicture>> picture_at(FrameReader* reader, double ms)
{
    if (reader == nullptr)
        return std::shared_ptr<const SourcePicture>{};
    return reader->frame_at(ms);
}

void decode_all(const job::ExportJob& job, PictureSources sources, HandOff<SourceFrame>& out, Stop& stop)
{
    for (std::size_t index = 0; index < job.frames.size() && !stop.stopped(); ++index) {
        const double t = job.frames[index].t;
        auto screen = picture_at(sources.screen, t);
        if (!screen)
            return stop.fail(screen.error());
        auto camera = picture_at(sources.camera, t);
        if (!camera)
            return stop.fail(camera.error());
        // A refused push is no failure of its own, so nothing is recorded here.
        if (!out.push(SourceFrame{index, std::move(*screen), std::move(*camera)}))
            return;
    }
    out.close();
}

void draw_all(const job::ExportJob& job, compositor::Compositor& compositor, FrameSink& sink, ExportReporter& reporter,
    HandOff<SourceFrame>& in, HandOff<DrawnFrame>& out, Stop& stop)
{
    const std::size_t total = job.frames.size();
    while (auto source = in.pop()) {
        const std::size_t index = source->index;
        const std::optional<FrameCaption> caption = caption_at(job, index);
        const compositor::Canvas& canvas = compositor.render(job.frames[index],
            source->screen ? &source->screen->planes() : nullptr, source->camera ? &source->camera->planes() : nullptr,
            caption ? std::optional<std::string_view>(caption->text) : std::nullopt, caption ? caption->progress : 0);
        auto picture = sink.convert(canvas);
        if (!picture)
            return stop.fail(picture.error());
        // Counted from one: index 0 of 300 frames reports 1 of 300. The frames reported are drawn
        // but may not be written yet.
        if (!reporter.frame_done(index + 1, total))
            return stop.fail(CoreError::platform(std::string(export_cancelled_message)));
        if (!out.push(DrawnFrame{index, std::move(*picture)}))
            return;
    }
    // The loop above ends on an abort as well as on a close; only a run that was not stopped may
    // pass on a normal end.
    if (!stop.stopped())
        out.close();
}

} // namespace

Result<void> run_frame_pipeline(const job::ExportJob& job, compositor::Compositor& compositor, PictureSources sources,
    FrameSink& sink, ExportReporter& reporter)
{
    HandOff<SourceFrame> decoded(stage_capacity);
    HandOff<DrawnFrame> drawn(stage_capacity);
    Stop stop(decoded, drawn);
    {
        // Leaving this block joins both threads, so the references they captured stay valid and no
        // stage can still record an error when it is read below.
        std::jthread decoding([&] { decode_all(job, sources, decoded, stop); });
        std::jthread drawing([&] { draw_all(job, compositor, sink, reporter, decoded, drawn, stop); });
        while (auto frame = drawn.pop()) {
            if (auto written = sink.write(std::move(frame->picture), frame->index); !written) {
                stop.fail(written.error());
                break;
            }
        }
    }
    if (auto error = stop.error())
        return std::unexpected(std::move(*error));
    return sink.finish();
}

} // namespace pellix_bridge::exporting
