#pragma once

// The editor's masks on the screen layer: a blur that hides what is under a rounded rectangle, or
// a highlight that dims everything else. Each works on the layer as the masks before it left it.

#include <optional>

#include "compositor/canvas.hpp"
#include "compositor/geometry.hpp"
#include "compositor/overlays/region_blur.hpp"
#include "compositor/overlays/screen_mapping.hpp"
#include "export/job/export_job.hpp"

namespace pellix_bridge::compositor::overlays {

// The canvas rectangle of a mask given in source fractions, within `within`; none when it is not
// finite or the two do not overlap.
std::optional<Rect> mask_area(const ScreenMapping& mapping, const exporting::job::JobStyle::Crop& rect, const Rect& within);

// The rounded corner of a mask's shape.
double mask_radius(const Rect& area);

// Inside `area`'s rounded shape, the picture blurred with a Gaussian of `sigma` at `opacity`; only
// the pixels within `shown` (canvas coordinates) change, when given.
void blur_inside(PlacedImage& target, const Rect& area, double sigma, double opacity, RegionBlur& blur,
    const std::optional<Rect>& shown = std::nullopt);

// Outside `area`'s rounded shape, the picture darkened by 55 % of `opacity`.
void dim_outside(PlacedImage& target, const Rect& area, double opacity);

} // namespace pellix_bridge::compositor::overlays
