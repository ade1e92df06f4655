/*
 * Turns a page name into a web address and hands it to the system opener; an unknown page and a
 * failed opening both come back as a CommandError.
 */
#include <fmt/format.h>

#include "router/inline/inline_commands.hpp"

namespace pellix_desktop_lib::router::inline_commands {

std::expected<void, CommandError> open_website(const pellix_platform::desktop::SystemOpener& opener, std::string page)
{
    const auto address = feedback_url(product_site(), page, product_version());
    if (!address)
        return std::unexpected(
            error::command_error_from_core(pellix_core::CoreError::invalid_input(fmt::format("unknown page {}", page))));
    if (auto opened = opener.open(*address); !opened)
        return std::unexpected(error::command_error_from_core(opened.error()));
    return {};
}

} // namespace pellix_desktop_lib::router::inline_commands
