#include "commands/registry/attach.hpp"

namespace pellix_desktop_lib::commands::registry {

Reply reject_with_text(std::string_view text)
{
    auto json = pellix_core::json::to_text(std::string(text));
    // Text that is not UTF-8 cannot be written; what went wrong is still worth a string.
    if (!json)
        return {Reply::Outcome::Reject, R"("the reply could not be written")"};
    return {Reply::Outcome::Reject, std::move(*json)};
}

Reply reply_with_error(const error::CommandError& error)
{
    auto json = pellix_core::json::to_text(error);
    if (!json)
        return reject_with_text(json.error().message());
    return {Reply::Outcome::Reject, std::move(*json)};
}

} // namespace pellix_desktop_lib::commands::registry
