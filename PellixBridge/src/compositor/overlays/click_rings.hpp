#pragma once

// The rings that grow from each click and fade as they grow.

#include <map>
#include <vector>

#include "compositor/canvas.hpp"
#include "compositor/overlays/screen_mapping.hpp"
#include "export/job/export_job.hpp"

namespace pellix_bridge::compositor::overlays {

class ClickRings {
public:
    // Each ripple in list order; one whose values are not finite is left out, a progress outside
    // 0 to 1 is taken as the nearer end.
    void draw(PlacedImage& target, const std::vector<exporting::job::JobFrame::Ripple>& ripples,
        const ScreenMapping& mapping);

private:
    // The ring picture scaled to 2ρ, per ρ in quarter pixels.
    const Canvas* ring_of(long quarters);

    Canvas m_ring;
    std::map<long, Canvas> m_scaled;
    std::size_t m_pixels = 0;
};

} // namespace pellix_bridge::compositor::overlays
