/*
 * Runs mono samples through a libavfilter noise filter and hides the filter's delay, so that the
 * output lines up with the input and is as long. The inner graph pushes samples in and collects
 * whatever comes out; the outer class drops the first samples, as many as the latency, and caps
 * the rest at the number put in. The latency is measured with an impulse on a separate graph and
 * remembered per filter. Call process() for each block in order, then finish() once for the tail;
 * output may lag behind input in between.
 */
#include "mixer/noise_reducer.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "platform/ffmpeg/av_error.hpp"
#include "platform/ffmpeg/handles.hpp"

namespace pellix_bridge::mixer {

namespace ffmpeg = platform::ffmpeg;
using pellix_core::CoreError;
using pellix_core::Result;

namespace {

constexpr int rate = 48'000;

// Freeing the graph also frees the filters in it, which is why the source and sink below are plain
// pointers.
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using FilterGraph = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;

CoreError stalled() { return CoreError::platform("voice isolation failed"); }

} // namespace

// The filter chain with its two ends; the filters belong to the graph.
struct NoiseReducer::Graph {
    FilterGraph graph;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    // Shared by both directions: push() fills it and releases it again before drain() receives
    // output into it.
    ffmpeg::Frame frame;
    // Time stamp of the next input frame, counted in samples because the source's time base is
    // 1/48000.
    std::int64_t next_pts = 0;
    // Counts pushes in a row that gave no output; a single sample coming out sets it back to zero.
    int pushes_without_output = 0;
    // Set by the empty push, after which the graph takes no more input and finish() has nothing
    // left to do.
    bool ended = false;

    static Result<std::unique_ptr<Graph>> create(const NoiseFilter& filter);

