/*
 * Cuts the person out of each frame of a movie's first video stream and writes the result as a new
 * movie with alpha. cut_out_camera checks the stream, loads the model and opens reader and writer,
 * then lets FramePipeline move frames through a fixed set of slots. A reader thread fills slots,
 * workers matte and encode them, and the calling thread writes them in decode order. One mutex and
 * one condition variable coordinate all of these. The output path is touched only by the final
 * rename, after the writer has finished, so an earlier failure leaves an existing output as it
 * was.
 */
#include "vision/camera_cutout.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sched.h>

#include "codec/prores/encoder.hpp"
#include "media/movie_path.hpp"
#include "pellix_core/id/uuid.hpp"
#include "pellix_core/json/json.hpp"
#include "platform/ffmpeg/alpha_movie_writer.hpp"
#include "platform/ffmpeg/movie_file.hpp"
#include "platform/ffmpeg/video_reader.hpp"
#include "runtime/reply.hpp"
#include "vision/person_matte.hpp"
#include "vision/person_model_file.hpp"
#include "vision/person_segmenter.hpp"

namespace pellix_bridge::vision {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
namespace ffmpeg = platform::ffmpeg;

constexpr int largest_side = 16384;

CoreError failure(std::string_view cause)
{
    return CoreError::platform(fmt::format("{}{}", cutout_failure_prefix, cause));
}

// The affinity mask counts what this thread may run on, which can be fewer than the machine has: 2
// when it is pinned to 2 of 16 processors. hardware_concurrency may return 0 when it cannot tell,
// hence the lower bound of 1.
int processors_available()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

// The temporary movie beside the output; removed when dropped unless it became the output.
class TemporaryMovie {
public:
    explicit TemporaryMovie(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }
    TemporaryMovie(const TemporaryMovie&) = delete;
    TemporaryMovie& operator=(const TemporaryMovie&) = delete;
    ~TemporaryMovie()
    {
        if (!m_kept) {
            // The overload with an error code does not throw for a failed removal, which matters
            // in a destructor.
            std::error_code ignored;
            std::filesystem::remove(m_path, ignored);
        }
    }

    const std::filesystem::path& path() const { return m_path; }

    // rename(2) puts the new movie in the old one's place in one step: a reader sees the old movie
    // or the new one, never none.
    Result<void> replace(const std::filesystem::path& output)
    {
        std::error_code error;
        std::filesystem::rename(m_path, output, error);
        if (error)
            return std::unexpected(failure(error.message()));
        // Set only after the rename succeeded; after a failed one the destructor still removes the
        // temporary file.
        m_kept = true;
        return {};
    }

private:
    std::filesystem::path m_path;
    bool m_kept = false;
};

Result<std::filesystem::path> temporary_path(const std::filesystem::path& output)
{
    const auto uuid = pellix_core::id::Uuid::random_v4();
    if (!uuid)
        return std::unexpected(failure(uuid.error().message()));
    std::string name = uuid->to_string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    // The same directory as the output, because a rename cannot cross file systems. The random
    // name keeps runs for the same output apart.
    return output.parent_path() / (".cutout-" + name + ".mov");
}

// Guards the arithmetic that follows: sizes are multiplied into buffer lengths, and at the limit
// one RGBA frame takes 16384 × 16384 × 4 = 1 073 741 824 bytes. The negated use in the caller also
// rejects a frame rate that is NaN or infinite.
bool usable(const ffmpeg::VideoStreamInfo& stream)
{
    return stream.width >= 1 && stream.width <= largest_side && stream.height >= 1 && stream.height <= largest_side
        && std::isfinite(stream.frame_rate) && stream.frame_rate > 0 && stream.time_base_num > 0
        && stream.time_base_den > 0;
}

std::int64_t estimated_frames(const ffmpeg::VideoStreamInfo& stream)
{
    // Truncated, not rounded: 10.01 s at 29.97 frames a second is 299.9997 and gives 299. The
    // checks below come before the cast because converting a NaN or out-of-range double to an
    // integer is undefined.
    const double frames = std::trunc(stream.duration_seconds * stream.frame_rate);
    if (!std::isfinite(frames) || frames < 0 || frames > 9.0e15)
        return 0;
    return static_cast<std::int64_t>(frames);
}

// Frames on their way: decoded on a reader thread, cut out and encoded by the workers (each with
// an encoder of its own), written in order on the calling thread. A few slots more than workers keep the
// reader and the writer from waiting on each other, and bound the memory.
class FramePipeline {
public:
    // One frame and its buffers, reused for later frames. A slot's contents belong to the one
    // thread that took its index from a queue, so they are used without the lock; done is set
    // under the lock to hand the slot to the writer.
    struct Slot {
        std::vector<std::uint8_t> rgba;
        std::vector<std::uint8_t> encoded;
        Result<void> converted;
        ffmpeg::FrameTime time;
        bool done = false;
    };

