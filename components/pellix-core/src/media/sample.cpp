/*
 * Builds the sample records for one video picture or one chunk of audio: each builder takes a
 * zeroed record with the common fields set from ready_sample, then adds its own medium's fields,
 * so those of the other medium stay zero.
 */
#include "pellix_core/media/sample.hpp"

#include "pellix_core/time/host_clock.hpp"

namespace pellix_core::media {
namespace {

pellix_sample ready_sample(std::int32_t media_type, pellix_time pts)
{
    pellix_sample sample{};
    sample.struct_size = sizeof(pellix_sample);
    sample.valid = 1;
    sample.data_ready = 1;
    sample.media_type = media_type;
    sample.pts = pts;
    // Decode time equals presentation time, as samples made here carry no reordering.
    sample.dts = pts;
    return sample;
}

} // namespace

pellix_sample video_sample(pellix_time pts, const VideoPicture& picture, pellix_time duration)
{
    pellix_sample sample = ready_sample(PELLIX_MEDIA_VIDEO, pts);
    sample.duration = duration;
    sample.width = picture.width;
    sample.height = picture.height;
    sample.pixel_format = picture.pixel_format;
    for (std::size_t plane = 0; plane < picture.planes.size(); ++plane) {
        sample.planes[plane] = picture.planes[plane];
        sample.strides[plane] = picture.strides[plane];
    }
    return sample;
}

pellix_sample audio_sample(pellix_time pts, const AudioChunk& chunk)
{
    pellix_sample sample = ready_sample(PELLIX_MEDIA_AUDIO, pts);
    // Without a positive rate the duration stays zeroed, which also avoids dividing by zero. For
    // example, 1,024 frames at 48,000 Hz last 21,333,333 ns.
    if (chunk.sample_rate > 0)
        sample.duration = time::time_of_ns(std::int64_t{chunk.frame_count} * 1'000'000'000 / chunk.sample_rate);
    sample.sample_rate = chunk.sample_rate;
    sample.channels = chunk.channels;
    sample.sample_format = chunk.sample_format;
    sample.frame_count = chunk.frame_count;
    sample.audio_data = chunk.data;
    return sample;
}

} // namespace pellix_core::media
