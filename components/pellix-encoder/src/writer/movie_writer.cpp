/*
 * Records captured pictures and sound into one movie file, with one encoder thread for video and
 * another shared by the audio tracks. create builds the tracks against the muxer, start opens the
 * file and launches the threads, and append copies each borrowed sample into the queue of its
 * lane, whose thread encodes and writes it. finish sends the end time through the queues, waits
 * for the lanes to drain and then ends the movie. The threads share the muxer, the atomic counters
 * and the first failure; start, append and finish also use unguarded fields, so their calls must
 * not overlap.
 */
#include "pellix_encoder/writer/movie_writer.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "pellix_core/json/utf8.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "writer/audio_track.hpp"
#include "writer/muxer.hpp"
#include "writer/sample_queue.hpp"
#include "writer/video_track.hpp"

namespace pellix_encoder::writer {

namespace {

using pellix_core::CoreError;
using pellix_core::Result;
namespace log = pellix_core::log;

constexpr std::string_view log_target = "pellix_encoder::writer";
// One budget for both lanes together: finish turns it into a single deadline before it waits for
// the first.
constexpr auto finish_bound = std::chrono::seconds(60);
// About a quarter of a second of frames at 30 fps; a deeper queue only delays the drops and
// lengthens the drain at finish.
constexpr std::size_t video_queue_depth = 8;
// Capture buffers of 10 ms; two seconds of them (under 1 MB of stereo floats). The audio tracks
// have an encoder thread of their own, which a late picture never holds up, so the queue only has
// to cover the stretches in which a machine busy with other work does not run that thread.
constexpr std::size_t audio_queue_depth = 200;

// Both sides count here, hence the atomics: append raises dropped on the caller's thread, while
// the encoder thread raises either counter and moves counts between them in flush.
struct Input {
    TrackKind kind;
    std::unique_ptr<EncodedTrack> track;
    std::atomic<std::uint64_t> appended{0};
    std::atomic<std::uint64_t> dropped{0};
};

// What an encoder thread reports when it is done with its tracks.
struct Completion {
    std::optional<std::string> failure;
};

bool is_audio(TrackKind kind)
{
    return kind != TrackKind::Screen;
}

// The tracks of one encoder thread, with what it is given to do and how it ends.
struct Lane {
    // The depths are indexed by the numeric value of TrackKind. A track that belongs to the other
    // lane gets depth 0, so this queue never hands out a slot for it.
    explicit Lane(std::array<std::size_t, 3> depths)
        : queue(depths)
    {
    }

    SampleQueue queue;
    std::vector<Input*> inputs;
    std::thread thread; // owner side
    // Fulfilled only on the Finish path of run; a lane that is stopped leaves it unset, so nothing
    // may wait on it after stop_lanes.
    std::promise<Completion> completion;
};

void remove_file(const std::filesystem::path& path)
{
    // Only a file: a directory at the path is never removed.
    ::unlink(path.c_str());
}

// C file calls end a path at its first zero byte, so a path that contains one would name a
// different file.
bool usable_path(const std::filesystem::path& path)
{
    const std::string& native = path.native();
    return !native.empty() && native.find('\0') == std::string::npos;
}

} // namespace

// The encoder threads hold a pointer to this object and the lanes hold raw pointers into inputs.
// It must therefore stay at one address and outlive both threads, which is why the writer keeps it
// on the heap and joins before releasing it.
struct MovieWriter::State {
    State(std::filesystem::path output, Muxer output_muxer, FailureHandler handler)
        : path(std::move(output))
        , muxer(std::move(output_muxer))
        , on_failure(std::move(handler))
        , video({video_queue_depth, 0, 0})
        , audio({0, audio_queue_depth, audio_queue_depth})
    {
    }

    std::filesystem::path path;
    Muxer muxer; // written by both encoder threads once started, under its own lock
    std::vector<std::unique_ptr<Input>> inputs;
    FailureHandler on_failure;
    // The video track's encoder thread, and the audio tracks': sound is encoded and written while
    // a picture is being encoded, so a video encoder that falls behind drops only frames.
    Lane video;
    Lane audio;

    // Owner side.
    std::optional<std::int64_t> start_ns;
    // Set by the first finish and never cleared, so a writer records one movie at most.
    bool finishing = false;

    // Set once by the encoder thread that failed first; the owner reads it to stop accepting
    // samples, the other thread to stop writing.
    std::atomic<bool> failed{false};
    std::mutex failure_mutex;
    std::optional<std::string> failure; // guarded by failure_mutex

    Lane& lane_of(TrackKind kind) { return is_audio(kind) ? audio : video; }
    std::array<Lane*, 2> lanes() { return {&video, &audio}; }

