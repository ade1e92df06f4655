/*
 * Takes a request text through a null check, UTF-8 repair, parsing and a top-level object test;
 * failing input gives an empty result.
 */
#include "runtime/request.hpp"

#include "pellix_core/json/parse.hpp"
#include "pellix_core/json/utf8.hpp"

namespace pellix_bridge::runtime {
std::optional<pellix_core::json::Node> parse_json_object(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    auto tree = pellix_core::json::parse_value(repair_utf8(text));
    if (!tree || tree->as_object() == nullptr)
        return std::nullopt;
    return std::move(*tree);
}

} // namespace pellix_bridge::runtime
