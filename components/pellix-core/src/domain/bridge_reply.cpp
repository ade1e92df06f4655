/*
 * Parses a bridge reply and turns an error it reports into a platform error.
 */
#include "pellix_core/domain/bridge_reply.hpp"

namespace pellix_core::domain {

Result<json::Node> parse_bridge_reply(std::string_view reply)
{
    auto tree = json::parse(reply);
    if (!tree)
        return std::unexpected(std::move(tree).error());
    if (const json::Node* error = tree->find("error")) {
        // An "error" member that is not text does not fail the reply.
        if (const std::string* text = error->as_string())
            return std::unexpected(CoreError::platform(*text));
    }
    return std::move(*tree);
}

} // namespace pellix_core::domain
