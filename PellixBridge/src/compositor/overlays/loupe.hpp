#pragma once

// The magnifying lens over the point the back end chose. The lens shows the recorded frame
// resampled afresh at the lens's scale, with the blur masks applied to it and nothing from
// outside the crop: magnifying never undoes a redaction or a crop. The rings and the cursor are
// not in it (they are drawn on the layer, not on the recording).

#include <map>

#include "compositor/canvas.hpp"
#include "compositor/overlays/region_blur.hpp"
#include "compositor/overlays/screen_mapping.hpp"
#include "compositor/planar_image.hpp"
#include "compositor/screen_scaler.hpp"
#include "export/job/export_job.hpp"

namespace pellix_bridge::compositor::overlays {

// The lens's strength, 0 to 1: none for a magnification that is absent, not finite or at most
// 1.004, full from 1.4 up.
std::optional<double> loupe_strength(std::optional<double> magnification);

class Loupe {
public:
    // Nothing without a strength, without both "loupeX" and "loupeY", or with either not finite.
    void draw(PlacedImage& target, const exporting::job::JobFrame& frame, const ScreenMapping& mapping,
        const PlanarImage& source);

private:
    // The blurred black disc under the rim, per ρ in quarter pixels; its centre is the middle.
    const Canvas* shadow_of(long quarters);

    ScreenScaler m_scaler;
    RegionBlur m_blur;
    std::map<long, Canvas> m_shadows;
};

} // namespace pellix_bridge::compositor::overlays
