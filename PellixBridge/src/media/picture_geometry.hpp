#pragma once

// Scaling and turning decoded pictures for the converted copies of pictures.

#include "platform/pictures/picture.hpp"

namespace pellix_bridge::media {

using platform::pictures::Picture;
using platform::pictures::PictureSize;

// The size with its longer side at most `max_side` (> 0), the shape kept and each side rounded to
// the nearest pixel, at least 1; the size itself when it is already within.
PictureSize fitted_size(PictureSize size, int max_side);

// `picture` resampled to `size` with a Lanczos-3 filter, widened to the scale when shrinking so
// that nothing aliases.
Picture lanczos_scaled(const Picture& picture, PictureSize size);

// The picture as it is meant to be seen, for an EXIF orientation 1 to 8 (any other value is 1):
// 6 turns it a quarter clockwise, 8 a quarter counter-clockwise, 3 half a turn, and 2, 4, 5, 7
// mirror it as well.
Picture upright(Picture picture, int orientation);

} // namespace pellix_bridge::media
