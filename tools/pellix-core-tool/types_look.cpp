/*
 * Adds the types that describe the editor's look, styles as well as the choices they are made of,
 * to the table passed in, pairing each name with an entry instantiated for that type.
 */
#include "type_entry.hpp"

#include "pellix_core/domain/editor_style_json.hpp"

namespace pellix_core_tool {

void add_look_types(TypeTable& types)
{
    using namespace pellix_core::domain;
    // The using directive above lets editor:: resolve to pellix_core::domain::editor and ends with
    // the function, so the domain names do not spill into the tool's own namespace.
    types.insert({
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
    });
}

} // namespace pellix_core_tool
