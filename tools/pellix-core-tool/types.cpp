#include "types.hpp"

#include "pellix_core/config_json.hpp"
#include "pellix_core/domain/capture_request_json.hpp"
#include "pellix_core/domain/capture_targets_json.hpp"
#include "pellix_core/domain/cursor_sprite_json.hpp"
#include "pellix_core/domain/editor_project_json.hpp"
#include "pellix_core/domain/editor_style_json.hpp"
#include "pellix_core/domain/editor_view_json.hpp"
#include "pellix_core/domain/export_json.hpp"
#include "pellix_core/domain/permission_json.hpp"
#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/domain/transcript_json.hpp"
#include "pellix_core/events/app_event_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core_tool {
namespace {

namespace json = pellix_core::json;
using pellix_core::Result;

template <class T>
Result<std::string> round_trip(std::string_view input, ReadMode mode, Output output)
{
    auto value = mode == ReadMode::Text ? json::from_text<T>(input) : json::from_value_text<T>(input);
    if (!value)
        return std::unexpected(std::move(value).error());
    if (output == Output::SortedValue) {
        auto tree = PELLIX_TRY(json::to_value(*value));
        return json::to_text(tree);
    }
    return json::to_text(*value, output == Output::Pretty ? json::Layout::Pretty : json::Layout::Compact);
}

template <class T>
ToolType entry()
{
    return {round_trip<T>, [](pellix_core::describe::TypeCollection& types) { json::Codec<T>::describe(types); }};
}

} // namespace

const std::map<std::string, ToolType, std::less<>>& tool_types()
{
    using namespace pellix_core::domain;
    using namespace pellix_core::config;
    static const std::map<std::string, ToolType, std::less<>> types{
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
        // what the editor is handed
        {"EditorState", entry<editor::EditorState>()},
        {"PreviewPlan", entry<editor::PreviewPlan>()},
        {"FrameSample", entry<editor::FrameSample>()},
        {"CursorSample", entry<editor::CursorSample>()},
        {"Ripple", entry<editor::Ripple>()},
        {"KeySample", entry<editor::KeySample>()},
        {"AudioTrackKind", entry<editor::AudioTrackKind>()},
        // transcripts and captions
        {"Speaker", entry<transcript::Speaker>()},
        {"TranscriptWord", entry<transcript::TranscriptWord>()},
        {"TranscriptSegment", entry<transcript::TranscriptSegment>()},
        {"Transcript", entry<transcript::Transcript>()},
        {"CaptionCue", entry<transcript::CaptionCue>()},
        {"CaptionTrack", entry<transcript::CaptionTrack>()},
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
        // the editor's look
        {"AspectRatio", entry<editor::AspectRatio>()},
        {"Background", entry<editor::Background>()},
        {"Crop", entry<editor::Crop>()},
        {"Style", entry<editor::Style>()},
        {"StylePreset", entry<editor::StylePreset>()},
        {"CursorStyle", entry<editor::CursorStyle>()},
        {"CameraStyle", entry<editor::CameraStyle>()},
        {"KeysStyle", entry<editor::KeysStyle>()},
        {"CaptionStyle", entry<editor::CaptionStyle>()},
        {"CursorLook", entry<editor::CursorLook>()},
        {"CameraShape", entry<editor::CameraShape>()},
        {"Corner", entry<editor::Corner>()},
        {"CameraLayout", entry<editor::CameraLayout>()},
        {"KeysPosition", entry<editor::KeysPosition>()},
        {"CaptionLook", entry<editor::CaptionLook>()},
        // the editor document
        {"EditorProject", entry<editor::EditorProject>()},
        {"ZoomSettings", entry<editor::ZoomSettings>()},
        {"ZoomRegion", entry<editor::ZoomRegion>()},
        {"ZoomFocus", entry<editor::ZoomFocus>()},
        {"ClipSegment", entry<editor::ClipSegment>()},
        {"AudioMix", entry<editor::AudioMix>()},
        {"Music", entry<editor::Music>()},
        {"Mask", entry<editor::Mask>()},
        {"MaskKind", entry<editor::MaskKind>()},
        // export options
        {"ExportSettings", entry<exporting::ExportSettings>()},
        {"ExportFormat", entry<exporting::ExportFormat>()},
        {"ExportResolution", entry<exporting::ExportResolution>()},
        {"ExportQuality", entry<exporting::ExportQuality>()},
        // settings
        {"AppSettings", entry<AppSettings>()},
        {"CaptureDefaults", entry<CaptureDefaults>()},
        {"CallSettings", entry<CallSettings>()},
        {"CaptionSettings", entry<CaptionSettings>()},
        {"UpdateSettings", entry<UpdateSettings>()},
    };
    return types;
}

} // namespace pellix_core_tool
