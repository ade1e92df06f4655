/*
 * Turns a list or an error into a reply: an error is answered at once, otherwise the texts are
 * repaired one by one, gathered into a JSON array and serialized.
 */
#include "commands/frame/string_list.hpp"

#include "pellix_core/json/json.hpp"
#include "pellix_core/json/utf8.hpp"

namespace pellix_desktop_lib::commands::frame {

registry::Reply respond_string_list(const std::expected<std::vector<std::string>, error::CommandError>& result)
{
    if (!result)
        return registry::reply_with_error(result.error());
    pellix_core::json::Node::Array texts;
    texts.reserve(result->size());
    for (const std::string& text : *result)
        texts.emplace_back(pellix_core::json::repair_utf8(text));
    auto json = pellix_core::json::to_text(pellix_core::json::Node(std::move(texts)));
    // A list that cannot be serialized is rejected with the error's message; no partial list is
    // sent.
    if (!json)
        return registry::reject_with_text(json.error().message());
    return {registry::Reply::Outcome::Resolve, std::move(*json)};
}

} // namespace pellix_desktop_lib::commands::frame
