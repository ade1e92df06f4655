/*
 * Reads a bridge reply into a list of cursor sprites, through a private reply struct whose schema
 * names the single member "sprites".
 */
#include "pellix_core/domain/cursor_sprite.hpp"

#include "pellix_core/domain/bridge_reply.hpp"
#include "pellix_core/domain/cursor_sprite_json.hpp"

namespace pellix_core::domain::editor {
namespace {

// The native module's answer; never written and never described.
struct CursorSpriteReply {
    std::vector<CursorSprite> sprites;
};

} // namespace
} // namespace pellix_core::domain::editor

namespace pellix_core::json {

// Must be declared before read_cursor_sprites, whose call makes the compiler instantiate the
// reader for this struct.
template <>
struct Schema<domain::editor::CursorSpriteReply> {
    using CursorSpriteReply = domain::editor::CursorSpriteReply;
    static constexpr TypeInfo info{"CursorSpriteReply", cursor_sprite_module};
    static constexpr auto fields = std::tuple{required("sprites", &CursorSpriteReply::sprites)};
};

} // namespace pellix_core::json

namespace pellix_core::domain::editor {

Result<std::vector<CursorSprite>> read_cursor_sprites(std::string_view reply)
{
    auto read = read_bridge_reply<CursorSpriteReply>(reply);
    if (!read)
        return std::unexpected(std::move(read).error());
    // Moved out because the reply struct is discarded here and the list need not be copied.
    return std::move(read->sprites);
}

} // namespace pellix_core::domain::editor
