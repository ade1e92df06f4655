#pragma once

// GDK's primary monitor (or its first, when none is marked primary). GDK may be called on the
// main thread only, so the geometry is read there at construction and whenever the monitors
// change, and query() hands out that copy from any thread.

#include <memory>
#include <mutex>

#include "windows/primary_monitor.hpp"

namespace pellix_desktop_lib::windows {

class GdkPrimaryMonitor final : public PrimaryMonitor {
public:
    // On the main thread, after GTK is initialised.
    static std::shared_ptr<GdkPrimaryMonitor> create();

    pellix_core::Result<std::optional<MonitorGeometry>> query() const override;

private:
    GdkPrimaryMonitor() = default;
    void refresh();

    mutable std::mutex m_mutex;
    std::optional<MonitorGeometry> m_geometry; // guarded by m_mutex
};

} // namespace pellix_desktop_lib::windows