    static Result<std::unique_ptr<FramePipeline>> create(
        const PersonSegmenter& segmenter, int width, int height, int workers)
    {
        // A plain new, as make_unique cannot reach the private constructor. The object stays on
        // the heap because the threads keep its address.
        auto pipeline = std::unique_ptr<FramePipeline>(new FramePipeline(width, height, workers));
        for (std::size_t index = 0; index < pipeline->m_slots.size(); ++index) {
            Slot& slot = pipeline->m_slots[index];
            slot.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
            pipeline->m_free.push_back(index);
        }
        for (int worker = 0; worker < workers; ++worker) {
            // If an encoder cannot be made, leaving here destroys the pipeline, whose destructor
            // stops and joins the workers already started.
            auto encoder = PELLIX_TRY(codec::prores::Encoder::create(width, height));
            // Each worker owns its matte and encoder, so these need no lock; mutable lets the
            // lambda hand them to work as non-const references.
            pipeline->m_workers.emplace_back([raw = pipeline.get(), matte = PersonMatte(segmenter.copy(), width, height),
                                                 encoder = std::move(encoder)]() mutable { raw->work(matte, encoder); });
        }
        return pipeline;
    }

    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    ~FramePipeline() { stop(); }

    using Writer = std::function<Result<void>(const Slot&)>;

    // Writes frames until the reader is done or something fails, and returns the number written. A
    // pipeline runs once, since stop() leaves m_stopping set. The reader thread uses the caller's
    // reader, so each return below joins it first.
    Result<std::int64_t> run(ffmpeg::VideoReader& reader, const Writer& write)
    {
        m_reader = std::jthread([this, &reader] { read(reader); });
        std::int64_t written = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            // Wakes for the oldest frame being finished, a read error, or the end with nothing
            // left to write. Workers may finish out of order: if frame 1 is done before frame 0,
            // this keeps waiting for 0 and then writes both in turn. m_read_error holds a value as
            // long as nothing failed.
            m_changed.wait(lock, [&] {
                return (!m_order.empty() && m_slots[m_order.front()].done) || !m_read_error.has_value()
                    || (!m_reading && m_order.empty());
            });
            // Tested before the queue, so a read error ends the run even when finished frames are
            // still waiting.
            if (!m_read_error.has_value()) {
                const CoreError error = m_read_error.error();
                lock.unlock();
                stop();
                return std::unexpected(error);
            }
            // Past the wait and without an error, an empty queue can only mean that reading has
            // ended.
            if (m_order.empty())
                break;
            const std::size_t index = m_order.front();
            m_order.pop_front();
            // Writing happens unlocked so that decoding and encoding go on meanwhile. The index is
            // in no queue at this point, so no other thread touches the slot.
            lock.unlock();
            const auto wrote = write(m_slots[index]);
            if (!wrote) {
                stop();
                return std::unexpected(wrote.error());
            }
            ++written;
            lock.lock();
            // Only now may the reader overwrite the slot, as write has finished with its encoded
            // bytes.
            m_free.push_back(index);
            m_changed.notify_all();
        }
        lock.unlock();
        stop();
        return written;
    }

private:
    // With 8 workers there are 11 slots; at 1920 × 1080 each holds 8 294 400 bytes of RGBA, about
    // 91 MB in all before the encoded data.
    FramePipeline(int width, int height, int workers)
        : m_width(width)
        , m_height(height)
        , m_slots(static_cast<std::size_t>(workers) + 3)
    {
    }

