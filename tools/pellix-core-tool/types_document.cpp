/*
 * Adds the editor document, export and settings types to the shared table, so that `read` and
 * `describe` can find them by name. The key is plain text and independent of the C++ type:
 * renaming a type leaves its command-line name as it was until the string is changed too.
 */
#include "type_entry.hpp"

#include "pellix_core/config_json.hpp"
#include "pellix_core/domain/editor_project_json.hpp"
#include "pellix_core/domain/export_json.hpp"

namespace pellix_core_tool {

void add_document_types(TypeTable& types)
{
    using namespace pellix_core::domain;
    using namespace pellix_core::config;
    // This group is added last, so a name already used by an earlier group would keep the earlier
    // type, and the entry here would have no effect.
    types.insert({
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
    });
}

} // namespace pellix_core_tool
