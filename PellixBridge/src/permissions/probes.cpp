#include "permissions/probes.hpp"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "pellix_platform/pulse/server_probe.hpp"
#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/xinput.hpp"
#include "platform/v4l2/capture_nodes.hpp"
#include "speech/speech_models.hpp"

namespace pellix_bridge::permissions {
namespace {

namespace x11 = pellix_platform::x11;

constexpr std::chrono::milliseconds audio_server_bound{2000};

PermissionState granted_if(bool usable)
{
    return usable ? PermissionState::Granted : PermissionState::NotDetermined;
}

bool in_wayland_session()
{
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return session != nullptr && std::string_view(session) == "wayland";
}

bool display_opens()
{
    return x11::Connection::open().has_value();
}

PermissionState screen_recording_state()
{
    // Through XWayland a root grab sees only the X clients, not the Wayland desktop; such a
    // session needs the Wayland capture path, which this module does not offer.
    return granted_if(!in_wayland_session() && display_opens());
}

PermissionState input_monitoring_state()
{
    auto connection = x11::Connection::open();
    if (!connection)
        return PermissionState::NotDetermined;
    auto version = x11::xinput_version(*connection);
    return granted_if(version && *version && (*version)->major >= 2);
}

PermissionState microphone_state()
{
    switch (pellix_platform::pulse::probe_audio_server(audio_server_bound)) {
    case pellix_platform::pulse::ServerAnswer::HasDefaultSource:
        return PermissionState::Granted;
    case pellix_platform::pulse::ServerAnswer::Refused:
        return PermissionState::Denied;
    case pellix_platform::pulse::ServerAnswer::NoDefaultSource:
    case pellix_platform::pulse::ServerAnswer::Unreachable:
        break;
    }
    return PermissionState::NotDetermined;
}

PermissionState camera_state()
{
    switch (platform::v4l2::camera_access("/dev")) {
    case platform::v4l2::CameraAccess::Usable:
        return PermissionState::Granted;
    case platform::v4l2::CameraAccess::Refused:
        return PermissionState::Denied;
    case platform::v4l2::CameraAccess::None:
        break;
    }
    return PermissionState::NotDetermined;
}

PermissionState speech_recognition_state()
{
    // Recognition runs on the machine, so it may be used as soon as a model for some locale is there.
    return granted_if(!speech::installed_locales().empty());
}

} // namespace

PermissionState probe_permission(Permission permission)
{
    switch (permission) {
    case Permission::ScreenRecording:
        return screen_recording_state();
    case Permission::Microphone:
        return microphone_state();
    case Permission::Camera:
        return camera_state();
    case Permission::Accessibility:
        // Any X client may read and configure other clients' windows.
        return granted_if(display_opens());
    case Permission::InputMonitoring:
        return input_monitoring_state();
    case Permission::SpeechRecognition:
        return speech_recognition_state();
    case Permission::AudioCapture:
        // One application's audio is found only when it plays; there is nothing to check before.
        break;
    }
    return PermissionState::NotDetermined;
}

PermissionState current_state(const char* name)
{
    auto permission = permission_named(name);
    if (!permission)
        return PermissionState::UnknownName;
    return probe_permission(*permission);
}

bool open_settings_pane([[maybe_unused]] const char* name)
{
    // The table keeps each permission's anchor, but no Linux desktop has privacy panes to open
    // with it; running some settings program instead would show the user something unrelated.
    return false;
}

} // namespace pellix_bridge::permissions
