/*
 * Turns a snapshot of displays, windows and applications into the lists of what can be captured.
 * build_capture_targets works from its arguments alone, while capture_targets collects the
 * snapshot and the devices for it. The windows must be filtered before the audio applications are
 * chosen, because a listed window is what admits an application that has no rank. This process is
 * kept out of both lists by its pid.
 */
#include "pellix_capture/targets/capture_targets.hpp"

#include <algorithm>
#include <array>
#include <ranges>
#include <string>
#include <tuple>
#include <unistd.h>

#include "pellix_core/text/lower_case.hpp"

namespace pellix_capture::targets {
namespace {

using pellix_core::domain::capture::AudioAppInfo;
using pellix_core::domain::capture::DisplayInfo;
using pellix_core::domain::capture::WindowInfo;

// The order is the rank that audio_app_rank gives, from 0 for the first to 8 for the last, so
// moving an entry changes the order of the audio list.
constexpr std::array<std::string_view, 9> ranked_audio_apps{
    "com.tinyspeck.slackmacgap",
    "us.zoom.xos",
    "com.microsoft.teams2",
    "com.apple.FaceTime",
    "com.hnc.Discord",
    "com.google.Chrome",
    "com.apple.Safari",
    "company.thebrowser.Browser",
    "org.mozilla.firefox",
};

constexpr double narrowest_window = 80;
constexpr double lowest_window = 60;

std::vector<DisplayInfo> display_targets(const ShareableContent& content)
{
    std::vector<DisplayInfo> displays;
    for (std::size_t index = 0; index < content.displays.size(); ++index) {
        const ContentDisplay& display = content.displays[index];
        const bool is_main = content.main_display_id == display.id;
        displays.push_back(DisplayInfo{
            .id = display.id,
            .name = is_main ? std::string("Main display") : "Display " + std::to_string(index + 1),
            .x = display.frame.x,
            .y = display.frame.y,
            .width = display.frame.width,
            .height = display.frame.height,
            .is_main = is_main,
        });
    }
    return displays;
}

// window_targets reads the owner and the title unchecked, relying on the tests made here. The size
// limits are inclusive, so a window of exactly 80 by 60 is listed.
bool is_listed_window(const ContentWindow& window, pid_t own_pid)
{
    return window.layer == 0 && window.on_screen && window.owner && window.owner->pid != own_pid && window.title
        && !window.title->empty() && window.frame.width >= narrowest_window && window.frame.height >= lowest_window;
}

std::vector<WindowInfo> window_targets(const ShareableContent& content, pid_t own_pid)
{
    std::vector<WindowInfo> windows;
    for (const ContentWindow& window : content.windows) {
        if (!is_listed_window(window, own_pid))
            continue;
        windows.push_back(WindowInfo{
            .id = window.id,
            .title = *window.title,
            .app_name = window.owner->name,
            .bundle_id = window.owner->bundle_id,
            .width = window.frame.width,
            .height = window.frame.height,
        });
    }
    // Byte order: upper case before lower case, a prefix before what extends it.
    std::ranges::stable_sort(windows, [](const WindowInfo& a, const WindowInfo& b) {
        // Windows equal in both keep the order of the snapshot, as the sort is stable.
        return std::tie(a.app_name, a.title) < std::tie(b.app_name, b.title);
    });
    return windows;
}

std::vector<AudioAppInfo> audio_app_targets(
    const ShareableContent& content, pid_t own_pid, const std::vector<WindowInfo>& windows)
{
    struct Ranked {
        int rank;
        // Kept with the entry so that the sort ignores case without lowering names at every
        // comparison.
        std::string lowered_name;
        AudioAppInfo app;
    };
    std::vector<Ranked> apps;
    for (const ContentApplication& application : content.applications) {
        if (application.pid == own_pid || application.name.empty())
            continue;
        const int rank = audio_app_rank(application.bundle_id);
        // Matched by bundle id and not by pid, so a window of one instance counts for the other
        // processes with that id.
        const bool owns_window = std::ranges::any_of(
            windows, [&](const WindowInfo& window) { return window.bundle_id == application.bundle_id; });
        // A ranked application is offered even without a window; an unranked one needs a listed
        // window.
        if (!owns_window && rank == static_cast<int>(ranked_audio_apps.size()))
            continue;
        apps.push_back(Ranked{rank, pellix_core::text::lower_case(application.name),
            AudioAppInfo{.bundle_id = application.bundle_id, .name = application.name}});
    }
    std::ranges::stable_sort(
        apps, [](const Ranked& a, const Ranked& b) { return std::tie(a.rank, a.lowered_name) < std::tie(b.rank, b.lowered_name); });
    std::vector<AudioAppInfo> unique;
    for (Ranked& ranked : apps) {
        // Several instances of one application are listed once.
        if (!unique.empty() && unique.back().bundle_id == ranked.app.bundle_id)
            continue;
        unique.push_back(std::move(ranked.app));
    }
    return unique;
}

} // namespace

// Compares whole ids, case included. "us.zoom.xos" gives 1; an id not in the list makes find
// return the end, which gives 9, the array's size, and so sorts after the ranked ones.
int audio_app_rank(std::string_view bundle_id)
{
    const auto found = std::ranges::find(ranked_audio_apps, bundle_id);
    return static_cast<int>(found - ranked_audio_apps.begin());
}

CaptureTargets build_capture_targets(
    const ShareableContent& content, pid_t own_pid, const std::optional<CaptureDevices>& devices)
{
    CaptureTargets targets;
    targets.displays = display_targets(content);
    targets.windows = window_targets(content, own_pid);
    targets.apps = audio_app_targets(content, own_pid, targets.windows);
    // Without devices the two lists stay empty and the rest of the result still stands.
    if (devices) {
        targets.cameras = devices->cameras;
        targets.devices = devices->devices;
    }
    return targets;
}

pellix_core::Result<CaptureTargets> capture_targets(const pellix_macos_bridge::ffi::BridgeApi& api)
{
    const ShareableContent content = PELLIX_TRY(list_shareable_content(DesktopWindows::Exclude));
    // A failure here is not passed on, unlike one in listing the content: the targets then come
    // without cameras and devices.
    auto devices = pellix_macos_bridge::ffi::capture_devices(api);
    return build_capture_targets(content, getpid(), devices ? std::optional(std::move(*devices)) : std::nullopt);
}

} // namespace pellix_capture::targets
