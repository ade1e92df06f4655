#include "windows/gdk_primary_monitor.hpp"

#include <gtk/gtk.h>

namespace pellix_desktop_lib::windows {
namespace {

std::optional<MonitorGeometry> read_primary_monitor()
{
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr)
        return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr)
        return std::nullopt;
    GdkRectangle logical{};
    gdk_monitor_get_geometry(monitor, &logical);
    const double scale = gdk_monitor_get_scale_factor(monitor);
    // GDK reports logical points; the geometry is kept in device pixels as the placement rule
    // takes it.
    return MonitorGeometry{logical.x * scale, logical.y * scale, logical.width * scale, logical.height * scale, scale};
}

} // namespace

std::shared_ptr<GdkPrimaryMonitor> GdkPrimaryMonitor::create()
{
    std::shared_ptr<GdkPrimaryMonitor> monitor(new GdkPrimaryMonitor);
    monitor->refresh();
    // The monitor object lives as long as the process's screen; a weak reference keeps a late
    // signal from touching a freed one.
    auto* weak = new std::weak_ptr<GdkPrimaryMonitor>(monitor);
    g_signal_connect_data(gdk_screen_get_default(), "monitors-changed",
        G_CALLBACK(+[](GdkScreen*, gpointer data) {
            if (auto alive = static_cast<std::weak_ptr<GdkPrimaryMonitor>*>(data)->lock())
                alive->refresh();
        }),
        weak, +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<GdkPrimaryMonitor>*>(data); },
        GConnectFlags{});
    return monitor;
}

void GdkPrimaryMonitor::refresh()
{
    auto geometry = read_primary_monitor();
    std::lock_guard lock(m_mutex);
    m_geometry = geometry;
}

pellix_core::Result<std::optional<MonitorGeometry>> GdkPrimaryMonitor::query() const
{
    std::lock_guard lock(m_mutex);
    return m_geometry;
}

} // namespace pellix_desktop_lib::windows
