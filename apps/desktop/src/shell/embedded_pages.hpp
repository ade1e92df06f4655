#pragma once

// The built web interface as the page build left it, compiled in by a source that
// apps/desktop/ui/scripts/embed.mjs generates: each file Brotli-compressed under its path, and
// for each HTML page the script sources its policy allows.

#include <cstddef>
#include <span>
#include <string_view>

namespace pellix_desktop_lib::shell {

struct EmbeddedPage {
    std::string_view key; // "/index.html"
    std::string_view content_type; // a bare MIME type
    std::string_view compressed; // Brotli
    std::size_t size; // as served
};

struct PageScriptSources {
    std::string_view key;
    std::span<const std::string_view> sources; // "'sha256-…'"
};

// Sorted by key.
std::span<const EmbeddedPage> embedded_pages();
std::span<const PageScriptSources> embedded_script_sources();

} // namespace pellix_desktop_lib::shell
