/*
 * Registers the recording, capture, event and permission types under the names accepted on the
 * command line. Each entry pairs a name with the two functions made by `entry<T>()`, one for the
 * JSON round trip and one for the description, so the included codec headers must cover each type
 * listed.
 */
#include "type_entry.hpp"

#include "pellix_core/domain/capture_request_json.hpp"
#include "pellix_core/domain/capture_targets_json.hpp"
#include "pellix_core/domain/cursor_sprite_json.hpp"
#include "pellix_core/domain/permission_json.hpp"
#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/domain/transcript_json.hpp"
#include "pellix_core/events/app_event_json.hpp"

namespace pellix_core_tool {

void add_capture_types(TypeTable& types)
{
    using namespace pellix_core::domain;
    // A map insert keeps an entry that already exists and drops the new one without an error, so a
    // name must be unique across all groups. The map sorts by name, so the grouping here does not
    // affect the order in which `types` prints them.
    types.insert({
        // what the library holds
        {"RecordingId", entry<recording::RecordingId>()},
        {"RecordingKind", entry<recording::RecordingKind>()},
        {"RecordingMeta", entry<recording::RecordingMeta>()},
        {"SearchHit", entry<transcript::SearchHit>()},
        // what to record and how the recorder stands; the events
        {"CaptureSource", entry<recording::CaptureSource>()},
        {"RecordingRequest", entry<capture::RecordingRequest>()},
        {"RecorderState", entry<capture::RecorderState>()},
        {"RecorderStatus", entry<capture::RecorderStatus>()},
        {"AppEvent", entry<pellix_core::events::AppEvent>()},
        // capture targets, the picked area and cursor images
        {"DisplayInfo", entry<capture::DisplayInfo>()},
        {"WindowInfo", entry<capture::WindowInfo>()},
        {"AudioAppInfo", entry<capture::AudioAppInfo>()},
        {"DeviceInfo", entry<capture::DeviceInfo>()},
        {"CaptureTargets", entry<capture::CaptureTargets>()},
        {"AreaSelected", entry<capture::AreaSelected>()},
        {"CursorSprite", entry<editor::CursorSprite>()},
        // permissions
        {"PermissionKind", entry<permission::PermissionKind>()},
        {"PermissionState", entry<permission::PermissionState>()},
        {"PermissionStatus", entry<permission::PermissionStatus>()},
    });
}

} // namespace pellix_core_tool
