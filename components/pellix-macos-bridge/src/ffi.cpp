/*
 * Carries text across the C boundary in both directions. Replies are copied, repaired to
 * well-formed UTF-8 and released before they are parsed; outgoing JSON and paths are repaired or
 * refused before they become C strings. The other wrappers build on these functions.
 */
#include "pellix_macos_bridge/ffi.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "PellixBridge.h"
#include "pellix_core/domain/bridge_reply.hpp"
#include "pellix_core/json/utf8.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

namespace json = pellix_core::json;

// Releases module text with the module's own allocator, whichever table issued it.
class ModuleTextRelease {
public:
    explicit ModuleTextRelease(void (*string_free)(char*))
        : m_string_free(string_free)
    {
    }
    void operator()(char* text) const { m_string_free(text); }

private:
    void (*m_string_free)(char*);
};

using ModuleText = std::unique_ptr<char, ModuleTextRelease>;

// Walks the tree depth first and repairs strings and object keys in place; numbers, booleans and
// null stay as they are.
void repair_tree(json::Node& node)
{
    if (const std::string* text = node.as_string()) {
        // The repaired text is complete before the assignment replaces the string that `text`
        // points into.
        node = json::Node(json::repair_utf8(*text));
    } else if (json::Node::Array* items = node.as_array()) {
        for (json::Node& item : *items)
            repair_tree(item);
    } else if (json::Node::Object* members = node.as_object()) {
        for (auto& [key, member] : *members) {
            key = json::repair_utf8(key);
            repair_tree(member);
        }
    }
}

} // namespace

pellix_core::CoreError missing_function_error(std::string_view name)
{
    return pellix_core::CoreError::platform(fmt::format("the media module does not provide {}", name));
}

// Takes over `reply`: the caller must not use or free it afterwards. A null reply gives nullopt,
// which differs from an empty text.
std::optional<std::string> take_bridge_string(const BridgeApi& api, char* reply)
{
    if (reply == nullptr)
        return std::nullopt;
    // Owned before the copy is made, so the text is released even if copying throws.
    ModuleText owned(reply, ModuleTextRelease(api.string_free));
    std::string copy = json::repair_utf8(std::string_view(owned.get()));
    owned.reset();
    return copy;
}

pellix_core::Result<json::Node> decode_bridge_tree(const BridgeApi& api, char* reply)
{
    std::optional<std::string> text = take_bridge_string(api, reply);
    if (!text)
        return std::unexpected(pellix_core::CoreError::platform("bridge returned nothing"));
    return pellix_core::domain::parse_bridge_reply(*text);
}

std::string json_cstring(const json::Node& value)
{
    // Repairs a copy, since the caller's tree is const.
    json::Node repaired = value;
    repair_tree(repaired);
    // Only ill-formed UTF-8 makes the writer fail, and none is left.
    return json::to_text(repaired).value();
}

pellix_core::Result<std::string> path_cstring(const std::filesystem::path& path)
{
    const std::string& native = path.native();
    // A C string would end at the NUL and name a shorter path.
    if (native.find('\0') != std::string::npos)
        return std::unexpected(pellix_core::CoreError::invalid_input("bad path"));
    return json::repair_utf8(native);
}

// An empty string stands for both a missing function and a null reply.
std::string query_bridge_version(const BridgeApi& api)
{
    // A module opened at run time may lack it; that is an unknown version, not a crash.
    if (api.bridge_version == nullptr)
        return {};
    return take_bridge_string(api, api.bridge_version()).value_or(std::string());
}

} // namespace pellix_macos_bridge::ffi
