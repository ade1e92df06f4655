/*
 * Builds the sprite listing by walking the kinds in index order, encoding each kind's picture as
 * PNG and wrapping that in Base64 beside its hot spot and size. A kind whose picture or encoding
 * fails is left out, so a position in the array need not equal the kind's index; "kind" is what
 * identifies an element.
 */
#include "cursor/sprites.hpp"

#include <string>
#include <utility>

#include "cursor/base64.hpp"
#include "cursor/cursor_images.hpp"
#include "cursor/png.hpp"
#include "pellix_core/domain/cursor_sprite.hpp"

namespace pellix_bridge::cursor {

using pellix_core::json::Node;

Node cursor_sprites()
{
    // The loop indexes this list by kind, so both must have the same length.
    static_assert(pellix_core::domain::editor::cursor_sprite_kinds.size() == cursor_kind_count);
    Node::Array sprites;
    for (std::size_t kind = 0; kind < cursor_kind_count; ++kind) {
        std::optional<CursorPicture> picture = cursor_picture(kind);
        if (!picture)
            continue;
        std::optional<std::string> png = encode_png(picture->pixels.width, picture->pixels.height, picture->rgba);
        if (!png)
            continue;
        sprites.push_back(Node(Node::Object{
            {"kind", Node(pellix_core::domain::editor::cursor_sprite_kinds[kind])},
            {"png", Node(base64(*png))},
            {"hotX", Node::floating(picture->metrics.hot_x)},
            {"hotY", Node::floating(picture->metrics.hot_y)},
            {"width", Node::floating(picture->metrics.width)},
            {"height", Node::floating(picture->metrics.height)},
        }));
    }
    return Node(Node::Object{{"sprites", Node(std::move(sprites))}});
}

} // namespace pellix_bridge::cursor