    // Every thread joined, before the slots they use go.
    void stop()
    {
        {
            // Set under the lock so that a thread between testing its condition and going to sleep
            // cannot miss the notification.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        // Not joinable when run was not reached or has already stopped, so the destructor may call
        // this again. Clearing the vector joins the workers, since a jthread joins when destroyed.
        if (m_reader.joinable())
            m_reader.join();
        m_workers.clear();
    }

    void read(ffmpeg::VideoReader& reader)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // With no free slot the reader waits here, which is what bounds decoding when encoding
            // or writing is slower.
            m_changed.wait(lock, [&] { return m_stopping || !m_free.empty(); });
            if (m_stopping)
                break;
            const std::size_t index = m_free.front();
            m_free.pop_front();
            lock.unlock();
            // Decoded and copied without the lock, as the slot has left m_free and is not yet
            // queued. A failed result is a read error, an empty one the end of the movie; in both
            // cases the slot is not given back, because nothing will ask for another.
            const auto frame = reader.next();
            if (frame && *frame)
                copy_in(**frame, m_slots[index]);
            lock.lock();
            if (!frame) {
                m_read_error = std::unexpected(frame.error());
                break;
            }
            if (!*frame)
                break;
            // Queued for writing and for work in one locked step, so the writing order is fixed
            // before any worker can finish the frame.
            m_order.push_back(index);
            m_todo.push_back(index);
            m_changed.notify_all();
        }
        m_reading = false;
        // Needed even when no frame was queued last: run may be waiting on an empty m_order and
        // must see that m_reading has changed.
        m_changed.notify_all();
    }

    void copy_in(const ffmpeg::VideoFrame& frame, Slot& slot) const
    {
        // Only the pixels of a row are copied, not the padding a stride may add: a width of 1910
        // needs 7640 bytes even if the source rows lie 7680 apart. The slot is thus tightly
        // packed, as work expects.
        const auto row = static_cast<std::size_t>(m_width) * 4;
        for (int y = 0; y < m_height; ++y)
            std::copy_n(frame.planes[0] + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.strides[0]),
                row, slot.rgba.data() + static_cast<std::size_t>(y) * row);
        slot.time = frame.time;
        // A reused slot still carries true from its last frame, and run would write it before it
        // was encoded.
        slot.done = false;
    }

    void work(PersonMatte& matte, codec::prores::Encoder& encoder)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stopping || !m_todo.empty(); });
            // Stops even with work queued; after a full run the queue is empty anyway, since run
            // has waited for each frame.
            if (m_stopping)
                return;
            const std::size_t index = m_todo.front();
            m_todo.pop_front();
            Slot& slot = m_slots[index];
            lock.unlock();
            const auto row = static_cast<std::size_t>(m_width) * 4;
            // The matte changes the pixels in place, so it has to come before the encoder reads
            // the same buffer.
            matte.apply(RgbaImage{slot.rgba.data(), m_width, m_height, row});
            // A failure is stored, not raised here; it surfaces when the writer reaches this
            // frame, so earlier frames are written first.
            slot.converted = encoder.encode(slot.rgba.data(), row, slot.encoded);
            lock.lock();
            slot.done = true;
            m_changed.notify_all();
        }
    }

    int m_width;
    int m_height;
    std::vector<Slot> m_slots;
    // Guards the three queues, the two flags, m_read_error and the finished state of queued slots.
    std::mutex m_mutex;
    // Shared by the reader, the workers and run, which wait for different things; notify_one could
    // wake a thread that has no use for the change.
    std::condition_variable m_changed;
    std::deque<std::size_t> m_free;
    // Frames in decode order, kept until written; m_todo holds those no worker has taken yet.
    std::deque<std::size_t> m_order;
    std::deque<std::size_t> m_todo;
    bool m_stopping = false;
    bool m_reading = true;
    Result<void> m_read_error;
    std::vector<std::jthread> m_workers;
    std::jthread m_reader;
};

} // namespace

