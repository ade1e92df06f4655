/*
 * Turns a requested path into a decompressed page from a fixed table. lookup normalises the path,
 * tries a series of keys by binary search and decompresses the page it hits on every call, keeping
 * no copy. The table holds only views of its input, so the arrays behind them must outlive it, and
 * its const methods change nothing that threads could share.
 */
#include "shell/page_table.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "pellix_core/log/log.hpp"
#include "shell/brotli_text.hpp"

namespace pellix_desktop_lib::shell {
namespace {

constexpr std::string_view log_target = "pellix_desktop_lib::pages";
constexpr std::string_view entry_key = "/index.html";

// The digit's value from 0 to 15 in either case, or -1 for any other character, which
// percent_decode tests for.
int hex_value(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            out += text[at];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2 and is refused at 0 + 2, while
        // "%41" has size 3 and passes.
        if (at + 2 >= text.size())
            return std::nullopt;
        const int high = hex_value(text[at + 1]);
        const int low = hex_value(text[at + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, a slash. Output is not scanned again, so "%2541" becomes
        // "%41" and not "A".
        out += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return out;
}

const PageTable& PageTable::compiled()
{
    // Built on the first call; the language makes threads that arrive together wait for that one
    // initialisation.
    static const PageTable table(embedded_pages(), embedded_script_sources());
    return table;
}

const EmbeddedPage* PageTable::find(std::string_view key) const
{
    // lower_bound gives the first key not less than the wanted one, which may be a different key
    // or the end, so equality is checked as well. Unsorted pages would make it miss keys that
    // exist.
    auto found = std::ranges::lower_bound(m_pages, key, {}, &EmbeddedPage::key);
    return found != m_pages.end() && found->key == key ? &*found : nullptr;
}

std::optional<ServedPage> PageTable::lookup(std::string_view requested) const
{
    // The slash is removed before decoding, so a trailing "%2F" survives this step.
    if (requested.ends_with('/'))
        requested.remove_suffix(1);
    std::string path = percent_decode(requested).value_or(std::string(requested));
    if (path.starts_with('/'))
        path.erase(0, 1);
    if (path.empty())
        path = "index.html";

    // Keys start with a slash. A request for "/settings/" becomes "settings" and tries
    // "/settings", "/settings.html", "/settings/index.html" and then "/index.html".
    const EmbeddedPage* page = find("/" + path);
    if (page == nullptr) {
        pellix_core::log::debug(log_target, fmt::format("Asset `{}` not found; fallback to {}.html", path, path));
        page = find(fmt::format("/{}.html", path));
    }
    if (page == nullptr) {
        pellix_core::log::debug(log_target, fmt::format("Asset `{}` not found; fallback to {}/index.html", path, path));
        page = find(fmt::format("/{}/index.html", path));
    }
    if (page == nullptr) {
        pellix_core::log::debug(log_target, fmt::format("Asset `{}` not found; fallback to index.html", path));
        page = find(entry_key);
    }
    if (page == nullptr)
        return std::nullopt;
    auto bytes = brotli_decompress(page->compressed, page->size);
    if (!bytes) {
        pellix_core::log::error(log_target, "embedded page does not decompress", {{"key", std::string(page->key)}});
        return std::nullopt;
    }
    // The key and the bytes are owned by the result, but content_type still points at the table's
    // text.
    return ServedPage{std::string(page->key), page->content_type, std::move(*bytes)};
}

std::span<const std::string_view> PageTable::script_sources(std::string_view key) const
{
    // A linear search, so the sources need no order, unlike the pages.
    auto found = std::ranges::find(m_sources, key, &PageScriptSources::key);
    return found == m_sources.end() ? std::span<const std::string_view>() : found->sources;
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
        // The comparison is case-sensitive: "a.png" is image/png, while "a.PNG" falls through to
        // the default.
        if (path.ends_with(extension))
            return type;
    }
    return "application/octet-stream";
}

} // namespace pellix_desktop_lib::shell
