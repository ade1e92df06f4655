#pragma once

// The product website's feedback pages, which open_website and the menu-bar item's feedback
// entries both open.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace pellix_desktop_lib::commands::system {

// "{site}/feedback?type={page}&v={version}" for the pages "feedback", "feature", "bug" and
// "review" (exactly so), inserted as they are; none for any other page.
inline std::optional<std::string> feedback_url(std::string_view site, std::string_view page, std::string_view version)
{
    static constexpr std::array<std::string_view, 4> pages{"feedback", "feature", "bug", "review"};
    if (std::ranges::find(pages, page) == pages.end())
        return std::nullopt;
    return fmt::format("{}/feedback?type={}&v={}", site, page, version);
}

} // namespace pellix_desktop_lib::commands::system
