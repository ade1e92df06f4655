/*
 * Ties each member of a cursor image to its JSON key and supplies the description that goes with
 * the type.
 */
#pragma once

// JSON form and description of the system cursor images.

#include "pellix_core/domain/cursor_sprite.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::json {

inline constexpr std::string_view cursor_sprite_module = "pellix_core::domain::editor";

template <>
struct Schema<domain::editor::CursorSprite> {
    using CursorSprite = domain::editor::CursorSprite;
    // The size is in points, not pixels: a sprite of 16 by 24 points carries a 64 by 96 pixel
    // image.
    static constexpr TypeInfo info{"CursorSprite", cursor_sprite_module,
        " A real system cursor image for the renderer; `png` is base64, rendered at\n"
        " 4× of `width`×`height` points; the hotspot is in points from the top-left."};
    // `kind` is plain text, so this table does not limit it to `cursor_sprite_kinds`.
    static constexpr auto fields = std::tuple{
        required("kind", &CursorSprite::kind),
        required("png", &CursorSprite::png),
        required("hot_x", &CursorSprite::hot_x),
        required("hot_y", &CursorSprite::hot_y),
        required("width", &CursorSprite::width),
        required("height", &CursorSprite::height),
    };
};

} // namespace pellix_core::json
