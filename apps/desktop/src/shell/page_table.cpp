#include "shell/page_table.hpp"

#include <algorithm>
#include <array>

namespace pellix_desktop_lib::shell {
namespace {

constexpr std::string_view build_page = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Pellix</title>
<style>
body { font: 15px system-ui, sans-serif; margin: 0; display: grid; place-items: center; height: 100vh; color: #222; }
</style>
</head>
<body>
<main>
<h1>Pellix</h1>
<p>This build carries no web interface yet.</p>
</main>
</body>
</html>
)";

constexpr std::array<Page, 1> compiled_pages{{
    {"index.html", "text/html", build_page},
}};

} // namespace

const PageTable& PageTable::compiled()
{
    static const PageTable table(compiled_pages);
    return table;
}

std::optional<Page> PageTable::find(std::string_view path) const
{
    auto found = std::ranges::find(m_pages, path, &Page::path);
    if (found == m_pages.end())
        return std::nullopt;
    return *found;
}

std::string_view content_type_of(std::string_view path)
{
    constexpr std::array<std::pair<std::string_view, std::string_view>, 8> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".woff2", "font/woff2"},
        {".wasm", "application/wasm"},
    }};
    for (const auto& [extension, type] : types) {
        if (path.ends_with(extension))
            return type;
    }
    return "application/octet-stream";
}

} // namespace pellix_desktop_lib::shell
