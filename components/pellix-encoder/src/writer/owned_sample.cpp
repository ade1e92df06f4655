#include "writer/owned_sample.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace pellix_encoder::writer {

namespace {

using pellix_core::domain::TrackKind;

// Beyond any screen or camera; keeps the size arithmetic far from overflow.
constexpr int largest_side = 16'384;
// An area capture may hand rows of a whole, wider screen.
constexpr int largest_stride = largest_side * 4;
constexpr int most_channels = 8;
constexpr int highest_sample_rate = 384'000;
// Ten seconds of the richest audio accepted, far above any capture buffer.
constexpr int most_frames = highest_sample_rate * 10;
// As FFmpeg's own input buffers are padded (AV_INPUT_BUFFER_PADDING_SIZE).
constexpr std::size_t scaler_read_padding = 64;

struct PlaneShape {
    int row_bytes;
    int rows;
};

struct PictureLayout {
    int plane_count;
    std::array<PlaneShape, 3> planes;
};

// The planes of a picture format; none for an unknown format.
std::optional<PictureLayout> layout_of(int format, int width, int height)
{
    const int half_width = (width + 1) / 2;
    const int half_height = (height + 1) / 2;
    switch (format) {
    case PELLIX_PIX_NV12:
        return PictureLayout{2, {PlaneShape{width, height}, PlaneShape{half_width * 2, half_height}, PlaneShape{0, 0}}};
    case PELLIX_PIX_BGRA:
        return PictureLayout{1, {PlaneShape{width * 4, height}, PlaneShape{0, 0}, PlaneShape{0, 0}}};
    case PELLIX_PIX_YUV420P:
        return PictureLayout{
            3, {PlaneShape{width, height}, PlaneShape{half_width, half_height}, PlaneShape{half_width, half_height}}};
    default:
        return std::nullopt;
    }
}

// The producer's struct may be older than ours; it must at least reach the last field we read.
bool holds_all_fields(const pellix_sample& sample)
{
    return sample.struct_size >= offsetof(pellix_sample, audio_data) + sizeof(sample.audio_data);
}

bool copy_video(const pellix_sample& sample, OwnedSample& target)
{
    if (sample.media_type != PELLIX_MEDIA_VIDEO || sample.width <= 0 || sample.height <= 0 ||
        sample.width > largest_side || sample.height > largest_side)
        return false;
    const auto layout = layout_of(sample.pixel_format, sample.width, sample.height);
    if (!layout)
        return false;
    for (int plane = 0; plane < layout->plane_count; ++plane) {
        const PlaneShape shape = layout->planes[plane];
        const int stride = sample.strides[plane];
        if (sample.planes[plane] == nullptr || stride < shape.row_bytes || stride > largest_stride)
            return false;
        // The last row need not be padded out to the stride; the copy is, since swscale reads
        // whole vector widths past the end of a row.
        const std::size_t size = static_cast<std::size_t>(stride) * (shape.rows - 1) + shape.row_bytes;
        target.planes[plane].resize(size + scaler_read_padding);
        std::copy_n(sample.planes[plane], size, target.planes[plane].begin());
        target.strides[plane] = stride;
    }
    target.width = sample.width;
    target.height = sample.height;
    target.pixel_format = sample.pixel_format;
    target.plane_count = layout->plane_count;
    return true;
}

int bytes_per_sample(int format)
{
    switch (format) {
    case PELLIX_SAMPLE_F32:
        return 4;
    case PELLIX_SAMPLE_S16:
        return 2;
    default:
        return 0;
    }
}

bool copy_audio(const pellix_sample& sample, OwnedSample& target)
{
    const int width = bytes_per_sample(sample.sample_format);
    if (sample.media_type != PELLIX_MEDIA_AUDIO || width == 0 || sample.audio_data == nullptr || sample.channels <= 0 ||
        sample.channels > most_channels || sample.sample_rate <= 0 || sample.sample_rate > highest_sample_rate ||
        sample.frame_count <= 0 || sample.frame_count > most_frames)
        return false;
    const std::size_t size = static_cast<std::size_t>(sample.frame_count) * sample.channels * width;
    target.audio.resize(size);
    std::copy_n(sample.audio_data, size, target.audio.begin());
    target.sample_rate = sample.sample_rate;
    target.channels = sample.channels;
    target.sample_format = sample.sample_format;
    target.frame_count = sample.frame_count;
    return true;
}

} // namespace

void reserve_picture(OwnedSample& target, int width, int height)
{
    if (width <= 0 || height <= 0 || width > largest_side || height > largest_side)
        return;
    target.planes[0].resize(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 + scaler_read_padding);
}

bool copy_media(TrackKind kind, const pellix_sample& sample, OwnedSample& target)
{
    if (!holds_all_fields(sample))
        return false;
    target.kind = kind;
    return kind == TrackKind::Screen ? copy_video(sample, target) : copy_audio(sample, target);
}

} // namespace pellix_encoder::writer
