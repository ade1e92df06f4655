/*
 * Builds error objects as JSON nodes and turns replies into text, with a fixed reply when encoding
 * fails.
 */
#include "runtime/reply.hpp"

#include "pellix_core/json/writer.hpp"

namespace pellix_bridge::runtime {

using pellix_core::json::Node;

std::string encode_reply(const Node& reply)
{
    auto text = pellix_core::json::to_text(reply);
    // The constant is already JSON text, so this path needs no further encoding.
    if (!text)
        return std::string(could_not_encode_reply);
    return std::move(*text);
}

std::string error_reply(std::string_view message)
{
    Node::Object members;
    members.emplace_back("error", Node(message));
    return encode_reply(Node(std::move(members)));
}

} // namespace pellix_bridge::runtime
