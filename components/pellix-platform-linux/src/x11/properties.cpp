/*
 * Reads window properties as numbers or as UTF-8 text, and turns names into atoms. Both readers go
 * through get_property and compare the type and item width of the answer with what they expect. A
 * property that is absent or of another kind is no value, not an error; errors are left for failed
 * requests, such as one for a window that is gone.
 */
#include "pellix_platform/x11/properties.hpp"

#include "pellix_core/json/utf8.hpp"
#include "pellix_core/result.hpp"
#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/reply.hpp"

namespace pellix_platform::x11 {
namespace {

// In 32-bit units; the server answers what the property holds, up to this.
constexpr std::uint32_t longest_property = 1u << 24;

X11Result<Reply<xcb_get_property_reply_t>> get_property(
    const Connection& connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // The first 0 leaves the property on the window after reading, the second starts at its
    // beginning.
    auto cookie = xcb_get_property(connection.raw(), 0, window, property, type, 0, longest_property);
    return wait_reply(connection.raw(), cookie, xcb_get_property_reply, "get_property");
}

std::string latin1_to_utf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
            continue;
        }
        // Latin-1 bytes from 0x80 up equal their code points and take two bytes in UTF-8: 0xE9 has
        // 3 in its top two bits and 0x29 in the lower six, giving 0xC3 0xA9.
        text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
    return text;
}

} // namespace

X11Result<xcb_atom_t> intern_atom(const Connection& connection, std::string_view name)
{
    // The 0 lets the server create an atom that does not exist yet. The length travels in 16 bits,
    // so a name must stay below 65536 bytes; it needs no terminating null.
    auto cookie = xcb_intern_atom(connection.raw(), 0, static_cast<std::uint16_t>(name.size()), name.data());
    auto reply = PELLIX_TRY(wait_reply(connection.raw(), cookie, xcb_intern_atom_reply, "intern_atom"));
    return reply->atom;
}

X11Result<std::vector<std::uint32_t>> read_u32_property(
    const Connection& connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    auto reply = PELLIX_TRY(get_property(connection, window, property, type));
    const xcb_get_property_reply_t& value = *reply;
    // For an absent property the server answers type 0, and for one of another type the real type
    // without data. An empty vector therefore also stands for a property that exists but is empty.
    if (value.type != type || value.format != 32)
        return std::vector<std::uint32_t>{};
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(&value));
    // The length is in bytes: 12 bytes are 3 items.
    auto count = static_cast<std::size_t>(xcb_get_property_value_length(&value)) / sizeof(std::uint32_t);
    return std::vector<std::uint32_t>(items, items + count);
}

X11Result<std::optional<std::string>> read_text_property(
    const Connection& connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    auto reply = PELLIX_TRY(get_property(connection, window, property, type));
    const xcb_get_property_reply_t& value = *reply;
    if (value.type != type || value.format != 8)
        return std::optional<std::string>{};
    std::string_view bytes(static_cast<const char*>(xcb_get_property_value(&value)),
        static_cast<std::size_t>(xcb_get_property_value_length(&value)));
    // By X convention STRING holds Latin-1. Text of other types is taken as UTF-8 and repaired,
    // since a client can store arbitrary bytes.
    if (type == XCB_ATOM_STRING)
        return std::optional<std::string>(latin1_to_utf8(bytes));
    return std::optional<std::string>(pellix_core::json::repair_utf8(bytes));
}

} // namespace pellix_platform::x11
