/*
 * Describes, key by key, the lists of things that can be recorded and the area picked over one
 * display, so that both can travel as JSON. The small records come first and `CaptureTargets`
 * gathers them into five lists, while the picked area stands apart and points back to a display by
 * its id. Everything is a compile-time constant, with no state between reads or writes.
 */
#pragma once

// JSON forms and descriptions of the capture targets and of the picked area.

#include "pellix_core/domain/capture_targets.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::json {

inline constexpr std::string_view capture_targets_module = "pellix_core::domain::capture";
// The picked area travels as an event of the desktop application, whose module describes it.
inline constexpr std::string_view area_selected_module = "pellix_desktop_lib::events";

template <>
struct Schema<domain::capture::DisplayInfo> {
    using DisplayInfo = domain::capture::DisplayInfo;
    static constexpr TypeInfo info{"DisplayInfo", capture_targets_module,
        " A display that can be recorded. Geometry is in points, global coordinates."};
    // Every key is `required`, so the struct's zeros and `false` do not stand in for one that is
    // left out.
    static constexpr auto fields = std::tuple{
        required("id", &DisplayInfo::id),
        required("name", &DisplayInfo::name),
        required("x", &DisplayInfo::x),
        required("y", &DisplayInfo::y),
        required("width", &DisplayInfo::width),
        required("height", &DisplayInfo::height),
        required("is_main", &DisplayInfo::is_main),
    };
};

template <>
struct Schema<domain::capture::WindowInfo> {
    using WindowInfo = domain::capture::WindowInfo;
    static constexpr TypeInfo info{"WindowInfo", capture_targets_module};
    // A window is listed with its size but no position, unlike a display.
    static constexpr auto fields = std::tuple{
        required("id", &WindowInfo::id),
        required("title", &WindowInfo::title),
        required("app_name", &WindowInfo::app_name),
        required("bundle_id", &WindowInfo::bundle_id),
        required("width", &WindowInfo::width),
        required("height", &WindowInfo::height),
    };
};

template <>
struct Schema<domain::capture::AudioAppInfo> {
    using AudioAppInfo = domain::capture::AudioAppInfo;
    static constexpr TypeInfo info{
        "AudioAppInfo", capture_targets_module, " A running app whose audio can be recorded on its own (e.g. Slack)."};
    // `bundle_id` is the value that `RecordingRequest::audio_app` takes to limit the sound to this
    // app.
    static constexpr auto fields = std::tuple{
        required("bundle_id", &AudioAppInfo::bundle_id),
        required("name", &AudioAppInfo::name),
    };
};

template <>
struct Schema<domain::capture::DeviceInfo> {
    using DeviceInfo = domain::capture::DeviceInfo;
    static constexpr TypeInfo info{
        "DeviceInfo", capture_targets_module, " A camera, or an iPhone/iPad connected by cable."};
    // Cameras and cable-connected devices share this form, so an entry does not say which it is;
    // the list that holds it does.
    static constexpr auto fields = std::tuple{
        required("id", &DeviceInfo::id),
        required("name", &DeviceInfo::name),
    };
};

template <>
struct Schema<domain::capture::CaptureTargets> {
    using CaptureTargets = domain::capture::CaptureTargets;
    static constexpr TypeInfo info{"CaptureTargets", capture_targets_module};
    // The element types' specializations stand above this one because a specialization must be
    // declared before anything instantiates the template for that type.
    static constexpr auto fields = std::tuple{
        required("displays", &CaptureTargets::displays),
        required("windows", &CaptureTargets::windows),
        required("apps", &CaptureTargets::apps),
        required("cameras", &CaptureTargets::cameras),
        required("devices", &CaptureTargets::devices, " iPhones and iPads mirrored over USB."),
    };
};

template <>
struct Schema<domain::capture::AreaSelected> {
    using AreaSelected = domain::capture::AreaSelected;
    // Uses the event module's name, although the struct shares its C++ namespace with the other
    // targets.
    static constexpr TypeInfo info{"AreaSelected", area_selected_module,
        " A region picked in the area overlay, in points relative to the display."};
    // `x` and `y` count from the display's corner, not the global origin: an area at `x` 100 on a
    // display whose own `x` is 1440 starts at 1540 in global coordinates.
    static constexpr auto fields = std::tuple{
        required("display_id", &AreaSelected::display_id),
        required("x", &AreaSelected::x),
        required("y", &AreaSelected::y),
        required("width", &AreaSelected::width),
        required("height", &AreaSelected::height),
    };
};

} // namespace pellix_core::json