Result<std::int64_t> cut_out_camera(const std::filesystem::path& input, const std::filesystem::path& output,
    const CutoutProgress& progress, CutoutOptions options)
{
    auto movie = ffmpeg::MovieFile::open(input);
    if (!movie)
        return std::unexpected(failure(movie.error().message()));
    // This message goes out without the failure prefix, unlike the other errors here.
    if (movie->video_streams().empty())
        return std::unexpected(CoreError::platform(no_camera_video_message));
    // A copy, because the movie is moved into the reader below while the stream's values are
    // needed to the end.
    const ffmpeg::VideoStreamInfo stream = movie->video_streams()[0];
    if (!usable(stream))
        return std::unexpected(failure("the camera video has no usable size or frame rate"));

    const auto model = read_person_model();
    if (!model)
        return std::unexpected(failure(model.error().message()));
    const auto segmenter = PersonSegmenter::load(*model);
    if (!segmenter)
        return std::unexpected(failure(segmenter.error().message()));

    auto reader = ffmpeg::VideoReader::open(std::move(*movie), 0,
        ffmpeg::VideoFormat{.pixel_format = ffmpeg::PixelFormat::Rgba, .width = stream.width, .height = stream.height});
    if (!reader)
        return std::unexpected(failure(reader.error().message()));

    // An explicit count is taken as given; otherwise one worker per available processor, at most
    // 8. Zero and negative counts both mean automatic.
    const int workers = options.workers > 0 ? options.workers : std::min(processors_available(), 8);
    const auto temporary_name = temporary_path(output);
    if (!temporary_name)
        return std::unexpected(temporary_name.error());
    // Declared before the writer, so on an early return the writer is destroyed first and the file
    // removed after it.
    TemporaryMovie temporary(*temporary_name);
    auto writer = ffmpeg::AlphaMovieWriter::create(temporary.path(),
        ffmpeg::AlphaMovieFormat{stream.width, stream.height, stream.time_base_num, stream.time_base_den,
            stream.frame_rate, workers});
    if (!writer)
        return std::unexpected(failure(writer.error().message()));

    // Below any real fraction, so the first frame is reported at once: 0 - (-1) is over 0.02. A 10
    // s movie then reports at steps of at least 0.2 s. Without a known duration the fraction stays
    // 0 and that first report is the only one.
    double last_reported = -1;
    const auto write = [&](const FramePipeline::Slot& slot) -> Result<void> {
        // A worker's encoding error comes out here, on the calling thread, and ends the run.
        PELLIX_TRY(slot.converted);
        PELLIX_TRY(writer->write_encoded(slot.encoded, slot.time.ticks));
        const double fraction = stream.duration_seconds > 0 ? slot.time.seconds / stream.duration_seconds : 0.0;
        if (fraction - last_reported >= 0.02) {
            last_reported = fraction;
            if (progress)
                progress(std::min(fraction, 1.0));
        }
        return {};
    };
    std::int64_t written = 0;
    {
        // Lives in its own scope, so the threads and frame buffers are gone before the movie is
        // finished.
        auto pipeline = FramePipeline::create(*segmenter, stream.width, stream.height, workers);
        if (!pipeline)
            return std::unexpected(failure(pipeline.error().message()));
        auto ran = (*pipeline)->run(*reader, write);
        if (!ran)
            return std::unexpected(failure(ran.error().message()));
        written = *ran;
    }
    // The movie must be complete before it is renamed; a failure here or an empty result leaves
    // the temporary file to its destructor.
    if (const auto finished = writer->finish(); !finished)
        return std::unexpected(failure(finished.error().message()));
    if (written == 0)
        return std::unexpected(failure("no frame could be processed"));
    PELLIX_TRY(temporary.replace(output));
    // The count written serves only the check for an empty result; callers get the estimate, 0
    // when the duration gives none.
    return estimated_frames(stream);
}

std::string camera_cutout_reply(const char* input, const char* output, pellix_progress_fn progress, void* context)
{
    const auto input_path = media::movie_path(input);
    const auto output_path = media::movie_path(output);
    if (!input_path || !output_path)
        return runtime::error_reply(media::invalid_path_message);
    // Adapts the C callback and its context. It runs on the thread that called this function,
    // since frames are written there, and a null callback is skipped.
    const CutoutProgress report = [progress, context](double fraction) {
        if (progress != nullptr)
            progress(fraction, context);
    };
    const auto frames = cut_out_camera(*input_path, *output_path, report);
    if (!frames)
        return runtime::error_reply(frames.error().message());
    pellix_core::json::Node::Object reply;
    reply.emplace_back("frames", pellix_core::json::Node::integer(frames.value()));
    return runtime::encode_reply(pellix_core::json::Node(std::move(reply)));
}

} // namespace pellix_bridge::vision
