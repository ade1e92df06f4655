/*
 * Gives C callers the pointer sprites as reply text and the current pointer kind as a number, each
 * computed inside a guard from the runtime.
 */
#include "PellixBridge.h"

#include <cstddef>
#include <optional>

#include "cursor/cursor_kind.hpp"
#include "cursor/sprites.hpp"
#include "runtime/export_guard.hpp"
#include "runtime/reply.hpp"

extern "C" {

char* pellix_cursor_sprites(void)
{
    using namespace pellix_bridge;
    return runtime::guard_reply_export([] { return runtime::encode_reply(cursor::cursor_sprites()); });
}

int32_t pellix_cursor_kind(void)
{
    using namespace pellix_bridge;
    return runtime::guard_value_export(int32_t{-1}, [] {
        const std::optional<std::size_t> kind = cursor::current_cursor_kind();
        // Kinds are indexes from 0, so -1 cannot be mistaken for one.
        return kind ? static_cast<int32_t>(*kind) : int32_t{-1};
    });
}

} // extern "C"