    // Null when the movie has no track of that kind. The list does not change after create, so any
    // thread may search it without a lock.
    Input* input_of(TrackKind kind) const
    {
        for (auto& input : inputs)
            if (input->kind == kind)
                return input.get();
        return nullptr;
    }

    // Can turn false again during finish, when flush takes back samples that fell past the end.
    bool wrote_any() const
    {
        return std::ranges::any_of(inputs, [](const auto& input) { return input->appended.load() > 0; });
    }

    Result<void> start_lanes();
    void stop_lanes();
    void run(Lane& lane);
    void process(const OwnedSample& sample, std::optional<std::int64_t> end_ns);
    void fail(std::string detail);
    Completion flush(Lane& lane, std::int64_t end_ns);
    Completion complete(const std::vector<Completion>& lanes);
    std::optional<std::string> failure_text();
    void log_drops() const;
    WrittenTracks written_tracks() const;
};

Result<void> MovieWriter::State::start_lanes()
{
    for (Lane* lane : lanes()) {
        if (lane->inputs.empty())
            continue;
        try {
            // The lane is captured as a pointer by value, since the loop variable is gone by the
            // time the thread runs.
            lane->thread = std::thread([this, lane] { run(*lane); });
        } catch (const std::system_error& error) {
            // If the second thread cannot be created, the first is already running and has to be
            // joined before the error goes back.
            stop_lanes();
            return std::unexpected(CoreError::platform(error.what()));
        }
    }
    return {};
}

// Leaves the queued samples; the file is closed as it stands.
void MovieWriter::State::stop_lanes()
{
    for (Lane* lane : lanes()) {
        // Skips lanes that never had a track or that finish has already joined, so this can run
        // after a complete finish as well.
        if (!lane->thread.joinable())
            continue;
        lane->queue.stop();
        // Joining comes before the muxer is closed, so no lane is still writing then. The wait
        // lasts as long as the sample or flush the thread is busy with.
        lane->thread.join();
    }
    muxer.close();
}

void MovieWriter::State::run(Lane& lane)
{
    for (;;) {
        auto next = lane.queue.pop();
        switch (next.what) {
        case SampleQueue::Next::What::Stop:
            return;
        case SampleQueue::Next::What::Finish:
            // Finish arrives only once the queue is empty, so the flush follows the last queued
            // sample. The thread then ends, and the promise is set just once.
            lane.completion.set_value(flush(lane, *next.end_ns));
            return;
        case SampleQueue::Next::What::Sample:
            // end_ns is empty while recording and set once finish was called, so samples still
            // queued at that moment are written with the end known.
            process(*next.sample, next.end_ns);
            lane.queue.recycle(std::move(next.sample));
            break;
        }
    }
}

void MovieWriter::State::process(const OwnedSample& sample, std::optional<std::int64_t> end_ns)
{
    Input& input = *input_of(sample.kind);
    // After a failure the lane keeps taking samples and counts them as dropped, which returns
    // their slots to the queue.
    if (failed.load()) {
        ++input.dropped;
        return;
    }
    const auto written = input.track->write(sample, end_ns, muxer);
    if (!written) {
        ++input.dropped;
        fail(written.error().message());
        return;
    }
    // A successful write can still report that the sample did not go in; that counts as a drop,
    // not as a failure.
    ++(*written ? input.appended : input.dropped);
}

// Only the first failure counts: the other thread's writes fail after it because the file is
// closed, which says nothing new.
void MovieWriter::State::fail(std::string detail)
{
    {
        const std::lock_guard lock(failure_mutex);
        if (failure)
            return;
        failure = std::move(detail);
    }
    // Raised after the text is stored, so a thread that sees the flag also finds the reason.
    failed.store(true);
    const std::optional<std::string> text = failure_text();
    log::warn(log_target, "writing failed", {{"err", *text}});
    // Called on an encoder thread with failure_mutex released. The handler must not destroy the
    // writer, because the destructor joins this very thread.
    if (on_failure)
        on_failure(error_text("writing failed", *text, path));
}

std::optional<std::string> MovieWriter::State::failure_text()
{
    const std::lock_guard lock(failure_mutex);
    return failure;
}

// On the lane's thread: drains its encoders, unless the movie cannot be ended anyway.
Completion MovieWriter::State::flush(Lane& lane, std::int64_t end_ns)
{
    if (failed.load())
        return Completion{};
    // An error here travels in the Completion and does not go through fail, so finish reports it
    // and on_failure is not called.
    for (Input* input : lane.inputs) {
        const auto flushed = input->track->flush(end_ns, muxer);
        if (!flushed)
            return Completion{flushed.error().message()};
        // Samples counted as appended may turn out to lie past the end and move to dropped: 100
        // appended with 3 left out become 97. The min keeps the unsigned counter from wrapping
        // below zero.
        const std::uint64_t left_out = std::min(input->track->left_out_past_end(), input->appended.load());
        input->appended -= left_out;
        input->dropped += left_out;
    }
    return Completion{};
}

// On the owner's thread, once both lanes are done: ends the movie.
Completion MovieWriter::State::complete(const std::vector<Completion>& lanes)
{
    // With no failure and nothing written the returned text is empty; finish recognises that case
    // through wrote_any.
    if (failed.load() || !wrote_any()) {
        muxer.close();
        return Completion{failure_text()};
    }
    // Lanes come in the order video, audio, so the video failure is the one reported when both
    // have one.
    for (const Completion& lane : lanes) {
        if (lane.failure) {
            muxer.close();
            return lane;
        }
    }
    // Reached only when both lanes flushed cleanly, since the index must follow the last packet.
    const auto finished = muxer.finish();
    if (!finished)
        return Completion{finished.error().message()};
    return Completion{};
}

void MovieWriter::State::log_drops() const
{
    for (const auto& input : inputs) {
        const std::uint64_t dropped = input->dropped.load();
        if (dropped > 0)
            log::debug(log_target, "dropped samples",
                {{"track", std::string(to_string(input->kind))}, {"dropped", std::to_string(dropped)}});
    }
}

WrittenTracks MovieWriter::State::written_tracks() const
{
    WrittenTracks tracks;
    for (const auto& input : inputs) {
        const bool written = input->appended.load() > 0;
        switch (input->kind) {
        case TrackKind::Screen:
            tracks.screen = written;
            break;
        case TrackKind::SystemAudio:
            tracks.system_audio = written;
            break;
        case TrackKind::Microphone:
            tracks.microphone = written;
            break;
        }
    }
    return tracks;
}

MovieWriter::MovieWriter(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

MovieWriter::~MovieWriter()
{
    // start_ns is set only once the threads run. A std::thread destroyed while joinable terminates
    // the process, so this also covers a finish that timed out or was never called.
    if (m_state->start_ns)
        m_state->stop_lanes();
}

std::string MovieWriter::error_text(
    std::string_view message, std::string_view detail, const std::filesystem::path& path)
{
    return fmt::format("{}: {} ({})", message, detail, pellix_core::json::repair_utf8(path.native()));
}

Result<std::unique_ptr<MovieWriter>> MovieWriter::create(const std::filesystem::path& path,
    std::optional<VideoSettings> video, pellix_core::domain::capture::AudioTracks audio, FailureHandler on_failure)
{
    remove_file(path);
    if (!usable_path(path))
        return std::unexpected(CoreError::platform("invalid output path"));
    auto muxer = PELLIX_TRY(Muxer::create());
    auto state = std::make_unique<State>(path, std::move(muxer), std::move(on_failure));

    // Logs the encoder's own reason and returns a general message that names only the track.
    const auto add = [&state](TrackKind kind, Result<std::unique_ptr<EncodedTrack>> track) -> Result<void> {
        if (!track) {
            log::debug(log_target, "encoder refused its settings",
                {{"track", std::string(to_string(kind))}, {"err", track.error().message()}});
            return std::unexpected(
                CoreError::platform(fmt::format("writer rejected the {} settings", to_string(kind))));
        }
        auto input = std::make_unique<Input>();
        input->kind = kind;
        input->track = std::move(*track);
        // The raw pointer is taken before ownership moves on the next line, which leaves input
        // empty. It stays valid as the vector grows, because each Input has its own allocation.
        state->lane_of(kind).inputs.push_back(input.get());
        state->inputs.push_back(std::move(input));
        return {};
    };
    // Tracks are built here and not in start, because FFmpeg needs every stream to exist before
    // the header is written.
    if (video) {
        PELLIX_TRY(add(TrackKind::Screen, VideoTrack::create(*video, state->muxer)));
        state->video.queue.prepare_pictures(
            TrackKind::Screen, static_cast<int>(video->width), static_cast<int>(video->height));
    }
    if (audio.system_audio)
        PELLIX_TRY(add(TrackKind::SystemAudio, AudioTrack::create(system_audio_settings, state->muxer)));
    if (audio.microphone)
        PELLIX_TRY(add(TrackKind::Microphone, AudioTrack::create(microphone_settings, state->muxer)));
    if (state->inputs.empty())
        return std::unexpected(CoreError::invalid_input("nothing to record"));
    return std::unique_ptr<MovieWriter>(new MovieWriter(std::move(state)));
}

Result<void> MovieWriter::start(std::int64_t start_ns)
{
    State& state = *m_state;
    // Also refuses a start after finish, even when the writer never started.
    if (state.start_ns || state.finishing)
        return std::unexpected(
            CoreError::platform(error_text("could not start writing", "already started", state.path)));
    const auto opened = state.muxer.open(state.path.native());
    if (!opened)
        return std::unexpected(
            CoreError::platform(error_text("could not start writing", opened.error().message(), state.path)));
    const auto started = state.start_lanes();
    if (!started)
        return std::unexpected(
            CoreError::platform(error_text("could not start writing", started.error().message(), state.path)));
    // Set last: until then append ignores samples, so none is queued before the file is open and
    // the threads run.
    state.start_ns = start_ns;
    return {};
}

void MovieWriter::append(TrackKind kind, const pellix_sample& sample, std::int64_t offset_ns)
{
    State& state = *m_state;
    if (!state.start_ns || state.finishing || state.failed.load())
        return;
    Input* input = state.input_of(kind);
    // Samples ignored up to here count in neither counter; from here on, one that cannot be queued
    // counts as dropped.
    if (input == nullptr || sample.valid == 0 || sample.data_ready == 0)
        return;
    const auto presented = pellix_core::time::media_time_ns(sample.pts);
    std::int64_t time_ns = 0;
    // Movie time is the presentation time less the offset less the start: 10.5 s with an offset of
    // 2 s and a start at 8 s gives 0.5 s. An overflow in either step drops the sample.
    if (!presented || __builtin_sub_overflow(*presented, offset_ns, &time_ns) ||
        __builtin_sub_overflow(time_ns, *state.start_ns, &time_ns)) {
        ++input->dropped;
        return;
    }
    SampleQueue& queue = state.lane_of(kind).queue;
    // Never waits for the encoder: when the track's slots are all in use the sample is dropped, so
    // the capture thread is not held up.
    auto slot = queue.acquire(kind);
    if (!slot) {
        ++input->dropped;
        return;
    }
    if (!copy_media(kind, sample, *slot)) {
        // The slot has to go back even though nothing was queued, or the track would lose one slot
        // of its depth for good.
        queue.recycle(std::move(slot));
        ++input->dropped;
        return;
    }
    // Must precede push, after which the slot belongs to the encoder thread.
    slot->time_ns = time_ns;
    queue.push(std::move(slot));
}

Result<WrittenTracks> MovieWriter::finish(std::int64_t end_ns)
{
    State& state = *m_state;
    if (state.finishing)
        return std::unexpected(CoreError::platform(error_text("finishing failed", "already finished", state.path)));
    state.finishing = true;
    if (!state.start_ns) {
        state.log_drops();
        // A start that failed after opening the file has left one behind.
        remove_file(state.path);
        return std::unexpected(CoreError::platform("no audio or video was captured"));
    }

    std::int64_t end_on_timeline = 0;
    // The difference can overflow only when the two signs differ, so the sign of end_ns tells the
    // direction: a negative end clamps to the minimum, any other to the maximum.
    if (__builtin_sub_overflow(end_ns, *state.start_ns, &end_on_timeline))
        end_on_timeline =
            end_ns < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    const auto deadline = std::chrono::steady_clock::now() + finish_bound;
    std::vector<std::pair<Lane*, std::future<Completion>>> finishing;
    // Every lane is told to finish before any is waited for, so they drain side by side.
    for (Lane* lane : state.lanes()) {
        if (!lane->thread.joinable())
            continue;
        finishing.emplace_back(lane, lane->completion.get_future());
        lane->queue.finish(end_on_timeline);
    }
    std::vector<Completion> lanes;
    for (auto& [lane, completed] : finishing) {
        // On a timeout the threads are left running and the file stays; the destructor stops and
        // joins them.
        if (completed.wait_until(deadline) != std::future_status::ready) {
            state.log_drops();
            return std::unexpected(CoreError::platform("timed out finishing the recording"));
        }
        lanes.push_back(completed.get());
        lane->thread.join();
    }
    // Both threads are joined by now, so the trailer cannot race with a packet and the counters
    // are final.
    const Completion completion = state.complete(lanes);

    state.log_drops();
    const WrittenTracks tracks = state.written_tracks();
    // Checked before the failure, so a movie without a single sample is removed and reported as
    // empty even if writing failed.
    if (!state.wrote_any()) {
        remove_file(state.path);
        return std::unexpected(CoreError::platform("no audio or video was captured"));
    }
    // The file is kept here, since samples did reach it before the failure.
    if (completion.failure)
        return std::unexpected(CoreError::platform(error_text("finishing failed", *completion.failure, state.path)));
    return tracks;
}

TrackCounts MovieWriter::counts(TrackKind kind) const
{
    // Reads only atomics and the fixed track list, so it may be called while the lanes run. The
    // two numbers are loaded separately and may be a moment apart.
    const Input* input = m_state->input_of(kind);
    if (input == nullptr)
        return {};
    return TrackCounts{input->appended.load(), input->dropped.load()};
}

} // namespace pellix_encoder::writer
