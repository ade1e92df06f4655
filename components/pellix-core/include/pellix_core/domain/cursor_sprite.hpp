#pragma once

// The system's own cursor images, which the editor draws in place of the recorded pointer. The
// native media module renders them; a kind whose image it cannot render is left out.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "pellix_core/result.hpp"

namespace pellix_core::domain::editor {

// The cursor kinds of the recorded pointer track, in the order the native module offers them.
inline constexpr std::array<std::string_view, 9> cursor_sprite_kinds{
    "arrow",
    "ibeam",
    "pointer",
    "openHand",
    "closedHand",
    "resizeLeftRight",
    "resizeUpDown",
    "crosshair",
    "notAllowed",
};

// One cursor image: `png` is standard Base64 without line breaks of an image drawn at four times
// `width` by `height` points; the hotspot is in points from the image's top-left corner.
struct CursorSprite {
    std::string kind;
    std::string png;
    double hot_x = 0;
    double hot_y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const CursorSprite&, const CursorSprite&) = default;
};

// The native module's answer {"sprites": [...]}, in its order. One element that does not read
// fails the whole answer, so no partial list is ever returned; {"error": text} is the platform
// error with that text.
Result<std::vector<CursorSprite>> read_cursor_sprites(std::string_view reply);

} // namespace pellix_core::domain::editor