    // Pushes samples (none: the end of the stream) and appends every sample the sink gives.
    Result<void> push(std::span<const float> samples, std::vector<float>& out);
    // Appends what the sink has ready and gives the number of samples gained, which push() uses to
    // notice a stalled filter.
    Result<std::size_t> drain(std::vector<float>& out);
};

// Builds source, noise filter, format converter and sink, then links and configures them. On any
// failure the partly built graph goes with its owner.
Result<std::unique_ptr<NoiseReducer::Graph>> NoiseReducer::Graph::create(const NoiseFilter& filter)
{
    const AVFilter* reducer = avfilter_get_by_name(filter.name.c_str());
    if (reducer == nullptr)
        return std::unexpected(CoreError::platform("noise reduction is not available"));
    auto result = std::make_unique<Graph>();
    result->graph.reset(avfilter_graph_alloc());
    result->frame.reset(av_frame_alloc());
    if (!result->graph || !result->frame)
        return std::unexpected(CoreError::platform("avfilter_graph_alloc: out of memory"));
    // One thread: the mixer runs its stages one after another and the filter is cheap.
    result->graph->nb_threads = 1;

    AVFilterGraph* graph = result->graph.get();
    // Declares exactly the frames push() makes: mono 32-bit floats at 48 kHz.
    auto source_arguments = fmt::format("time_base=1/{0}:sample_rate={0}:sample_fmt=flt:channel_layout=mono", rate);
    int code = avfilter_graph_create_filter(
        &result->source, avfilter_get_by_name("abuffer"), "in", source_arguments.c_str(), nullptr, graph);
    if (code < 0)
        return std::unexpected(ffmpeg::call_failure("avfilter_graph_create_filter(abuffer)", code));
    AVFilterContext* middle = nullptr;
    code = avfilter_graph_create_filter(&middle, reducer, "reducer", filter.arguments.c_str(), nullptr, graph);
    if (code < 0)
        return std::unexpected(ffmpeg::call_failure(fmt::format("avfilter_graph_create_filter({})", filter.name), code));
    // The sink insists on the working format, so any filter's output comes back as mono floats.
    AVFilterContext* format = nullptr;
    auto format_arguments = fmt::format("sample_fmts=flt:sample_rates={}:channel_layouts=mono", rate);
    code = avfilter_graph_create_filter(
        &format, avfilter_get_by_name("aformat"), "format", format_arguments.c_str(), nullptr, graph);
    if (code < 0)
        return std::unexpected(ffmpeg::call_failure("avfilter_graph_create_filter(aformat)", code));
    code = avfilter_graph_create_filter(&result->sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph);
    if (code < 0)
        return std::unexpected(ffmpeg::call_failure("avfilter_graph_create_filter(abuffersink)", code));
    if ((code = avfilter_link(result->source, 0, middle, 0)) < 0 || (code = avfilter_link(middle, 0, format, 0)) < 0
        || (code = avfilter_link(format, 0, result->sink, 0)) < 0)
        return std::unexpected(ffmpeg::call_failure("avfilter_link", code));
    // Comes after linking, since it checks the links and settles the formats between the filters;
    // no frame can pass before it.
    if ((code = avfilter_graph_config(graph, nullptr)) < 0)
        return std::unexpected(ffmpeg::call_failure("avfilter_graph_config", code));
    return result;
}

Result<std::size_t> NoiseReducer::Graph::drain(std::vector<float>& out)
{
    std::size_t gained = 0;
    while (true) {
        int code = av_buffersink_get_frame(sink, frame.get());
        // Neither is a failure: the first means the filter wants more input, the second that the
        // stream has ended.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return gained;
        if (code < 0)
            return std::unexpected(ffmpeg::call_failure("av_buffersink_get_frame", code));
        const auto* samples = reinterpret_cast<const float*>(frame->extended_data[0]);
        out.insert(out.end(), samples, samples + frame->nb_samples);
        gained += static_cast<std::size_t>(frame->nb_samples);
        // The frame must be released before the sink fills it again, or its buffer would leak.
        av_frame_unref(frame.get());
    }
}

Result<void> NoiseReducer::Graph::push(std::span<const float> samples, std::vector<float>& out)
{
    int code = 0;
    if (samples.empty()) {
        ended = true;
        // A null frame tells the source that the stream has ended, so that the filters give up
        // what they still hold.
        code = av_buffersrc_add_frame_flags(source, nullptr, 0);
    } else {
        frame->format = AV_SAMPLE_FMT_FLT;
        frame->sample_rate = rate;
        frame->nb_samples = static_cast<int>(samples.size());
        frame->pts = next_pts;
        av_channel_layout_default(&frame->ch_layout, 1);
        if ((code = av_frame_get_buffer(frame.get(), 0)) < 0)
            return std::unexpected(ffmpeg::call_failure("av_frame_get_buffer", code));
        auto* data = reinterpret_cast<float*>(frame->extended_data[0]);
        // NaN and infinity become silence, because a filter that carries state could spread one
        // bad sample over everything after it.
        std::transform(samples.begin(), samples.end(), data, [](float x) { return std::isfinite(x) ? x : 0.0f; });
        next_pts += frame->nb_samples;
        code = av_buffersrc_add_frame_flags(source, frame.get(), 0);
        // On success the source has already taken the data and this does nothing; on failure it
        // releases the buffer.
        av_frame_unref(frame.get());
    }
    if (code < 0)
        return std::unexpected(ffmpeg::call_failure("av_buffersrc_add_frame_flags", code));
    auto gained = drain(out);
    if (!gained)
        return std::unexpected(gained.error());
    // A filter that keeps taking samples and gives none back would hold the export for ever.
    pushes_without_output = *gained == 0 ? pushes_without_output + 1 : 0;
    // The ending push is exempt, as a filter with nothing held back rightly gives no output then.
    if (!ended && pushes_without_output >= noise_stalled_pushes)
        return std::unexpected(stalled());
    return {};
}

namespace {

// Pushes an impulse through a fresh graph and finds where it comes out.
Result<std::size_t> measure_latency(const NoiseFilter& filter)
{
    // A graph of its own, so that the impulse leaves no trace in the one that cleans the track.
    auto graph = PELLIX_TRY(NoiseReducer::Graph::create(filter));
    constexpr std::size_t length = 2 * rate;
    // The impulse comes after a second of silence, which gives the filter time to settle, and a
    // second follows in which the response can come out.
    constexpr std::size_t impulse_at = rate;
    std::vector<float> input(length, 0.0f);
    input[impulse_at] = 1.0f;
    std::vector<float> output;
    for (std::size_t start = 0; start < length; start += noise_push_frames) {
        auto piece = std::span(input).subspan(start, std::min(noise_push_frames, length - start));
        PELLIX_TRY(graph->push(piece, output));
    }
    PELLIX_TRY(graph->push({}, output));
    // Compared by magnitude, since a filter may turn the impulse's sign around.
    auto peak = std::max_element(output.begin(), output.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    // No output, pure silence or a peak earlier than the impulse gives no usable delay, so
    // creating the reducer fails.
    if (peak == output.end() || *peak == 0.0f || static_cast<std::size_t>(peak - output.begin()) < impulse_at)
        return std::unexpected(stalled());
    // A peak at sample 48,480 for the impulse at 48,000 means a latency of 480.
    return static_cast<std::size_t>(peak - output.begin()) - impulse_at;
}

// Measures each pair of filter name and arguments once per process. A failed measurement is not
// stored, so the next call tries again.
Result<std::size_t> latency_of(const NoiseFilter& filter)
{
    static std::mutex lock;
    static std::map<std::pair<std::string, std::string>, std::size_t> measured;
    // Held during the measurement too, so that a second thread asking for the same filter waits
    // for the result instead of measuring again.
    std::lock_guard guard(lock);
    auto key = std::pair(filter.name, filter.arguments);
    if (auto found = measured.find(key); found != measured.end())
        return found->second;
    auto latency = PELLIX_TRY(measure_latency(filter));
    measured.emplace(key, latency);
    return latency;
}

} // namespace

NoiseReducer::NoiseReducer(std::unique_ptr<Graph> graph, std::size_t latency)
    : m_graph(std::move(graph))
    , m_latency(latency)
{
}

NoiseReducer::NoiseReducer(NoiseReducer&&) noexcept = default;
NoiseReducer& NoiseReducer::operator=(NoiseReducer&&) noexcept = default;
NoiseReducer::~NoiseReducer() = default;

Result<NoiseReducer> NoiseReducer::create(const NoiseFilter& filter)
{
    auto graph = PELLIX_TRY(Graph::create(filter));
    // The graph made above is not used for measuring, so it meets the track's first sample in its
    // starting state.
    auto latency = PELLIX_TRY(latency_of(filter));
    return NoiseReducer(std::move(graph), latency);
}

// Takes the filter's raw output and passes on the part that belongs to the track. With a latency
// of 480, a first output of 960 samples loses 480 and keeps 480; later ones are kept whole as long
// as there is room.
void NoiseReducer::deliver(std::span<const float> cleaned, std::vector<float>& out)
{
    // The subtraction cannot wrap, because the dropped count never grows beyond the latency.
    std::size_t skip = std::min(cleaned.size(), m_latency - m_dropped);
    m_dropped += skip;
    auto kept = cleaned.subspan(skip);
    // Never more than went in: the zeros pushed after the end only carry the tail out.
    auto room = static_cast<std::size_t>(m_samples_in - m_samples_out);
    kept = kept.first(std::min(kept.size(), room));
    out.insert(out.end(), kept.begin(), kept.end());
    m_samples_out += kept.size();
}

Result<void> NoiseReducer::push(std::span<const float> samples, std::vector<float>& out)
{
    std::vector<float> raw;
    PELLIX_TRY(m_graph->push(samples, raw));
    deliver(raw, out);
    return {};
}

// May give fewer samples than it took, or none, while the latency is being skipped; the missing
// ones come with later calls or from finish().
Result<std::vector<float>> NoiseReducer::process(std::span<const float> samples)
{
    std::vector<float> out;
    // An empty block makes no push at all. That matters, because an empty push would end the
    // stream.
    for (std::size_t start = 0; start < samples.size(); start += noise_push_frames) {
        auto piece = samples.subspan(start, std::min(noise_push_frames, samples.size() - start));
        // Counted before the push, since deliver() lets out no more than this count allows.
        m_samples_in += piece.size();
        PELLIX_TRY(push(piece, out));
    }
    return out;
}

// Pushes as many zeros as the latency, then ends the stream and evens out the length. A second
// call returns nothing.
Result<std::vector<float>> NoiseReducer::finish()
{
    std::vector<float> out;
    if (m_graph->ended)
        return out;
    // At least one element, even though a latency of zero skips the loop below.
    std::vector<float> zeros(std::min(noise_push_frames, std::max<std::size_t>(m_latency, 1)), 0.0f);
    for (std::size_t left = m_latency; left > 0;) {
        auto piece = std::span<const float>(zeros).first(std::min(left, zeros.size()));
        // These zeros are not added to the input count. With a latency of 480 and 48,000 samples
        // in, a filter that answers sample for sample has delivered 47,520, and the zeros bring
        // out the other 480.
        PELLIX_TRY(push(piece, out));
        left -= piece.size();
    }
    // Even when the zeros were enough, this marks the graph as ended; a filter that works in
    // larger blocks releases its last one here.
    PELLIX_TRY(push({}, out));
    // A filter that swallowed its tail still leaves the track as long as it was.
    out.resize(out.size() + static_cast<std::size_t>(m_samples_in - m_samples_out), 0.0f);
    m_samples_out = m_samples_in;
    return out;
}

} // namespace pellix_bridge::mixer
