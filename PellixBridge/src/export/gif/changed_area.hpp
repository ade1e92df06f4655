#pragma once

// The smallest rectangle outside which two canvases of one size have the same pixels. A GIF frame
// that leaves the frame before it in place need only carry that rectangle.

#include <optional>

#include "compositor/canvas.hpp"
#include "export/gif/palette_quantizer.hpp"

namespace pellix_bridge::exporting::gif {

// None when every pixel is the same; the whole of `current` when the sizes differ.
std::optional<Area> changed_area(const compositor::Canvas& previous, const compositor::Canvas& current);

} // namespace pellix_bridge::exporting::gif
