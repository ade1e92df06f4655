#pragma once

// What can be recorded at this moment, as the capture subsystem lists it for the web interface,
// and the area the user picked over one display. Capture requests name displays, windows,
// devices and cameras by the `id`s given here. Geometry is in points; lists keep the order in
// which they were produced.

#include <cstdint>
#include <string>
#include <vector>

namespace pellix_core::domain::capture {

// A display that can be recorded. Geometry is in points, global coordinates.
struct DisplayInfo {
    // As the screen-capture layer numbers displays.
    std::uint32_t id = 0;
    std::string name;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    // The display the system reports as its main (primary) one.
    bool is_main = false;

    friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

struct WindowInfo {
    std::uint32_t id = 0;
    std::string title;
    std::string app_name;
    std::string bundle_id;
    double width = 0;
    double height = 0;

    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// A running app whose audio can be recorded on its own (e.g. Slack).
struct AudioAppInfo {
    std::string bundle_id;
    std::string name;

    friend bool operator==(const AudioAppInfo&, const AudioAppInfo&) = default;
};

// A camera, or an iPhone/iPad connected by cable.
struct DeviceInfo {
    // As the native media module reports it.
    std::string id;
    std::string name;

    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

struct CaptureTargets {
    std::vector<DisplayInfo> displays;
    std::vector<WindowInfo> windows;
    // Apps whose audio can be recorded alone.
    std::vector<AudioAppInfo> apps;
    std::vector<DeviceInfo> cameras;
    // iPhones and iPads mirrored over USB.
    std::vector<DeviceInfo> devices;

    friend bool operator==(const CaptureTargets&, const CaptureTargets&) = default;
};

// A region picked in the area overlay, in points relative to the display: the submission of the
// area picker, passed on to the web interface unchanged.
struct AreaSelected {
    // The `id` of the display the picker covered.
    std::uint32_t display_id = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const AreaSelected&, const AreaSelected&) = default;
};

} // namespace pellix_core::domain::capture
